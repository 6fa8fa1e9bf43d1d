#include "driver/replay_options.h"

#include "experiments/replay/replay_program.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <utility>

bool parse_replay_options(int argc, char** argv, std::string& workdir, std::string& learner,
                          experiment_arguments& args, bool& help) {
  CLI::App app("groundlab-replay");
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  bool camera = false;
  app.add_flag("--camera", camera);
  for (auto [name, into] : {std::pair{"--workdir", &workdir}, {"--learner", &learner}})
    app.add_option(name, *into)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
  std::string bad;
  try {
    app.parse(argc, argv);
    if (!app.remaining().empty()) bad = app.remaining()[0];
  } catch (const CLI::ParseError&) {
    // An option without its value: the option itself is what is wrong.
    bad = argv[argc - 1];
  }
  if (!bad.empty()) {
    std::fprintf(stderr, "groundlab-replay: unknown argument \"%s\"\n%s", bad.c_str(), replay_program_usage);
    return false;
  }
  if (camera) args.push_back("--camera");
  return true;
}
