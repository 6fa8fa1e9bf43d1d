#include "driver/menu.h"

#include "experiments/experiment_registry.h"
#include "experiments/records/run_record.h"

#include <cstdio>

int menu_loop(const run_context& context) {
  for (;;) {
    const int c = std::getchar();
    if (c == EOF) return 0;  // an ended input ends the program like "q"
    const char key = static_cast<char>(c & 0xff);
    if (key == 'q') return 0;
    // Every other character that is no experiment's key is ignored.
    if (const experiment* e = experiment_by_key(key)) run_recorded(context, *e, {});
    std::fflush(stdout);
  }
}
