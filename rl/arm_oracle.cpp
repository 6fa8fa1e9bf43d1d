#include "rl/arm_oracle.h"
#include "robot/joint_normalisation.h"

#include "rl/cacla.h"
#include "numerics/vector_helpers.h"
#include "robot/sim_robot.h"
#include "stage/stage.h"
#include "world/arm_body.h"
#include "world/arm_kinematics.h"
#include "world/body_parts.h"
#include "world/builtin_backend.h"
#include "world/joint_grid.h"
#include "world/sim_world.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

// The coarse grid, and how many of the best candidates each level of the
// search tries in the world (from home, as the learner gets there).
constexpr double grid_step = 5.0;
constexpr std::size_t tried_per_level = 12;
// Deepest the arm may reach into the target in a point or touch candidate:
// beyond light contact the object is pushed.
constexpr double light_overlap = 0.005;
// Farther than this from the target (touch) or the push goal, the hand
// point cannot be near the best.
constexpr double touch_reach = 0.2;
constexpr double push_reach = 0.25;

// A world, a robot on it and the arm's task under the learner's rules.
struct oracle_world {
  oracle_world(random_source& random_draws, const cacla_settings& learner_settings)
      : random(random_draws), settings(learner_settings), task(robot, learner_settings.task_rules()) {}
  random_source& random;
  cacla_settings settings;
  sim_world world;
  builtin_backend backend{world};
  sim_robot robot{backend};
  arm_task task;
};

vec3 as_vec3(const point3& p) { return {p.x, p.y, p.z}; }

// What a posture's score needs from the scene of one location.
struct scene_facts {
  int target_solid = -1;
  std::vector<int> other_solids;
  vec3 target, touch_goal, push_goal;
  double torso[3] = {};
  double arm_rest[7] = {};  // joints 4 to 6 stay where home put them
};

scene_facts facts_of(oracle_world& w, const gsl_vector* location) {
  scene_facts f;
  f.target = as_vec3(w.robot.scene().target_get(location));
  f.touch_goal = w.settings.touch_goal == cacla_settings::touch_goal_rule::top
                     ? as_vec3(w.robot.scene().target_top_get(location))
                     : f.target;
  point3 goal = w.robot.scene().target_start_get(location);
  goal.y += 0.02;  // as the push reward's goal
  f.push_goal = as_vec3(goal);
  double nearest = 1e9;
  for (const world_object& o : w.world.objects()) {
    if (o.kind == object_kind::static_box) continue;
    const double d = norm(w.world.object_pose(o).t - f.target);
    if (d < nearest) nearest = d, f.target_solid = o.solid;
  }
  for (const world_object& o : w.world.objects())
    if (o.kind != object_kind::static_box && o.solid != f.target_solid) f.other_solids.push_back(o.solid);
  std::copy_n(w.world.joints(body_part::torso).positions(), 3, f.torso);
  std::copy_n(w.world.joints(body_part::right_arm).positions(), 7, f.arm_rest);
  return f;
}

double normalised_gap(oracle_world& w, const double* a, const double* b) {
  vector_owner x = make_vector(4), y = make_vector(4);
  for (int j = 0; j < 4; ++j) gsl_vector_set(x.get(), j, a[j]), gsl_vector_set(y.get(), j, b[j]);
  joints_normalise(x.get());
  joints_normalise(y.get());
  double gap = 0.0;
  for (int j = 0; j < 4; ++j) gap += std::fabs(gsl_vector_get(x.get(), j) - gsl_vector_get(y.get(), j));
  return gap;
}

