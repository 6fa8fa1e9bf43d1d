/*
 * Tries each right-arm posture of a grid against the scene and keeps those where the hand meets
 * the target at the wanted depth. The cheap distance test comes first, then the overlap queries,
 * and only survivors are scored and sorted.
 */
#include "tests/support/reach_search.h"

#include "world/joint_grid.h"

#include <algorithm>

std::vector<reach_posture> find_reach(sim_world& world, const reach_goal& goal, const reach_score& score,
                                      std::size_t keep) {
  const double* torso = world.joints(body_part::torso).positions();
  physics_world& physics = world.physics();
  const std::vector<world_object>& objects = world.objects();
  const int target_solid = objects[goal.target].solid;
  const vec3 target_centre = world.object_pose(objects[goal.target]).t;
  // Farther than this from the target, neither palm nor fingers can meet it.
  const double reach = 0.12;

  std::vector<reach_posture> found;
  right_arm_grid(goal.step, goal.around, goal.radius, [&](const double* q) {
    const arm_body body = right_arm_body(right_arm_frames(torso, q));
    bool far = true;
    // Far only if the centres of all boxes from the palm on lie beyond reach; one nearer box keeps
    // the posture.
    for (int s = palm; s < arm_segment_count; ++s) far = far && norm(body.box[s].pose.t - target_centre) > reach;
    if (far) return;
    // The hand, not the forearm, meets the target.
    const double overlap = goal.index_fingertip ? physics.box_overlap(body.fingertip[0], target_solid)
                                                : physics.arm_overlap(body, target_solid, palm);
    if (overlap < goal.min_overlap || overlap > goal.max_overlap) return;
    // If the arm as a whole goes deeper than the measured part, some other part meets the target
    // first.
    if (physics.arm_overlap(body, target_solid, upper_arm) > overlap) return;
    if (physics.arm_press(body) > 0.0) return;
    bool clear = true;
    // Static boxes are left out here because the press test above covers them.
    for (std::size_t o = 0; o < objects.size() && clear; ++o)
      if (static_cast<int>(o) != goal.target && objects[o].kind != object_kind::static_box)
        clear = physics.arm_overlap(body, objects[o].solid) <= 0.0;
    if (!clear) return;
    reach_posture r;
    for (int j = 0; j < 4; ++j) r.joints[j] = q[j];
    r.overlap = overlap;
    r.score = score(q, body);
    found.push_back(r);
  });
  std::sort(found.begin(), found.end(),
            [](const reach_posture& a, const reach_posture& b) { return a.score < b.score; });
  // Fewer than keep may be found, even none; the list is then returned whole.
  if (found.size() > keep) found.resize(keep);
  return found;
}
