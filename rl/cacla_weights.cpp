/*
 * Loads and saves the weight files of both networks so that a refused load changes neither of
 * them. Loading recovers an interrupted save, inspects both directories, reads each matrix into
 * temporaries and only then copies into the live networks. Saving puts both networks and the
 * settings through one output_set. Recovery and saving take their file list from the same
 * function, so they agree on what belongs together.
 */
#include "rl/cacla_weights.h"

#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"
#include "numerics/output_set.h"
#include "numerics/weight_files.h"
#include "rl/cacla_stored_settings.h"

#include <nlohmann/json.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

weight_dir_state weight_dir_inspect(const std::string& dir, std::string& missing, std::string& why) {
  // The directory itself, without the slash that would make a file under
  // its name fail as "not a directory".
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    // Kept at once, because the lstat below may overwrite errno.
    const int error = errno;
    // A link to nothing is a name in the directory's place, not its absence.
    const bool dangling = error == ENOENT && lstat(folder.c_str(), &st) == 0;
    if (error == ENOENT && !dangling) return weight_dir_state::none;
    why = dangling ? "\"" + dir + "\" is not a directory" : "\"" + dir + "\" cannot be looked up: " + std::strerror(error);
    return weight_dir_state::damaged;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = "\"" + dir + "\" is not a directory";
    return weight_dir_state::damaged;
  }
  std::size_t present = 0;
  for (const std::string& file : weight_files(dir, cacla_weight_matrices)) {
    if (lstat(file.c_str(), &st) == 0) {
      ++present;
    } else if (errno != ENOENT) {
      why = "\"" + file + "\" cannot be looked up: " + std::strerror(errno);
      return weight_dir_state::damaged;
    } else if (missing.empty()) {
      missing = file;
    }
  }
  // `missing` already names the first file here, so callers must go by the state and not by
  // whether `missing` is empty.
  if (present == 0) return weight_dir_state::none;
  // With two files expected, one found gives missing_file and two give complete.
  return present == cacla_weight_matrices ? weight_dir_state::complete : weight_dir_state::missing_file;
}

std::string weight_dir_refusal(weight_dir_state state, const std::string& dir, const std::string& missing,
                               const std::string& why) {
  if (state == weight_dir_state::damaged)
    return why + "; the run does not start (remove \"" + dir + "\" to start from random weights)";
  if (state == weight_dir_state::missing_file)
    return "\"" + missing + "\" is missing beside the other weights in \"" + dir +
           "\"; the run does not start (remove the directory to start from random weights)";
  // Both none and complete get the empty string, which cacla_weights_load takes as leave to go on.
  return "";
}

bool cacla_weights_load(cacla& learner) {
  // Recovery must come before the inspection, which would otherwise judge a half-replaced set of
  // files.
  if (!output_set_recover(cacla_weights_set())) return false;
  const struct {
    mlp* net;
    const char* dir;
  } nets[] = {{learner.actor, actor_weights_dir}, {learner.critic, critic_weights_dir}};
  weight_dir_state states[2];
  for (int n = 0; n < 2; ++n) {
    std::string missing, why;
    states[n] = weight_dir_inspect(nets[n].dir, missing, why);
    const std::string refusal = weight_dir_refusal(states[n], nets[n].dir, missing, why);
    if (!refusal.empty()) {
      failure_line("ERROR: %s\n", refusal.c_str());
      return false;
    }
  }
  // Every matrix is read, and must hold exactly its network's numbers,
  // before any is taken.
  std::vector<matrix_owner> loaded[2];
  for (int n = 0; n < 2; ++n) {
    // The list of a network without files stays empty, so the copy loop below passes over it and
    // its random weights remain.
    if (states[n] != weight_dir_state::complete) continue;
    const std::vector<matrix_owner>& weights = nets[n].net->weights;
    const std::vector<std::string> files = weight_files(nets[n].dir, weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
      // The expected shape comes from the live network, which the run's settings sized; this also
      // makes the sizes match for the gsl_matrix_memcpy below.
      matrix_owner m = read_matrix_exact(files[i], weights[i]->size1, weights[i]->size2);
      if (!m) return false;
      loaded[n].push_back(std::move(m));
    }
  }
  for (int n = 0; n < 2; ++n)
    for (std::size_t i = 0; i < loaded[n].size(); ++i)
      gsl_matrix_memcpy(nets[n].net->weights[i].get(), loaded[n][i].get());
  for (int n = 0; n < 2; ++n)
    if (states[n] == weight_dir_state::none)
      std::printf("NOTICE: no weights in \"%s\" yet; starting from random ones\n", nets[n].dir);
  return true;
}

// Five targets in all: two actor files, two critic files and the settings file.
result_set cacla_weights_set() {
  result_set set{"cacla-weights", cacla_weights_journal, weight_files(actor_weights_dir, cacla_weight_matrices)};
  for (const std::string& w : weight_files(critic_weights_dir, cacla_weight_matrices)) set.targets.push_back(w);
  set.targets.push_back(cacla_settings_file);
  return set;
}

// The settings travel with the weights because cacla_settings_effective later compares a run's
// overrides with them and refuses a conflict.
bool cacla_weights_save(cacla& learner) {
  output_set files(cacla_weights_set());
  if (!add_weights(files, actor_weights_dir, learner.actor->weights) ||
      !add_weights(files, critic_weights_dir, learner.critic->weights))
    return false;
  FILE* settings = files.add(cacla_settings_file);
  if (settings) std::fprintf(settings, "%s\n", cacla_settings_to_json(learner.settings).dump(2).c_str());
  return files.commit();
}
