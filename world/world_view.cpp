// What the right camera sees of the world: its objects and the arm.
#include "world/camera_render.h"
#include "world/sim_world.h"

namespace {

// The arm in the simulator's dark grey, the hand lighter.
const vec3 arm_colour = {0.25, 0.25, 0.27};
const vec3 hand_colour = {0.55, 0.53, 0.50};

}  // namespace

void sim_world::camera_read(rgb_frame& frame) const {
  std::vector<render_item> items;
  items.reserve(objects_.size() + arm_segment_count);
  for (const world_object& o : objects_) {
    render_item item;
    item.shape = o.shape;
    item.pose = object_pose(o);
    item.size = o.size;
    item.colour = o.colour;
    items.push_back(item);
  }
  const arm_body& body = arm();
  for (int s = 0; s < arm_segment_count; ++s) {
    render_item item;
    item.pose = body.box[s].pose;
    item.size = body.box[s].size;
    item.colour = s == palm || s == fingers ? hand_colour : arm_colour;
    items.push_back(item);
  }
  render_view(items, right_eye(), pinhole{}, frame);
}
