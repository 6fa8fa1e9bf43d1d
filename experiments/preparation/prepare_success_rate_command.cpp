// groundlab-prepare success-rate: how often an experiment's strongest output
// names its teacher's class, for the experiments that print no score.
#include "numerics/matrix_file.h"
#include "numerics/failure_line.h"
#include "numerics/scoring.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"

#include <cstdio>

const char* const prepare_success_rate_help =
    "usage: groundlab-prepare success-rate OUTPUT TEACHER ROWS COLUMNS\n"
    "\n"
    "Reads two ROWS x COLUMNS matrix files, applies winner-take-all to every\n"
    "column of OUTPUT and prints the share of columns that then equal TEACHER\n"
    "(\"%f\"). Writes nothing. Used for the outputs of keys 1 and 3\n"
    "(./lang/out_1.txt against ./lang/des_1.txt, 6 x 216; ./lang/out_3.txt\n"
    "against ./lang/des_3.txt, 3 x 900).\n";

int prepare_success_rate(const prepare_arguments& args) {
  prepare_options options;
  if (!prepare_options_parse("success-rate", args, {}, options)) return 2;
  if (options.help) {
    prepare_print_help(prepare_success_rate_help);
    return 0;
  }
  if (options.positional.size() != 4) {
    failure_line("groundlab-prepare success-rate: needs OUTPUT TEACHER ROWS COLUMNS (see success-rate --help)\n");
    return 2;
  }
  prepare_options sizes;
  sizes.values["rows"] = options.positional[2];
  sizes.values["columns"] = options.positional[3];
  auto rows = prepare_option_integer("success-rate", sizes, "rows", 0, 1, 1000000);
  if (!rows) return 2;
  auto cols = prepare_option_integer("success-rate", sizes, "columns", 0, 1, 100000000);
  if (!cols) return 2;
  matrix_owner out = read_matrix(options.positional[0], *rows, *cols);
  if (!out) return 1;
  matrix_owner des = read_matrix(options.positional[1], *rows, *cols);
  if (!des) return 1;
  winner_take_all(out.get());
  std::printf("%f\n", success_rate(des.get(), out.get()));
  return 0;
}
