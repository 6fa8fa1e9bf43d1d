#include "task/arm_task.h"
#include "robot/joint_normalisation.h"

#include "numerics/failure_line.h"
#include "task/index_fingertip.h"

#include <cmath>
#include <cstdio>

namespace {

// Joint angles (degrees, joints 0 to 3) that count as pointing at the left,
// middle and right location.
constexpr double point_goals[3][4] = {{10, 0, 10, 106}, {10, 0, -15, 106}, {10, 0, -34, 106}};

}  // namespace

const double* arm_point_goal(int location) { return point_goals[location]; }

double arm_task::reward_of(const gsl_vector* location, int action) {
  double r;
  switch (action) {
    case 0: r = reward_point(location); break;
    case 1: r = reward_touch(location); break;
    case 2: r = reward_push(location); break;
    default:
      failure_line("ERROR: Illegal action");
      return -1.0;
  }
  if (r <= -1.0) return -1.0;
  if (r >= 1.0) return 1.0;
  if (std::isnan(r)) return -1.0;
  return r;
}

double arm_task::reward_point(const gsl_vector* location) {
  vector_owner arm = robot_.body().arm_get(3, 4);
  if (!arm) {
    halt("no joint reading of the right arm (arm_get)");
    return -1.0;
  }
  vector_owner goal = make_vector(4);
  double marked = 0.0;
  for (std::size_t i = 0; i < location->size; ++i) marked += std::fabs(gsl_vector_get(location, i));
  if (marked > 1.0) failure_line("ERROR: invalid target vector RewardFunction");
  // The last location holding 1.0 wins; with none the goal stays all zeros.
  for (std::size_t l = 0; l < 3 && l < location->size; ++l)
    if (gsl_vector_get(location, l) == 1.0)
      for (std::size_t j = 0; j < 4; ++j) gsl_vector_set(goal.get(), j, point_goals[l][j]);
  joints_normalise(arm.get());
  joints_normalise(goal.get());
  double x = 0.0;
  for (std::size_t j = 0; j < 4; ++j) x += std::fabs(gsl_vector_get(goal.get(), j) - gsl_vector_get(arm.get(), j));
  x *= 0.5;
  if (robot_.body().touch_get() != 0) return -1.0;
  return -x;
}

point3 arm_task::touch_goal(const gsl_vector* location) {
  return rules_.touch_goal == touch_goal_rule::top ? robot_.scene().target_top_get(location)
                                                   : robot_.scene().target_get(location);
}

std::optional<point3> arm_task::touch_from() {
  if (rules_.touch_distance == touch_distance_rule::hand) return robot_.body().hand_get();
  const std::optional<point3> tip = index_fingertip_get(robot_);
  if (!tip) halt("no joint reading of the torso or the right arm (index fingertip)");
  return tip;
}

double arm_task::reward_touch(const gsl_vector* location) {
  const point3 p = touch_goal(location);
  const std::optional<point3> from = touch_from();
  if (!from) return -1.0;
  const point3 h = *from;
  double bonus = 0.0;
  bool reached = false;
  touched_ = false;
  if (robot_.body().touch_get() != 0) {
    // Touching the target before it moved is the better kind of contact.
    if (robot_.scene().nearest_is_target(location) && !robot_.scene().target_moved(location)) {
      touched_ = true;
      bonus = -rules_.contact_cost;
      reached = rules_.touch_reward == touch_reward_rule::contact_reaches;
    } else {
      bonus = -rules_.wrong_contact_cost;
    }
  }
  if (reached) return bonus;
  return bonus - 2.0 * distance(p, h);
}

double arm_task::reward_push(const gsl_vector* location) {
  // The goal hangs above where the object stood when the scene was built,
  // so moving the object does not move the goal.
  point3 g = robot_.scene().target_start_get(location);
  g.y += 0.02;
  const point3 h = robot_.body().hand_get();
  const double r = -2.0 * distance(h, g);
  if (rules_.push_disturb_cost != 0.0 && robot_.scene().others_moved(location)) return r - rules_.push_disturb_cost;
  return r;
}
