/*
 * Draws solids into an RGB frame with a depth buffer. render_view sizes the frame, paints floor
 * and sky with one ray per pixel, then splits each item into flat convex polygons. A polygon is
 * dropped if it faces away, otherwise shaded, cut at the near plane, projected and fanned into
 * triangles, which fill the pixels where they are nearest. Depth is stored as 1/z, so zero means
 * infinitely far and solids need no sorting. The background ignores depth and must therefore come
 * first.
 */
#include "world/camera_render.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double near_plane = 0.01;
constexpr int sphere_rings = 12, sphere_slices = 20, cylinder_sides = 24;

// Direction toward the light: above, a little to the left and behind the robot.
const vec3 light = normalised({0.35, 1.0, -0.45});

struct screen_vertex {
  double u, v, inv_z;
};

class canvas {
 public:
  // Keeps references to all three arguments. put indexes the pixels directly, so the frame must
  // already hold width * height * 3 bytes.
  canvas(const rigid& eye, const pinhole& camera, rgb_frame& frame)
      : eye_(eye), cam_(camera), frame_(frame), inv_depth_(static_cast<std::size_t>(camera.width) * camera.height, 0.0f) {}

  void background();
  // A flat convex polygon with its outward normal.
  void polygon(const vec3* corners, int n, vec3 normal, vec3 colour);

 private:
  void triangle(screen_vertex a, screen_vertex b, screen_vertex c, const std::uint8_t* rgb);
  void put(int x, int y, const std::uint8_t* rgb) {
    std::uint8_t* p = &frame_.pixels[(static_cast<std::size_t>(y) * cam_.width + x) * 3];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
  }

  const rigid& eye_;
  const pinhole& cam_;
  rgb_frame& frame_;
  std::vector<float> inv_depth_;
};

std::uint8_t channel(double c) { return static_cast<std::uint8_t>(std::clamp(c, 0.0, 1.0) * 255.0 + 0.5); }

void canvas::background() {
  const vec3 floor_a = {0.50, 0.50, 0.50}, floor_b = {0.42, 0.42, 0.42};
  const vec3 sky_low = {0.62, 0.66, 0.72}, sky_high = {0.80, 0.84, 0.90};
  for (int y = 0; y < cam_.height; ++y) {
    for (int x = 0; x < cam_.width; ++x) {
      // Left unnormalised with a camera z of 1, so the s worked out below is depth along the
      // viewing axis, not distance along the ray.
      vec3 d = eye_.rotate({(x - cam_.cx) / cam_.fx, (y - cam_.cy) / cam_.fy, 1.0});
      vec3 c;
      if (d.y < 0.0 && eye_.t.y > 0.0) {
        // The floor: half-metre tiles fading into the distance.
        double s = -eye_.t.y / d.y;
        vec3 hit = eye_.t + s * d;
        // floor, not a plain cast, keeps the tiles on both sides of zero apart: x = 0.3 gives 0
        // and x = -0.3 gives -1, where a cast would give 0 for both.
        bool odd = (static_cast<long>(std::floor(hit.x * 2.0)) + static_cast<long>(std::floor(hit.z * 2.0))) & 1;
        c = odd ? floor_a : floor_b;
        double fade = std::min(1.0, s / 12.0);
        c = (1.0 - fade) * c + fade * sky_low;
      } else {
        // A level ray gives 0 and so sky_low, the colour the floor fades to, which leaves no seam
        // at the horizon.
        double up = std::clamp(d.y / norm(d), 0.0, 1.0);
        c = (1.0 - up) * sky_low + up * sky_high;
      }
      const std::uint8_t rgb[3] = {channel(c.x), channel(c.y), channel(c.z)};
      put(x, y, rgb);
    }
  }
}

