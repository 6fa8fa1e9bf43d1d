#include "rl/cacla.h"

#include "numerics/directories.h"
#include "numerics/failure_line.h"
#include "rl/vector_helpers.h"

#include <cerrno>
#include <cstring>

namespace {

// Nothing is ever written to these files; a failure is kept for files_ready.
file_owner open_empty(const char* path, std::string& failure) {
  file_owner f(std::fopen(path, "w"));
  if (!f && failure.empty()) failure = "cannot create \"" + std::string(path) + "\": " + std::strerror(errno);
  return f;
}

}  // namespace

cacla::cacla(mlp* actor_net, mlp* critic_net, sim_robot* robot_link, const cacla_settings& learner_settings,
             bool open_logs)
    : robot(robot_link), settings(learner_settings), actor(actor_net), critic(critic_net) {
  if (!open_logs) return;
  // Where ./m2 cannot be made, its reason (a read-only disk) is the run's.
  if (!make_directories("./m2")) files_failure_ = std::string("cannot create \"./m2/\": ") + std::strerror(errno);
  output_log = open_empty("./m2/output.txt", files_failure_);
  state_log = open_empty("./m2/state.txt", files_failure_);
}

cacla::~cacla() {
  output_log.reset();
  state_log.reset();
}

bool cacla::files_ready() const {
  if (files_failure_.empty()) return true;
  failure_line("ERROR: %s; the run does not start\n", files_failure_.c_str());
  return false;
}

void cacla::halt(const std::string& why) {
  if (!halted_) failure_line("ERROR: %s; the run ends early\n", why.c_str());
  halted_ = true;
}

vector_owner cacla::arm_normalised() {
  vector_owner arm = robot->arm_get(3, 4);
  if (!arm) {
    halt("no joint reading of the right arm (arm_get)");
    return nullptr;
  }
  robot->joints_normalise(arm.get());
  return arm;
}

vector_owner cacla::state_of(const gsl_vector* arm, const gsl_vector* location, const gsl_vector* action) {
  const int touch = robot->touch_get();
  vector_owner s = append_value(concat_free_first(concat(arm, location), action), touch);
  if (settings.state == cacla_settings::state_encoding::joints_hand_to_target) {
    const point3 target = robot->target_get(location);
    const point3 hand = robot->hand_get();
    s = append_value(append_value(append_value(std::move(s), target.x - hand.x), target.y - hand.y),
                     target.z - hand.z);
  }
  return append_bias(std::move(s));
}
