// groundlab-prepare experimental: the scene data set in symbolic form for
// key "7": what stands where, and the query, without the picture.
#include "numerics/gsl_owners.h"
#include "experiments/records/registered_set.h"
#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"
#include "experiments/preparation/prepare_scene_descriptions.h"
#include "numerics/workspace_files.h"

#include <cstdio>

// Three files that describe the same scenes are read and compared sample by sample before anything
// is written. The line of words is the source of the new data; the collected input and answers
// serve only to show that they belong to it. For sample i the line's colours, query and implied
// answer must match column i, and then the same column of the two new matrices is filled. One
// mismatch ends the step with 1, and the output set is made only after all columns have passed.
const char* const prepare_experimental_help =
    "usage: groundlab-prepare experimental\n"
    "\n"
    "Reads the scene data set of key g: \"command_desc.txt\" (what stands where and\n"
    "the query, one line per sample), \"input.txt\" (1501 x 216) and \"desired.txt\"\n"
    "(3 x 216), and checks that the colour and query rows of every input column\n"
    "and every desired column agree with its line. Writes\n"
    "\"./experimental/input.txt\" (25 x 216: for location 0, 1, 2 a one-hot shape\n"
    "box, cylinder, sphere and a one-hot colour red, green, blue; the one-hot\n"
    "query box, cylinder, sphere, red, green, blue; a last row of -1) and\n"
    "\"./experimental/desired.txt\" (3 x 216: the answering location).\n";

namespace {
constexpr int experimental_scenes = 216;
// Rows of a collected sample after its 1200 image features.
constexpr int colour_rows = 1200, query_rows = 1380, block = 20;

// The first row of each 20-row block carries the code; the block of the
// code must be 1 and the others 0.
bool one_hot_block(const gsl_matrix* in, int first, int codes, int code, int column) {
  // Only the first row of a block is looked at, and it must hold exactly 1.0 or 0.0. For a colour
  // at location 1, first is 1200 + 3 * 20 * 1 = 1260, so rows 1260, 1280 and 1300 are compared;
  // code 2 needs the 1 in row 1300.
  for (int c = 0; c < codes; ++c)
    if (gsl_matrix_get(in, first + block * c, column) != (c == code ? 1.0 : 0.0)) return false;
  return true;
}
}  // namespace

const prepare_usage prepare_experimental_usage;

int prepare_experimental(const prepare_arguments& args) {
  const char* name = "experimental";
  prepare_options options;
  if (!prepare_start(name, prepare_experimental_usage, prepare_experimental_help, args, options)) return 0;
  std::vector<scene_description> described;
  if (!scene_descriptions_read(top_command_desc_file, experimental_scenes, described)) return 1;
  matrix_owner collected = read_matrix(top_input_file, 1501, experimental_scenes);
  if (!collected) return 1;
  matrix_owner answers = read_matrix(top_desired_file, 3, experimental_scenes);
  if (!answers) return 1;

  // Below only the ones and the row of -1 are set, so both matrices have to start out filled with
  // zeros.
  matrix_owner input = make_matrix(25, experimental_scenes);
  matrix_owner desired = make_matrix(3, experimental_scenes);
  for (int i = 0; i < experimental_scenes; ++i) {
    const scene_description& d = described[i];
    for (int m = 0; m < 3; ++m) {
      // The shapes have no such check here; only colours, query and answer are compared with the
      // line.
      if (!one_hot_block(collected.get(), colour_rows + 3 * block * m, 3, d.colours[m], i)) {
        // Columns count from 0 and lines from 1, hence i beside i + 1 in the message.
        failure_line("input.txt: column %d does not code colour %d at location %d as line %d of command_desc.txt "
                     "says; the two files are not from the same collection\n",
                     i, d.colours[m], m, i + 1);
        return 1;
      }
    }
    if (!one_hot_block(collected.get(), query_rows, 6, d.query, i)) {
      failure_line("input.txt: column %d does not code query %d as line %d of command_desc.txt says; the two files "
                   "are not from the same collection\n",
                   i, d.query, i + 1);
      return 1;
    }
    // The reader has accepted only lines with each shape and colour once and a known query, so the
    // answer is 0, 1 or 2 and is a valid row of desired.
    const int answer = scene_answer(d);
    for (int m = 0; m < 3; ++m) {
      if (gsl_matrix_get(answers.get(), m, i) != (m == answer ? 1.0 : 0.0)) {
        failure_line("desired.txt: column %d does not answer location %d as line %d of command_desc.txt implies\n", i,
                     answer, i + 1);
        return 1;
      }
    }
    // Each location takes six rows, three for shape and three for colour. A green cylinder at
    // location 1 sets rows 6 + 1 = 7 and 6 + 3 + 1 = 10.
    for (int m = 0; m < 3; ++m) {
      gsl_matrix_set(input.get(), 6 * m + d.shapes[m], i, 1.0);
      gsl_matrix_set(input.get(), 6 * m + 3 + d.colours[m], i, 1.0);
    }
    // The query follows the 18 location rows: q_cyl, code 1, sets row 19.
    gsl_matrix_set(input.get(), 18 + d.query, i, 1.0);
    gsl_matrix_set(input.get(), 24, i, -1.0);
    gsl_matrix_set(desired.get(), answer, i, 1.0);
  }
  output_set files(registered_set(name));
  if (!files.add_matrix(input.get(), experimental_input_file) ||
      !files.add_matrix(desired.get(), experimental_desired_file) || !files.commit())
    return 1;
  std::printf("experimental: 216 scenes written to %s (25 x 216) and desired.txt (3 x 216)\n", experimental_input_file);
  return 0;
}