void canvas::triangle(screen_vertex a, screen_vertex b, screen_vertex c, const std::uint8_t* rgb) {
  // Twice the signed area. Its sign depends on the winding, and a triangle seen edge-on has none
  // and would divide by zero below.
  double area = (b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v);
  if (std::fabs(area) < 1e-12) return;
  if (area < 0) {
    // Swapping two corners makes the area positive, so callers may pass either winding.
    std::swap(b, c);
    area = -area;
  }
  // Only whole pixel coordinates inside the bounds are visited, clamped to the picture: u from
  // 10.3 to 12.7 visits x = 11 and 12.
  int x0 = std::max(0, static_cast<int>(std::ceil(std::min({a.u, b.u, c.u}))));
  int x1 = std::min(cam_.width - 1, static_cast<int>(std::floor(std::max({a.u, b.u, c.u}))));
  int y0 = std::max(0, static_cast<int>(std::ceil(std::min({a.v, b.v, c.v}))));
  int y1 = std::min(cam_.height - 1, static_cast<int>(std::floor(std::max({a.v, b.v, c.v}))));
  const double inv_area = 1.0 / area;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // The weights of the three corners at this pixel; they sum to 1, and a negative one means
      // the pixel lies outside.
      double wa = ((b.u - x) * (c.v - y) - (c.u - x) * (b.v - y)) * inv_area;
      double wb = ((c.u - x) * (a.v - y) - (a.u - x) * (c.v - y)) * inv_area;
      double wc = 1.0 - wa - wb;
      if (wa < 0 || wb < 0 || wc < 0) continue;
      // 1/z, unlike z, varies linearly across the screen: halfway between depths 1 and 3 it is
      // 0.667, a depth of 1.5. The larger value is the nearer one.
      float iz = static_cast<float>(wa * a.inv_z + wb * b.inv_z + wc * c.inv_z);
      float& depth = inv_depth_[static_cast<std::size_t>(y) * cam_.width + x];
      if (iz > depth) {
        depth = iz;
        put(x, y, rgb);
      }
    }
  }
}

void canvas::polygon(const vec3* corners, int n, vec3 normal, vec3 colour) {
  // Faces turned away from the eye are hidden behind their solid's front.
  if (dot(normal, corners[0] - eye_.t) >= 0.0) return;
  // Brightness runs from 0.4, facing away from the light, to 1.0, facing it. This needs a normal
  // of unit length.
  double lit = 0.4 + 0.6 * std::max(0.0, dot(normal, light));
  const std::uint8_t rgb[3] = {channel(colour.x * lit), channel(colour.y * lit), channel(colour.z * lit)};

  // Into the camera's frame, cut at the near plane.
  vec3 in[32], out[34];
  // Cutting a convex polygon at one plane adds at most one corner, so out has room. The largest
  // face drawn here is the cylinder's end with 24.
  n = std::min(n, 32);
  for (int i = 0; i < n; ++i) in[i] = eye_.unrotate(corners[i] - eye_.t);
  int m = 0;
  for (int i = 0; i < n; ++i) {
    vec3 p = in[i], q = in[(i + 1) % n];
    bool p_in = p.z >= near_plane, q_in = q.z >= near_plane;
    if (p_in) out[m++] = p;
    // The edge crosses the plane, so the two depths differ and the division is sound: from z =
    // 0.03 to -0.01 the factor is -0.02 / -0.04 = 0.5.
    if (p_in != q_in) out[m++] = p + ((near_plane - p.z) / (q.z - p.z)) * (q - p);
  }
  if (m < 3) return;
  screen_vertex s[34];
  for (int i = 0; i < m; ++i)
    s[i] = {cam_.fx * out[i].x / out[i].z + cam_.cx, cam_.fy * out[i].y / out[i].z + cam_.cy, 1.0 / out[i].z};
  for (int i = 1; i + 1 < m; ++i) triangle(s[0], s[i], s[i + 1], rgb);
}

void draw_box(canvas& c, const render_item& item) {
  const vec3 half = 0.5 * item.size;
  const double h[3] = {half.x, half.y, half.z};
  for (int axis = 0; axis < 3; ++axis) {
    // The two axes that span the face, taken cyclically: axis 1 gives b = 2 and d = 0.
    int b = (axis + 1) % 3, d = (axis + 2) % 3;
    for (int sign = -1; sign <= 1; sign += 2) {
      vec3 corners[4];
      const int uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int k = 0; k < 4; ++k) {
        double local[3];
        local[axis] = sign * h[axis];
        local[b] = uv[k][0] * h[b];
        local[d] = uv[k][1] * h[d];
        corners[k] = item.pose.apply({local[0], local[1], local[2]});
      }
      // The corners run the same way for both signs; the normal passed here, not their winding,
      // decides which side is visible.
      c.polygon(corners, 4, sign * item.pose.axis(axis), item.colour);
    }
  }
}