// The reward a posture should earn, from the arm's geometry alone (the
// world then checks the best); nothing for a posture that presses the
// table, meets another object or (pointing, touching) pushes the target.
std::optional<double> posture_score(oracle_world& w, const scene_facts& f, int action, int location,
                                    const double* q) {
  double q7[7];
  std::copy_n(f.arm_rest, 7, q7);
  std::copy_n(q, 4, q7);
  const arm_frames frames = right_arm_frames(f.torso, q7);
  const vec3 hand = right_hand_point(frames);
  const double to_target = norm(hand - f.target), to_goal = norm(hand - f.push_goal);
  if (action == 1 && to_target > touch_reach) return std::nullopt;
  if (action == 2 && to_goal > push_reach) return std::nullopt;
  physics_world& physics = w.world.physics();
  const arm_body body = right_arm_body(frames);
  if (physics.arm_press(body) > 0.0) return std::nullopt;
  for (int solid : f.other_solids)
    if (physics.arm_overlap(body, solid) > 0.0) return std::nullopt;
  const double into_target = physics.arm_overlap(body, f.target_solid);
  const cacla_settings& s = w.settings;
  switch (action) {
    case 0:
      if (into_target > 0.0) return std::nullopt;
      return -0.5 * normalised_gap(w, q, arm_point_goal(location));
    case 1: {
      if (into_target > light_overlap) return std::nullopt;
      const double from = s.touch_distance == cacla_settings::touch_distance_rule::index_fingertip
                              ? norm(body.fingertip[0].pose.t - f.touch_goal)
                              : norm(hand - f.touch_goal);
      // Contact is what the skin's first value says: the index fingertip's.
      if (physics.box_overlap(body.fingertip[0], f.target_solid) <= 0.0) return -2.0 * from;
      const bool reaches = s.touch_reward == cacla_settings::touch_reward_rule::contact_reaches;
      return std::clamp(-s.contact_cost - (reaches ? 0.0 : 2.0 * from), -1.0, 1.0);
    }
    default: return -2.0 * to_goal;
  }
}

struct scored {
  std::array<double, 4> q;
  double score;
};

// Grid postures within the arm's limits (and within radius of around, when
// given), best score first.
std::vector<scored> grid_candidates(oracle_world& w, const scene_facts& f, int action, int location, double step,
                                    const double* around, double radius) {
  std::vector<scored> found;
  right_arm_grid(step, around, radius, [&](const double* q) {
    if (auto score = posture_score(w, f, action, location, q)) found.push_back({{q[0], q[1], q[2], q[3]}, *score});
  });
  std::stable_sort(found.begin(), found.end(), [](const scored& a, const scored& b) { return a.score > b.score; });
  return found;
}

// The reward of a posture reached from home in a fresh scene, and whether
// nothing moved that must not (the target may move only when pushing).
std::optional<double> world_reward(oracle_world& w, arm_command c, const double* q) {
  if (!w.task.reset(c, arm_episode_kind::replay)) return std::nullopt;
  vector_owner target = make_vector(4);
  for (int j = 0; j < 4; ++j) gsl_vector_set(target.get(), j, q[j]);
  w.robot.body().arm_set(w.task.arm_command_of(target.get()).get(), 3);
  const double r = w.task.reward();
  if (w.robot.scene().others_moved(w.task.location_vector())) return std::nullopt;
  if (c.action != arm_action::push && w.robot.scene().target_moved(w.task.location_vector())) return std::nullopt;
  return r;
}

// The reachable postures: the coarse grid, then two finer grids around the
// best so far; at each level the best-scored candidates are tried in the
// world until tried_per_level of them were reachable (at most ten times as
// many tried). Best world reward first.
std::vector<scored> reachable_postures(oracle_world& w, arm_command c) {
  const int action = index_of(c.action), location = index_of(c.location);
  std::vector<scored> reached;
  if (!w.task.reset(c, arm_episode_kind::replay)) return reached;
  const scene_facts f = facts_of(w, w.task.location_vector());
  double step = grid_step;
  std::array<double, 4> around{};
  const double* centre = nullptr;
  double radius = 0.0;
  if (action == 0) centre = arm_point_goal(location), radius = 2 * grid_step;
  for (int level = 0; level < 3; ++level) {
    const std::vector<scored> candidates = grid_candidates(w, f, action, location, step, centre, radius);
    std::size_t found = 0;
    for (std::size_t i = 0; i < candidates.size() && i < 10 * tried_per_level && found < tried_per_level; ++i)
      if (const auto r = world_reward(w, c, candidates[i].q.data())) {
        reached.push_back({candidates[i].q, *r});
        ++found;
      }
    if (reached.empty()) break;
    std::stable_sort(reached.begin(), reached.end(), [](const scored& a, const scored& b) { return a.score > b.score; });
    around = reached.front().q;
    centre = around.data();
    radius = step;
    step /= 2;
  }
  return reached;
}

