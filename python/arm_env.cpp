#include "python/arm_env.h"

#include "numerics/failure_line.h"
#include "robot/scene_codes.h"
#include "world/world_view.h"

#include <stdexcept>

namespace {

// The line a halted task printed, or what stands for it.
[[noreturn]] void halted(const failure_capture& capture) {
  throw std::runtime_error(capture.reason() ? *capture.reason() : "the world stopped answering; the episode ends");
}

}  // namespace

const char* arm_env_end_name(arm_env_end end) {
  switch (end) {
    case arm_env_end::contact: return "contact";
    case arm_env_end::budget: return "budget";
    case arm_env_end::spoilt: return "spoilt";
    case arm_env_end::running: break;
  }
  return nullptr;
}

arm_env::arm_env(const cacla_settings& settings, arm_command command, arm_episode_kind kind)
    : settings_(settings),
      command_(command),
      kind_(kind),
      backend_(std::make_unique<builtin_backend>()),
      robot_(std::make_unique<sim_robot>(*backend_)),
      task_(std::make_unique<arm_task>(*robot_, settings.task_rules())) {}

arm_env::~arm_env() { close(); }

void arm_env::close() {
  // The task and the robot's connection go before the world they use.
  task_.reset();
  robot_.reset();
  backend_.reset();
}

void arm_env::require_open() const {
  if (closed()) throw std::runtime_error("the environment is closed");
}

vector_owner arm_env::reset(arm_command command, arm_env_facts& facts) {
  require_open();
  failure_capture capture;
  command_ = command;
  started_ = true;
  over_ = true;  // until the episode has begun
  if (!task_->reset(command, kind_)) halted(capture);
  vector_owner seen = task_->observe();
  if (!seen) halted(capture);
  over_ = false;
  facts = {};
  note_facts(facts);
  return seen;
}

vector_owner arm_env::step(const double* action, arm_env_facts& facts) {
  require_open();
  if (!started_) throw std::runtime_error("step() before reset(): an episode starts with reset()");
  if (over_) throw std::runtime_error("the episode has ended: call reset() before the next step()");
  // As the learner's greedy step: the actor's output times action_scale.
  vector_owner change = make_vector(4);
  for (std::size_t i = 0; i < 4; ++i) at(change.get(), i) = action[i];
  gsl_vector_scale(change.get(), settings_.action_scale);
  failure_capture capture;
  arm_step_input input;
  input.change = change.get();
  input.observe = true;
  arm_step_result result = task_->step(input);
  if (result.halted || !result.observation) {
    over_ = true;
    halted(capture);
  }
  facts = {};
  facts.reward = result.reward;
  facts.terminated = result.terminated;
  facts.truncated = result.truncated;
  facts.touched = result.touched;
  note_facts(facts);
  if (result.terminated) facts.end = arm_env_end::contact;
  else if (result.truncated)
    facts.end = kind_ == arm_episode_kind::training && facts.steps < settings_.episode_steps ? arm_env_end::spoilt
                                                                                             : arm_env_end::budget;
  over_ = result.terminated || result.truncated;
  return std::move(result.observation);
}

// The facts as the scene's checks give them (an object moved: more than
// 0.01 m from where it started; the target where it stands, or its place on
// the table when it is not in the scene), read from the world itself: the
// same numbers without the messages of the robot's link, which would cost a
// step from Python as much again as the step of an arm that stands still.
void arm_env::note_facts(arm_env_facts& facts) {
  robot_scene& scene = robot_->scene();
  const sim_world& world = backend_->world();
  const int location = index_of(command_.location);
  const int target = scene_code(gsl_vector_get(scene.shapes(), static_cast<std::size_t>(location)));
  point3 target_at = scene.location_point(location);
  for (int shape = 0; shape < 3; ++shape) {
    if (!scene.object_in_scene(shape)) continue;
    vec3 p;
    if (shape == 0) world.position(object_kind::box, 1, p);
    else world.position(object_kind::model, shape == 1 ? scene.cyl_index() : scene.ball_index(), p);
    const point3 at{p.x, p.y, p.z};
    const bool moved = distance(at, scene.shape_start(shape)) > 0.01;
    if (shape == target) {
      facts.target_moved = moved;
      target_at = at;
    } else {
      facts.others_moved = facts.others_moved || moved;
    }
  }
  const vec3 hand = world.right_hand();
  facts.hand_to_target = distance(target_at, point3{hand.x, hand.y, hand.z});
  facts.steps = task_->record().steps;
}

void arm_env::render(arm_env_view view, rgb_frame& frame) const {
  require_open();
  const sim_world& world = backend_->world();
  if (view == arm_env_view::camera) world.camera_read(frame);
  else render_world_view(world, onlooker_eye(), onlooker_camera(), frame);
}