void draw_sphere(canvas& c, const render_item& item) {
  const double r = item.size.x;
  auto at = [&](int ring, int slice) {
    double theta = pi * ring / sphere_rings, phi = 2 * pi * slice / sphere_slices;
    return vec3{r * std::sin(theta) * std::cos(phi), r * std::cos(theta), r * std::sin(theta) * std::sin(phi)};
  };
  for (int i = 0; i < sphere_rings; ++i) {
    for (int j = 0; j < sphere_slices; ++j) {
      // At ring 0 the first two corners meet at the pole, and triangle skips the half that has no
      // area.
      vec3 local[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
      vec3 corners[4], mid;
      for (int k = 0; k < 4; ++k) {
        corners[k] = item.pose.apply(local[k]);
        // The mean of the corners, seen from the sphere's centre, serves as the face's outward
        // direction. It relies on vec3 starting at zero.
        mid = mid + 0.25 * local[k];
      }
      c.polygon(corners, 4, item.pose.rotate(normalised(mid)), item.colour);
    }
  }
}

void draw_cylinder(canvas& c, const render_item& item) {
  const double r = item.size.x, h = item.size.y / 2;
  vec3 top[cylinder_sides], bottom[cylinder_sides];
  for (int i = 0; i < cylinder_sides; ++i) {
    double a = 2 * pi * i / cylinder_sides;
    top[i] = item.pose.apply({r * std::cos(a), r * std::sin(a), h});
    bottom[cylinder_sides - 1 - i] = item.pose.apply({r * std::cos(a), r * std::sin(a), -h});
  }
  c.polygon(top, cylinder_sides, item.pose.axis(2), item.colour);
  c.polygon(bottom, cylinder_sides, -1.0 * item.pose.axis(2), item.colour);
  for (int i = 0; i < cylinder_sides; ++i) {
    // The normal is taken at the middle of the side, 7.5 degrees for the first of 24, so each side
    // is shaded as one flat face.
    double a0 = 2 * pi * i / cylinder_sides, a1 = 2 * pi * (i + 1) / cylinder_sides, am = (a0 + a1) / 2;
    vec3 corners[4] = {item.pose.apply({r * std::cos(a0), r * std::sin(a0), -h}),
                       item.pose.apply({r * std::cos(a1), r * std::sin(a1), -h}),
                       item.pose.apply({r * std::cos(a1), r * std::sin(a1), h}),
                       item.pose.apply({r * std::cos(a0), r * std::sin(a0), h})};
    c.polygon(corners, 4, item.pose.rotate({std::cos(am), std::sin(am), 0.0}), item.colour);
  }
}

}  // namespace

void render_view(const std::vector<render_item>& items, const rigid& eye, const pinhole& camera, rgb_frame& frame) {
  frame.width = camera.width;
  frame.height = camera.height;
  frame.pixels.assign(static_cast<std::size_t>(camera.width) * camera.height * 3, 0);
  canvas c(eye, camera, frame);
  c.background();
  for (const render_item& item : items) {
    switch (item.shape) {
      case solid_shape::box: draw_box(c, item); break;
      case solid_shape::sphere: draw_sphere(c, item); break;
      case solid_shape::cylinder: draw_cylinder(c, item); break;
    }
  }
}

bool project_point(const rigid& eye, const pinhole& camera, vec3 point, double& u, double& v) {
  vec3 p = eye.unrotate(point - eye.t);
  // On false u and v are left untouched. On true the point may still fall outside the picture, as
  // only its depth is tested.
  if (p.z <= near_plane) return false;
  u = camera.fx * p.x / p.z + camera.cx;
  v = camera.fy * p.y / p.z + camera.cy;
  return true;
}
