/*
 * Runs the shared echo state network course on the 40 x 900 hidden and 3 x 900 desired matrices.
 */
#include "experiments/esn_experiments.h"
#include "experiments/esn_lang_course.h"

void esn_lang_3() {
  run_esn_lang_course({"./lang/lang_desired_3.txt", "./lang/lang_hidden_3.txt", 3, 40, 900, 20, 0.97, 0.8, 1.0,
                       true, "./lang/out_3.txt", "./lang/des_3.txt", "./lang/res_3.txt", "./lang/wout_3.txt"});
}
