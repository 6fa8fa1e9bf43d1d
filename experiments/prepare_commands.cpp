/*
 * A single table ties each step's name to its one-line summary, its help text and the function
 * that runs it. A new step needs an entry here to be part of the list that callers get.
 */
#include "experiments/prepare_commands.h"

const std::vector<prepare_command>& prepare_commands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The functions differ in what they take: some want only the arguments, others also the
  // record or the random source.
  static const std::vector<prepare_command> commands = {
      {"workspace", "creates a working directory with every data directory and table.png",
       prepare_workspace_help, prepare_workspace},
      {"scene-classifier", "trains the scene classifier in save/ on input.txt and desired.txt",
       prepare_scene_classifier_help, prepare_scene_classifier},
      {"experimental", "derives ./experimental/input.txt and desired.txt from the scene data set",
       prepare_experimental_help, prepare_experimental},
      {"lang-hidden", "derives ./lang/hidden_1.txt and desired_1.txt from the scene representations",
       prepare_lang_hidden_help, prepare_lang_hidden},
      {"action-sequences", "copies the recorded action data set to ./lang/ for keys 3 and 5",
       prepare_action_sequences_help, prepare_action_sequences},
      {"critic-data", "turns the first 5905 CACLA steps into ./critic/5905/",
       prepare_critic_data_help, prepare_critic_data},
      {"esn-weights", "trains the echo state network that key 5 loads from ./esn/",
       prepare_esn_weights_help, prepare_esn_weights},
      {"success-rate", "scores an output matrix after winner-take-all against its teacher",
       prepare_success_rate_help, prepare_success_rate},
  };
  return commands;
}
