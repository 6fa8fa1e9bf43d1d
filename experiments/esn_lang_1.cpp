#include "experiments/esn_experiments.h"
#include "experiments/esn_lang_course.h"

void esn_lang_1() {
  // Only the first 25 of the 50 hidden rows are read. The spectral radius
  // is 0.009755, not 0.9755: the experiment was run with that value.
  run_esn_lang_course({"./lang/lang_desired_1.txt", "./lang/lang_hidden_1.txt", 6, 25, 216, 100, 0.009755, 0.5,
                       0.5, false, "./lang/out_1.txt", "./lang/des_1.txt", "./lang/res_1.txt",
                       "./lang/wout_1.txt"});
}
