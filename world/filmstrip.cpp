/*
 * Lays the frames out in a grid of equal cells on one white sheet, captions below the pictures,
 * and passes the sheet's pixels to png_of. The first frame's size and the longest caption fix the
 * cell size.
 */
#include "world/filmstrip.h"

#include "world/table_picture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int title_height = 28, line_height = 16, margin = 4;
const cv::Scalar ink(20, 20, 20), paper(255, 255, 255);

cv::Mat view_of(const rgb_frame& f) {
  // Wraps the pixels without copying them, so the view must only be read and must not outlive the
  // frame.
  return cv::Mat(f.height, f.width, CV_8UC3, const_cast<std::uint8_t*>(f.pixels.data()));
}

}  // namespace

bool filmstrip_png(const std::string& title, const std::vector<film_frame>& frames, int columns,
                   const std::string& name, std::string& png, std::string& error) {
  if (frames.empty() || columns < 1 || frames[0].picture.width <= 0 || frames[0].picture.height <= 0) {
    error = name + ": no frames to draw";
    return false;
  }
  const int w = frames[0].picture.width, h = frames[0].picture.height;
  std::size_t lines = 0;
  for (const film_frame& f : frames) lines = std::max(lines, f.caption.size());
  const int cell_w = w + margin, cell_h = h + static_cast<int>(lines) * line_height + margin;
  const int cols = std::min(columns, static_cast<int>(frames.size()));
  // Rounded up: 7 frames in 3 columns make (7 + 2) / 3 = 3 rows.
  const int rows = (static_cast<int>(frames.size()) + cols - 1) / cols;

  // Drawn in the frames' own red-green-blue order.
  cv::Mat sheet(title_height + rows * cell_h, cols * cell_w + margin, CV_8UC3, paper);
  cv::putText(sheet, title, {margin, title_height - 9}, cv::FONT_HERSHEY_SIMPLEX, 0.6, ink, 1, cv::LINE_AA);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int x = margin + static_cast<int>(i) % cols * cell_w;
    const int y = title_height + static_cast<int>(i) / cols * cell_h;
    const rgb_frame& p = frames[i].picture;
    // A picture whose buffer does not match its size would be read out of bounds; its cell stays
    // blank, but the caption is still drawn.
    if (p.width > 0 && p.height > 0 && p.pixels.size() == static_cast<std::size_t>(p.width) * p.height * 3) {
      cv::Mat fitted;
      cv::resize(view_of(p), fitted, {w, h}, 0, 0, cv::INTER_AREA);
      fitted.copyTo(sheet(cv::Rect(x, y, w, h)));
    }
    for (std::size_t l = 0; l < frames[i].caption.size(); ++l)
      cv::putText(sheet, frames[i].caption[l], {x + 2, y + h + static_cast<int>(l + 1) * line_height - 4},
                  cv::FONT_HERSHEY_SIMPLEX, 0.42, ink, 1, cv::LINE_AA);
  }
  rgb_frame out;
  out.width = sheet.cols;
  out.height = sheet.rows;
  // One block copy is enough because the sheet allocated its own memory, with no gaps between
  // rows.
  out.pixels.assign(sheet.data, sheet.data + sheet.total() * 3);
  return png_of(out, name, png, error);
}
