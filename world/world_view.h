// Pictures of the built-in world: what a camera at a given pose sees of its
// objects and the arm (the right camera is one such view), and a fixed
// onlooker's view of the table from the robot's right.
#pragma once

#include "world/camera_render.h"
#include "world/sim_world.h"

void render_world_view(const sim_world& world, const rigid& eye, const pinhole& camera, rgb_frame& frame);

// A camera at `from` looking at `at`, the world's up (y) up the picture.
rigid look_at(vec3 from, vec3 at);

// The onlooker: from the front right, above the table, seeing the arm, the
// hand and the three table locations.
rigid onlooker_eye();
pinhole onlooker_camera();
