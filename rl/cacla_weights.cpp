#include "rl/cacla_weights.h"

#include "numerics/output_set.h"

#include <cstdio>
#include <filesystem>

namespace {

enum class weight_dir_state { none, complete, missing_file };

// Whether dir holds no weight file of the network, all of them, or some;
// `missing` names the first absent one.
weight_dir_state weight_dir_inspect(const mlp& net, const std::string& dir, std::string& missing) {
  std::size_t present = 0;
  for (std::size_t i = 0; i < net.weights.size(); ++i) {
    const std::string file = dir + "W_" + std::to_string(i) + ".txt";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) ++present;
    else if (missing.empty()) missing = file;
  }
  if (present == 0) return weight_dir_state::none;
  return present == net.weights.size() ? weight_dir_state::complete : weight_dir_state::missing_file;
}

}  // namespace

bool cacla_weights_load(cacla& learner) {
  if (!output_set_recover(cacla_weights_set())) return false;
  const struct {
    mlp* net;
    const char* dir;
  } nets[] = {{learner.actor, actor_weights_dir}, {learner.critic, critic_weights_dir}};
  weight_dir_state states[2];
  for (int n = 0; n < 2; ++n) {
    std::string missing;
    states[n] = weight_dir_inspect(*nets[n].net, nets[n].dir, missing);
    if (states[n] == weight_dir_state::missing_file) {
      std::printf("ERROR: \"%s\" is missing beside the other weights in \"%s\"; the run does not start "
                  "(remove the directory to start from random weights)\n",
                  missing.c_str(), nets[n].dir);
      return false;
    }
  }
  for (int n = 0; n < 2; ++n)
    if (states[n] == weight_dir_state::complete && !nets[n].net->load_weights(nets[n].dir)) return false;
  for (int n = 0; n < 2; ++n)
    if (states[n] == weight_dir_state::none)
      std::printf("NOTICE: no weights in \"%s\" yet; starting from random ones\n", nets[n].dir);
  return true;
}

result_set cacla_weights_set() {
  result_set set{"cacla-weights", cacla_weights_journal, mlp::weight_files(actor_weights_dir, cacla_weight_matrices)};
  for (const std::string& w : mlp::weight_files(critic_weights_dir, cacla_weight_matrices)) set.targets.push_back(w);
  return set;
}

bool cacla_weights_save(cacla& learner) {
  output_set files(cacla_weights_set());
  return learner.actor->add_weights(files, actor_weights_dir) &&
         learner.critic->add_weights(files, critic_weights_dir) && files.commit();
}
