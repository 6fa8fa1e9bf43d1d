// A small rasteriser that draws the world through a pinhole camera: boxes,
// spheres and cylinders with flat shading over a floor and a background.
#pragma once

#include "link/link.h"
#include "world/geometry.h"
#include "world/physics_world.h"

#include <vector>

struct pinhole {
  int width = 320;
  int height = 240;
  double fx = 257.34;
  double fy = 257.34;
  double cx = 160.0;
  double cy = 120.0;
};

// One solid to draw: a box (full edge lengths in size), a sphere (radius in
// size.x) or a cylinder along its local z (radius size.x, height size.y).
struct render_item {
  solid_shape shape = solid_shape::box;
  rigid pose;
  vec3 size;
  vec3 colour;  // 0..1
};

// Draws the items as seen from `eye` (looking along its z axis, its y axis
// down the picture) into frame, replacing its contents.
void render_view(const std::vector<render_item>& items, const rigid& eye, const pinhole& camera, rgb_frame& frame);

// The image point of a world point (false when it lies behind the camera).
bool project_point(const rigid& eye, const pinhole& camera, vec3 point, double& u, double& v);
