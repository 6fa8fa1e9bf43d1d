// groundlab-prepare success-rate: how often an experiment's strongest output
// names its teacher's class, for the experiments that print no score.
#include "numerics/matrix_file.h"
#include "numerics/scoring.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"

#include <cstdio>

// Two matrices of a size given on the command line are read, the first is reduced to its winners,
// and one number is printed. Rows are classes and columns are samples.
const char* const prepare_success_rate_help =
    "usage: groundlab-prepare success-rate OUTPUT TEACHER ROWS COLUMNS\n"
    "\n"
    "Reads two ROWS x COLUMNS matrix files, applies winner-take-all to every\n"
    "column of OUTPUT and prints the share of columns that then equal TEACHER\n"
    "(\"%f\"). Writes nothing. Used for the outputs of keys 1 and 3\n"
    "(./lang/out_1.txt against ./lang/des_1.txt, 6 x 216; ./lang/out_3.txt\n"
    "against ./lang/des_3.txt, 3 x 900).\n";

// The order of the words here is their order on the command line.
const prepare_usage prepare_success_rate_usage = {
    {},
    {{"OUTPUT"}, {"TEACHER"}, {"ROWS", prepare_value::kind::whole, 1, 1000000},
     {"COLUMNS", prepare_value::kind::whole, 1, 100000000}}};

int prepare_success_rate(const prepare_arguments& args) {
  prepare_options options;
  if (!prepare_start("success-rate", prepare_success_rate_usage, prepare_success_rate_help, args, options)) return 0;
  // The fallback 0 is not used: all four words are required, and the range starts at 1.
  const std::size_t rows = options.whole("ROWS", 0), cols = options.whole("COLUMNS", 0);
  matrix_owner out = read_matrix(options.text("OUTPUT"), rows, cols);
  if (!out) return 1;
  matrix_owner des = read_matrix(options.text("TEACHER"), rows, cols);
  if (!des) return 1;
  // Only the output is reduced. The teacher is compared as read, so it must already hold one
  // winner per column in the same form.
  winner_take_all(out.get());
  std::printf("%f\n", success_rate(des.get(), out.get()));
  return 0;
}
