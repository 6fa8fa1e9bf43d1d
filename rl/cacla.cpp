#include "rl/cacla.h"

#include "numerics/directories.h"
#include "numerics/failure_line.h"
#include "numerics/workspace_files.h"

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

cacla::cacla(mlp* actor_net, mlp* critic_net, sim_robot* robot_link, random_source& random_draws,
             const cacla_settings& learner_settings, bool open_logs)
    : settings(learner_settings),
      task(*robot_link, learner_settings.task_rules()),
      random(random_draws),
      actor(actor_net),
      critic(critic_net) {
  if (!open_logs) return;
  // Where ./m2 cannot be made, its reason (a read-only disk) is the run's.
  if (!make_directories(m2_dir))
    files_failure_ = "cannot create \"" + std::string(m2_dir) + "\": " + std::strerror(errno);
  output_log = open_empty(m2_output_file, files_failure_);
  state_log = open_empty(m2_state_file, files_failure_);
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

