// groundlab-prepare lang-hidden: key "w"'s data set, the scene
// classifier's hidden representation of each scene with its query word.
#include "numerics/matrix_file.h"
#include "experiments/records/registered_set.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"
#include "numerics/workspace_files.h"

#include <cstdio>

// Two matrices of the same 216 samples go in, and two with matching columns come out. The hidden
// representation is cut to its first rows and gets a constant last row, while the query words pass
// through unchanged under another file name. Columns keep their order, which is what holds each
// input to its word.
const char* const prepare_lang_hidden_help =
    "usage: groundlab-prepare lang-hidden\n"
    "\n"
    "Reads \"./lang/lang_hidden_1.txt\" (50 x 216) and \"./lang/lang_desired_1.txt\"\n"
    "(6 x 216), which key t writes, and writes \"./lang/hidden_1.txt\" (20 x 216: the\n"
    "first 19 hidden units and a row of -1, the bias input) and\n"
    "\"./lang/desired_1.txt\" (6 x 216: the query words), the data set of key w.\n";

const prepare_usage prepare_lang_hidden_usage;

int prepare_lang_hidden(const prepare_arguments& args) {
  const char* name = "lang-hidden";
  prepare_options options;
  if (!prepare_start(name, prepare_lang_hidden_usage, prepare_lang_hidden_help, args, options)) return 0;
  matrix_owner hidden = read_matrix(lang_lang_hidden_1_file, 50, 216);
  if (!hidden) return 1;
  matrix_owner words = read_matrix(lang_lang_desired_1_file, 6, 216);
  if (!words) return 1;
  // Rows 0 to 18 are copied and units 19 to 49 are dropped. The constant row then takes index 19,
  // so kept is both the number of units and the index of that row.
  constexpr int kept = 19;
  matrix_owner input = make_matrix(kept + 1, hidden->size2);
  for (int r = 0; r < kept; ++r)
    for (std::size_t c = 0; c < hidden->size2; ++c) gsl_matrix_set(input.get(), r, c, gsl_matrix_get(hidden.get(), r, c));
  for (std::size_t c = 0; c < hidden->size2; ++c) gsl_matrix_set(input.get(), kept, c, -1.0);
  output_set files(registered_set(name));
  // Both matrices go into one set, and commit is called only when both were added.
  if (!files.add_matrix(input.get(), lang_hidden_1_file) || !files.add_matrix(words.get(), lang_desired_1_file) ||
      !files.commit())
    return 1;
  std::printf("lang-hidden: %s (20 x 216) and %s (6 x 216) written\n", lang_hidden_1_file, lang_desired_1_file);
  return 0;
}
