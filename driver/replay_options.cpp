/*
 * Reads the replay program's argv into its own settings, workdir and learner, and rebuilds
 * --camera as a word for the experiment to read itself.
 */
#include "driver/replay_options.h"

#include "numerics/command_line.h"

#include <CLI/CLI.hpp>

#include <utility>

replay_options replay_options_read(int argc, char** argv) {
  replay_options o;
  CLI::App app;
  app.set_help_flag();
  app.add_flag("-h,--help", o.help);
  bool camera = false;
  app.add_flag("--camera", camera);
  // Each option takes exactly one value, and the last wins when it is repeated.
  for (auto [name, into] : {std::pair{"--workdir", &o.workdir}, {"--learner", &o.learner}})
    app.add_option(name, *into)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
  command_line_parse(app, {argv + 1, argv + argc});
  if (camera) o.args.push_back("--camera");
  return o;
}
