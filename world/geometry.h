// Small 3-D vectors and rigid transforms for the world's kinematics, physics
// poses and rendering.
#pragma once

#include <cmath>

struct vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(double s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(vec3 a) { return std::sqrt(dot(a, a)); }
inline vec3 normalised(vec3 a) {
  double n = norm(a);
  return n > 0.0 ? (1.0 / n) * a : vec3{};
}

// A rotation (r[row][col]; its columns are the frame's axes) and a
// translation: p' = r p + t.
struct rigid {
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  vec3 t;

  vec3 axis(int i) const { return {r[0][i], r[1][i], r[2][i]}; }
  vec3 rotate(vec3 v) const {
    return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
            r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
  }
  vec3 apply(vec3 v) const { return rotate(v) + t; }
  // The inverse rotation applied to v (world to local direction).
  vec3 unrotate(vec3 v) const {
    return {r[0][0] * v.x + r[1][0] * v.y + r[2][0] * v.z, r[0][1] * v.x + r[1][1] * v.y + r[2][1] * v.z,
            r[0][2] * v.x + r[1][2] * v.y + r[2][2] * v.z};
  }
};

inline rigid operator*(const rigid& a, const rigid& b) {
  rigid c;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
  c.t = a.apply(b.t);
  return c;
}

// A frame with the given axes (orthonormal, right-handed) and origin.
inline rigid frame_from_axes(vec3 x, vec3 y, vec3 z, vec3 origin) {
  rigid f;
  const vec3 axes[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    f.r[0][i] = axes[i].x;
    f.r[1][i] = axes[i].y;
    f.r[2][i] = axes[i].z;
  }
  f.t = origin;
  return f;
}

constexpr double pi = 3.14159265358979323846;
inline double radians(double degrees) { return degrees * pi / 180.0; }
inline double degrees(double radians) { return radians * 180.0 / pi; }
