#include "tests/support/reach_demo.h"

#include "tests/support/reach_search.h"
#include "world/scene_settle.h"
#include "world/standard_scene.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Objects of the default scene: 0 the table, then one per location.
int scene_object(int location) { return location + 1; }

// Whether the straight joint-space path from a to b keeps the arm off every
// object but the target and off the table, and lets it into the target no
// deeper than `deepest`.
bool path_clear(sim_world& world, int target, const double* a, const double* b, double deepest) {
  double span = 0.0;
  for (int j = 0; j < 4; ++j) span = std::max(span, std::fabs(b[j] - a[j]));
  const int samples = std::max(1, static_cast<int>(std::ceil(span)));
  physics_world& physics = world.physics();
  const double* torso = world.joints(body_part::torso).positions();
  for (int s = 0; s <= samples; ++s) {
    double q[7] = {};
    for (int j = 0; j < 4; ++j) q[j] = a[j] + (b[j] - a[j]) * s / samples;
    const arm_body body = right_arm_body(right_arm_frames(torso, q));
    if (physics.arm_press(body) > 0.0) return false;
    for (std::size_t o = 0; o < world.objects().size(); ++o) {
      if (world.objects()[o].kind == object_kind::static_box) continue;
      double overlap = physics.arm_overlap(body, world.objects()[o].solid);
      if (static_cast<int>(o) == target ? overlap > deepest + 1e-9 : overlap > 0.0) return false;
    }
  }
  return true;
}

double displacement(sim_world& world, int object, vec3 start) {
  return norm(world.object_pose(world.objects()[object]).t - start);
}

struct played {
  bool skin = false;
  double touch_moved = 0.0;
  double target_moved = 0.0;
  double others_moved = 0.0;
};

// Builds the scene and plays approach, touch and (when given) push.
played play(int target, const double* approach, const double* touch, const double* push) {
  sim_world world;
  build_default_scene(world);
  vec3 start[4];
  for (int o = 1; o <= 3; ++o) start[o] = world.object_pose(world.objects()[o]).t;
  double q[max_joints] = {};
  played result;
  for (const double* stage : {approach, touch}) {
    std::copy(stage, stage + 4, q);
    move_and_wait(world, body_part::right_arm, q);
  }
  bottle skin;
  world.skin_read(skin);
  result.skin = skin.size() > 0 && skin.get(0).as_int() != 0;
  result.touch_moved = displacement(world, target, start[target]);
  if (push) {
    std::copy(push, push + 4, q);
    move_and_wait(world, body_part::right_arm, q);
    world.advance(1.0);
    result.target_moved = displacement(world, target, start[target]);
    for (int o = 1; o <= 3; ++o)
      if (o != target) result.others_moved = std::max(result.others_moved, displacement(world, o, start[o]));
  }
  return result;
}

}  // namespace

reach_demo demonstrate_reach(int location, double grid_step) {
  reach_demo demo;
  const int target = scene_object(location);
  sim_world world;
  build_default_scene(world);
  const vec3 centre = world.object_pose(world.objects()[target]).t;

  // Touch: the index fingertip (whose skin the learner reads) barely in the
  // target, as near its centre as it gets: the skin feels within 2 mm, and
  // a fingertip's push rolls the sphere away. A fingertip meets the target
  // at few postures: the grid finds where the fingertip reaches in at all,
  // a finer one around those finds the touches.
  const reach_score tip_to_centre = [&](const double*, const arm_body& b) {
    return norm(b.fingertip[0].pose.t - centre);
  };
  reach_goal touch_goal;
  touch_goal.target = target;
  touch_goal.index_fingertip = true;
  touch_goal.min_overlap = 0.0002;
  touch_goal.max_overlap = 0.015;
  touch_goal.step = grid_step;
  std::vector<reach_posture> touches;
  for (const reach_posture& near : find_reach(world, touch_goal, tip_to_centre, 60)) {
    reach_goal fine = touch_goal;
    fine.max_overlap = 0.002;
    fine.step = 1.0;
    fine.around = near.joints;
    fine.radius = grid_step;
    for (const reach_posture& t : find_reach(world, fine, tip_to_centre, 5)) touches.push_back(t);
  }
  std::stable_sort(touches.begin(), touches.end(),
                   [](const reach_posture& a, const reach_posture& b) { return a.score < b.score; });

  // Approaches: the touch posture moved back by up to 20 degrees per
  // joint, the smallest moves first; the fingers stand out across the hand,
  // so which way is clear differs from one touch to the next.
  std::vector<std::array<double, 4>> retreats;
  const double moves[] = {-20, -10, 0, 10, 20};
  for (double a : moves)
    for (double b : moves)
      for (double c : moves)
        for (double d : moves)
          if (a != 0 || b != 0 || c != 0 || d != 0) retreats.push_back({a, b, c, d});
  auto size = [](const std::array<double, 4>& r) {
    return std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]) + std::fabs(r[3]);
  };
  std::stable_sort(retreats.begin(), retreats.end(), [&](const auto& x, const auto& y) { return size(x) < size(y); });
  const part_description& arm = describe(body_part::right_arm);

  // An approach from home to a posture along clear paths (into the target
  // no deeper than `deepest` on the last leg); false when there is none.
  auto approach_to = [&](const double* goal, double deepest, double* approach) {
    for (const auto& r : retreats) {
      for (int j = 0; j < 4; ++j) approach[j] = std::clamp(goal[j] + r[j], arm.limits[j].lo, arm.limits[j].hi);
      if (path_clear(world, target, arm_home.data(), approach, 0.0) &&
          path_clear(world, target, approach, goal, deepest))
        return true;
    }
    return false;
  };

  for (const reach_posture& t : touches) {
    double approach[4];
    if (!approach_to(t.joints, t.overlap, approach)) continue;
    played p = play(target, approach, t.joints, nullptr);
    if (!p.skin || p.touch_moved > 0.01) continue;
    demo.touch_found = true;
    std::copy(approach, approach + 4, demo.approach);
    std::copy(t.joints, t.joints + 4, demo.touch);
    demo.tip_distance = t.score;
    demo.skin = p.skin;
    demo.touch_moved = p.touch_moved;
    break;
  }
  if (!demo.touch_found) return demo;

  // Push: the hand well into the target, the palm over the target's centre,
  // reached from an approach of its own; it goes through where the target
  // stood, and only the others and the table must stay clear.
  reach_goal push_goal = touch_goal;
  push_goal.index_fingertip = false;
  push_goal.min_overlap = 0.01;
  push_goal.max_overlap = 0.03;
  auto pushes = find_reach(world, push_goal,
                           [&](const double*, const arm_body& b) {
                             const vec3 p = b.box[palm].pose.t;
                             return std::hypot(p.x - centre.x, p.z - centre.z);
                           },
                           40);
  for (const reach_posture& p : pushes) {
    double approach[4];
    if (!approach_to(p.joints, 1.0, approach)) continue;
    played result = play(target, approach, approach, p.joints);
    if (result.target_moved <= 0.01 || result.others_moved > 0.01) continue;
    demo.push_found = true;
    std::copy(p.joints, p.joints + 4, demo.push);
    demo.target_moved = result.target_moved;
    demo.others_moved = result.others_moved;
    break;
  }
  return demo;
}
