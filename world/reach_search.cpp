/*
 * Walks a grid of right-arm postures, with the torso as it stands, and keeps those whose hand
 * meets the target object by the wanted depth. Each candidate passes a cheap distance test before
 * the engine's collision queries, which use probe boxes, so the simulated arm stays put. Survivors
 * are scored, sorted and cut to `keep`.
 */
#include "world/reach_search.h"

#include <algorithm>

std::vector<reach_posture> find_reach(sim_world& world, const reach_goal& goal, const reach_score& score,
                                      std::size_t keep) {
  const part_description& arm = describe(body_part::right_arm);
  const double* torso = world.joints(body_part::torso).positions();
  physics_world& physics = world.physics();
  const std::vector<world_object>& objects = world.objects();
  const int target_solid = objects[goal.target].solid;
  const vec3 target_centre = world.object_pose(objects[goal.target]).t;
  // Farther than this from the target, neither palm nor fingers can meet it.
  const double reach = 0.12;

  // With `around` at 30 and `radius` 5, a joint runs from 25 to 35, less whatever its limits cut
  // off; a window wholly outside them leaves nothing to visit.
  double lo[4], hi[4];
  for (int j = 0; j < 4; ++j) {
    lo[j] = arm.limits[j].lo;
    hi[j] = arm.limits[j].hi;
    if (goal.around) {
      lo[j] = std::max(lo[j], goal.around[j] - goal.radius);
      hi[j] = std::min(hi[j], goal.around[j] + goal.radius);
    }
  }
  std::vector<reach_posture> found;
  double q[7] = {};
  // The 1e-9 keeps the upper end in when the summed steps land a hair above it.
  for (q[0] = lo[0]; q[0] <= hi[0] + 1e-9; q[0] += goal.step) {
    for (q[1] = lo[1]; q[1] <= hi[1] + 1e-9; q[1] += goal.step) {
      for (q[2] = lo[2]; q[2] <= hi[2] + 1e-9; q[2] += goal.step) {
        for (q[3] = lo[3]; q[3] <= hi[3] + 1e-9; q[3] += goal.step) {
          const arm_body body = right_arm_body(right_arm_frames(torso, q));
          bool far = true;
          for (int s = palm; s < arm_segment_count; ++s) far = far && norm(body.box[s].pose.t - target_centre) > reach;
          if (far) continue;
          // The hand, not the forearm, meets the target.
          const double overlap = goal.index_fingertip ? physics.box_overlap(body.fingertip[0], target_solid)
                                                      : physics.arm_overlap(body, target_solid, palm);
          if (overlap < goal.min_overlap || overlap > goal.max_overlap) continue;
          // Rejects a posture where some segment goes deeper than the measured part: hand 0.004,
          // forearm 0.006 fails.
          if (physics.arm_overlap(body, target_solid, upper_arm) > overlap) continue;
          if (physics.arm_press(body) > 0.0) continue;
          bool clear = true;
          for (std::size_t o = 0; o < objects.size() && clear; ++o)
            if (static_cast<int>(o) != goal.target && objects[o].kind != object_kind::static_box)
              clear = physics.arm_overlap(body, objects[o].solid) <= 0.0;
          if (!clear) continue;
          reach_posture r;
          for (int j = 0; j < 4; ++j) r.joints[j] = q[j];
          r.overlap = overlap;
          r.score = score(q, body);
          found.push_back(r);
        }
      }
    }
  }
  // Lowest score first; equal scores come in no fixed order.
  std::sort(found.begin(), found.end(),
            [](const reach_posture& a, const reach_posture& b) { return a.score < b.score; });
  if (found.size() > keep) found.resize(keep);
  return found;
}