// One step of the perfect actor: the largest step the actor may command
// (action_scale per joint, normalised) toward the posture, through the
// task's step rules, exploring as the learner does in a training episode.
arm_step_result oracle_step(oracle_world& w, const gsl_vector* goal) {
  vector_owner arm = w.task.joints();
  if (!arm) return {};
  const double scale = w.settings.action_scale;
  vector_owner proposal = make_vector(4);
  for (std::size_t j = 0; j < 4; ++j)
    gsl_vector_set(proposal.get(), j,
                   std::clamp(gsl_vector_get(goal, j) - gsl_vector_get(arm.get(), j), -scale, scale));
  const bool training = w.task.kind() == arm_episode_kind::training;
  return w.task.step({proposal.get(), training ? cacla::exploration(w.random, w.settings, w.task.command().action) : nullptr});
}

// The replay's episode of the perfect actor: its reward per step and the
// hand's distance to the target at the end.
std::pair<double, double> greedy_episode(oracle_world& w, arm_command c, const gsl_vector* goal) {
  if (!w.task.reset(c, arm_episode_kind::replay)) return {-1.0, 0.0};
  double sum = 0.0;
  for (int step = 0; step < replay_episode_steps; ++step) {
    sum += oracle_step(w, goal).reward;
    // The yardstick has always asked after contact here too, as in its
    // exploring episodes; the skin read that costs stays, so that its
    // figures stay those recorded.
    w.task.contact_ends_now();
  }
  return {sum / replay_episode_steps, w.task.hand_to_target()};
}

vector_owner normalised_posture(oracle_world& w, const std::array<double, 4>& q) {
  vector_owner goal = make_vector(4);
  for (int j = 0; j < 4; ++j) gsl_vector_set(goal.get(), j, q[j]);
  joints_normalise(goal.get());
  return goal;
}

// The greedy way to a posture can meet what going there at once does not:
// of the best few reachable postures, the actor heads for the one whose
// greedy episode earns most.
constexpr std::size_t headed_for_candidates = 12;

void play_episodes(oracle_world& w, arm_command c, const std::vector<scored>& reached, arm_oracle_case& out,
                   int exploring_episodes) {
  out.greedy_reward = -2.0;
  for (std::size_t i = 0; i < reached.size() && i < headed_for_candidates; ++i) {
    vector_owner goal = normalised_posture(w, reached[i].q);
    const auto [reward, distance] = greedy_episode(w, c, goal.get());
    if (reward > out.greedy_reward) {
      out.greedy_reward = reward;
      out.greedy_distance = distance;
      out.posture = reached[i].q;
    }
  }
  vector_owner goal = normalised_posture(w, out.posture);

  // Exploring: training episodes, their budget and early end included.
  double rewards = 0.0, distances = 0.0;
  int steps = 0;
  for (int e = 0; e < exploring_episodes; ++e) {
    if (!w.task.reset(c, arm_episode_kind::training)) return;
    const arm_episode_record& r = w.task.record();
    do oracle_step(w, goal.get());
    while (!w.task.halted() && !r.terminated && !r.truncated);
    rewards += r.reward_sum;
    steps += r.steps;
    distances += w.task.hand_to_target();
  }
  out.exploring_reward = steps ? rewards / steps : 0.0;
  out.exploring_distance = exploring_episodes ? distances / exploring_episodes : 0.0;
}

}  // namespace

std::vector<arm_oracle_case> arm_oracle_run(random_source& random, const cacla_settings& settings,
                                            int exploring_episodes) {
  oracle_world w(random, settings);
  std::vector<arm_oracle_case> cases;
  for (int action = 0; action < 3; ++action)
    for (int location = 0; location < 3; ++location) {
      arm_oracle_case out;
      out.action = action;
      out.location = location;
      const arm_command c = command_of(action, location);
      std::vector<scored> reached = reachable_postures(w, c);
      if (reached.empty()) {
        // Nothing reachable: home stands in.
        std::array<double, 4> home{};
        std::copy_n(home_arm, 4, home.begin());
        reached.push_back({home, world_reward(w, c, home.data()).value_or(-1.0)});
      } else {
        out.posture_found = true;
      }
      out.posture_reward = reached.front().score;
      play_episodes(w, c, reached, out, exploring_episodes);
      cases.push_back(out);
    }
  return cases;
}
