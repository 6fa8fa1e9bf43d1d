/*
 * Renders a lone table from the right eye's pose, cuts a band out of it, and turns frames into PNG
 * files. The pose comes from the fixed scene postures, not from a running world, so neither the
 * arm nor any object can appear. Encoding is kept apart from writing: write_png gets the bytes
 * from png_of first and opens the output only when that succeeded.
 */
#include "world/table_picture.h"

#include "numerics/atomic_file.h"
#include "numerics/failure_line.h"
#include "numerics/image_library.h"
#include "world/camera_render.h"
#include "world/eye_kinematics.h"
#include "world/standard_scene.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

rgb_frame table_picture() {
  render_item table;
  table.shape = solid_shape::box;
  table.pose.t = table_centre;
  table.size = table_size;
  table.colour = table_colour;
  rgb_frame view;
  render_view({table}, right_eye_pose(scene_torso.data(), scene_head.data()), pinhole{}, view);

  // A band of the table top below the objects' row, clear of everything else.
  const int x0 = 100, y0 = 205, w = 120, h = 30;
  // The band covers columns 100 to 219 and rows 205 to 234, so the view must be at least 220 by
  // 235 pixels.
  rgb_frame crop;
  crop.width = w;
  crop.height = h;
  crop.pixels.resize(static_cast<std::size_t>(w) * h * 3);
  // The inner loop counts bytes, three to a pixel, which is why x0 is scaled by 3 and x is not.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x)
      crop.pixels[(static_cast<std::size_t>(y) * w) * 3 + x] =
          view.pixels[(static_cast<std::size_t>(y0 + y) * view.width + x0) * 3 + x];
  return crop;
}

bool png_of(const rgb_frame& frame, const std::string& name, std::string& png, std::string& error) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) {
    error = name + ": no picture to write";
    return false;
  }
  // The matrix only borrows the frame's pixels, with no gaps between rows, so the size check above
  // must come first. The cast is harmless as the conversion writes to bgr.
  cv::Mat rgb(frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.pixels.data()));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  std::vector<unsigned char> bytes;
  try {
    if (!image_encode_png(bgr, bytes)) {
      error = name + ": cannot encode the picture as PNG";
      return false;
    }
  } catch (const image_library_error& e) {
    error = name + ": cannot encode the picture as PNG (" + e.what() + ")";
    return false;
  }
  png.assign(bytes.begin(), bytes.end());
  return true;
}

bool write_png(const rgb_frame& frame, const std::string& path) {
  std::string png, error;
  if (!png_of(frame, path, png, error)) {
    failure_line("%s\n", error.c_str());
    return false;
  }
  atomic_file out(path);
  if (!out.stream()) return false;
  if (std::fwrite(png.data(), 1, png.size(), out.stream()) != png.size()) {
    failure_line("%s: cannot write the picture\n", path.c_str());
    // Leaving without commit keeps a file already at the path as it was.
    return false;
  }
  return out.commit();
}
