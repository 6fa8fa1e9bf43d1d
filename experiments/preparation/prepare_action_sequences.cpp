// groundlab-prepare action-sequences: the data set that key "h" records,
// under the names keys "3" and "5" read it by.
#include "numerics/matrix_file.h"
#include "experiments/records/registered_set.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"
#include "numerics/workspace_files.h"

#include <cstdio>

const char* const prepare_action_sequences_help =
    "usage: groundlab-prepare action-sequences\n"
    "\n"
    "Reads \"./lang/lang_hidden_3_randstart.txt\" (40 x 900) and\n"
    "\"./lang/lang_desired_3_randstart.txt\" (3 x 900), which key h records, and\n"
    "\"desired.txt\" (3 x 216), which key g collects. Writes them, after all three\n"
    "have been read, to \"./lang/lang_hidden_3.txt\" and \"./lang/lang_desired_3.txt\"\n"
    "(read by key 3) and to \"./lang/desired.txt\" (read by key 5).\n";

// Left at its defaults, as this step defines no options of its own.
const prepare_usage prepare_action_sequences_usage;

// Copies three matrices to new names without changing their values. Each read states the expected
// shape, and a failed one returns 1 before the output set exists, so the old targets stay as they
// were.
int prepare_action_sequences(const prepare_arguments& args) {
  const char* name = "action-sequences";
  prepare_options options;
  if (!prepare_start(name, prepare_action_sequences_usage, prepare_action_sequences_help, args, options)) return 0;
  matrix_owner hidden = read_matrix(lang_lang_hidden_3_randstart_file, 40, 900);
  if (!hidden) return 1;
  matrix_owner actions = read_matrix(lang_lang_desired_3_randstart_file, 3, 900);
  if (!actions) return 1;
  matrix_owner locations = read_matrix(top_desired_file, 3, 216);
  if (!locations) return 1;
  // The targets come from the set registered under this step's name, so the paths added below have
  // to match that registration.
  output_set files(registered_set(name));
  // The chain stops at the first failure, so commit is reached only once all three matrices have
  // been added.
  if (!files.add_matrix(hidden.get(), lang_lang_hidden_3_file) ||
      !files.add_matrix(actions.get(), lang_lang_desired_3_file) ||
      !files.add_matrix(locations.get(), lang_desired_file) || !files.commit())
    return 1;
  std::printf("action-sequences: %s, %s and %s written\n", lang_lang_hidden_3_file, lang_lang_desired_3_file,
              lang_desired_file);
  return 0;
}
