// What a camera sees of the world: its objects and the arm.
#include "world/world_view.h"

namespace {

// The arm in the simulator's dark grey, the hand lighter.
const vec3 arm_colour = {0.25, 0.25, 0.27};
const vec3 hand_colour = {0.55, 0.53, 0.50};

}  // namespace

void render_world_view(const sim_world& world, const rigid& eye, const pinhole& camera, rgb_frame& frame) {
  std::vector<render_item> items;
  items.reserve(world.objects().size() + arm_segment_count);
  for (const world_object& o : world.objects()) {
    render_item item;
    item.shape = o.shape;
    item.pose = world.object_pose(o);
    item.size = o.size;
    item.colour = o.colour;
    items.push_back(item);
  }
  const arm_body& body = world.arm();
  for (int s = 0; s < arm_segment_count; ++s) {
    render_item item;
    item.pose = body.box[s].pose;
    item.size = body.box[s].size;
    item.colour = s >= palm ? hand_colour : arm_colour;
    items.push_back(item);
  }
  render_view(items, eye, camera, frame);
}

void sim_world::camera_read(rgb_frame& frame) const { render_world_view(*this, right_eye(), pinhole{}, frame); }

rigid look_at(vec3 from, vec3 at) {
  // The picture's y axis points down, its z axis into the scene.
  const vec3 z = normalised(at - from);
  const vec3 up = {0.0, 1.0, 0.0};
  const vec3 y = normalised(dot(up, z) * z - up);
  return frame_from_axes(cross(y, z), y, z, from);
}

rigid onlooker_eye() { return look_at({-0.6, 0.75, 0.85}, {-0.1, 0.52, 0.28}); }

pinhole onlooker_camera() {
  pinhole camera;
  camera.width = 400;
  camera.height = 300;
  camera.fx = camera.fy = 380.0;
  camera.cx = 200.0;
  camera.cy = 150.0;
  return camera;
}
