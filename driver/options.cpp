#include "driver/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool parse_seed(const char* text, std::uint32_t& seed) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > 0xffffffffull) return false;
  seed = static_cast<std::uint32_t>(v);
  return true;
}
}  // namespace

bool parse_options(int argc, char** argv, program_options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = nullptr;
    auto take_value = [&](const char* name) -> bool {
      std::size_t len = std::strlen(name);
      if (std::strncmp(arg, name, len) == 0 && arg[len] == '=') {
        value = arg + len + 1;
        return true;
      }
      if (std::strcmp(arg, name) == 0) {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "groundlab: option %s needs a value\n", name);
          value = nullptr;
          return true;
        }
        value = argv[++i];
        return true;
      }
      return false;
    };
    if (std::strcmp(arg, "run") == 0) {
      options.run = true;
      options.run_arguments.assign(argv + i + 1, argv + argc);
      return true;
    }
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options.help = true;
    } else if (std::strcmp(arg, "--list") == 0) {
      options.list = true;
    } else if (std::strcmp(arg, "--no-windows") == 0) {
      options.no_windows = true;
    } else if (take_value("--seed")) {
      if (!value) return false;
      std::uint32_t seed;
      if (!parse_seed(value, seed)) {
        std::fprintf(stderr, "groundlab: --seed needs a whole number from 0 to 4294967295, not \"%s\"\n", value);
        return false;
      }
      options.seed = seed;
    } else if (take_value("--workdir")) {
      if (!value) return false;
      if (!*value) {
        std::fprintf(stderr, "groundlab: --workdir needs a directory\n");
        return false;
      }
      options.workdir = value;
    } else if (take_value("--world")) {
      if (!value) return false;
      if (std::strcmp(value, "builtin") != 0 && std::strcmp(value, "yarp") != 0) {
        std::fprintf(stderr, "groundlab: --world must be \"builtin\" or \"yarp\", not \"%s\"\n", value);
        return false;
      }
      options.world = value;
    } else if (take_value("--learner")) {
      if (!value) return false;
      if (!*value) {
        std::fprintf(stderr, "groundlab: --learner needs a settings file\n");
        return false;
      }
      options.learner = value;
    } else {
      std::fprintf(stderr, "groundlab: unknown option \"%s\" (see --help)\n", arg);
      return false;
    }
  }
  return true;
}

const char* options_help() {
  return "usage: groundlab [--seed N] [--workdir DIR] [--world builtin|yarp] [--no-windows]\n"
         "                 [--learner FILE]\n"
         "       groundlab [OPTIONS] run NAME...    (or run --pipeline, run --help)\n"
         "       groundlab --list\n"
         "       groundlab sweep FILE [OPTIONS]    (a study of seeds x variants; sweep --help)\n"
         "\n"
         "Reads single-key commands from standard input and runs one experiment per key;\n"
         "\"q\" (or the end of input) ends the program. \"run\" runs the named experiments\n"
         "instead, or the whole pipeline; \"sweep\" runs a study of many pipelines.\n"
         "Every run appends its record to results.jsonl.\n"
         "\n"
         "  --seed N        seed the random source with N instead of the clock\n"
         "  --workdir DIR   run in DIR (the directory holding the data sets)\n"
         "  --world NAME    the robot backend: builtin (the built-in simulated world,\n"
         "                  the default) or yarp (the real simulator over YARP)\n"
         "  --no-windows    run the camera pipeline without display windows\n"
         "  --learner FILE  learner settings (a JSON object) over those stored with the\n"
         "                  weights in ./cacla/, for keys l, m and h and every learner\n"
         "                  step of run --pipeline (see the README, Learner settings)\n"
         "  --list          list every experiment: key, name, files read and written\n"
         "  --help          show this text\n";
}
