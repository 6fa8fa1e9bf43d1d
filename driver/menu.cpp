#include "driver/menu.h"

#include "driver/cacla_setup.h"
#include "experiments/esn_experiments.h"
#include "experiments/perceptron_experiments.h"
#include "experiments/scene_experiments.h"
#include "rl/cacla_runs.h"

#include <cstdio>

int menu_loop() {
  for (;;) {
    const int c = std::getchar();
    if (c == EOF) return 0;  // an ended input ends the program like "q"
    switch (static_cast<char>(c & 0xff)) {
      case 'q': return 0;
      case '1': esn_lang_1(); break;
      case '3': esn_lang_3(); break;
      case '5': esn_lang_randstart(); break;
      case '7': mlp_experimental(); break;
      case '9': esn_lingv(); break;
      case 'a': train_actor_offline(); break;
      case 'c': scene_with_mlp(); break;
      case 'g': collect_scene_data(); break;
      case 'h': cacla_run(cacla_lang); break;
      case 'l': cacla_run(cacla_train); break;
      case 'm': cacla_run(cacla_test); break;
      case 'o': scene_interactive(); break;
      case 'p': train_critic_offline(); break;
      case 'r': mlp_reset(); break;
      case 't': mlp_m1(); break;
      case 'w': mlp_lang(); break;
      default: break;  // every other character is ignored
    }
    std::fflush(stdout);
  }
}
