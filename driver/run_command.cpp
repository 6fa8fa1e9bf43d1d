#include "driver/run_command.h"

#include "driver/pipeline.h"
#include "experiments/experiment_registry.h"
#include "experiments/run_record.h"

#include <cstdio>

namespace {
void run_help() {
  std::printf(
      "usage: groundlab [OPTIONS] run NAME...\n"
      "       groundlab [OPTIONS] run --pipeline [--cacla-runs N] [--scene CODE] [--query WORD]\n"
      "\n"
      "Runs the named experiments in order, each as its key does (typed-scene and\n"
      "typed-query read their word from standard input). --pipeline runs every step\n"
      "of the research pipeline in the working directory, each in its own process\n"
      "with its own seed, stops at the first that fails and writes results.md from\n"
      "the records in results.jsonl. A run that fails ends the command with\n"
      "status 1.\n"
      "\n"
      "experiments:\n");
  for (const experiment& e : experiments())
    if (e.key) std::printf("  %-22s (key %c) %s\n", e.name, e.key, e.summary);
  std::printf("Preparation steps run with groundlab-prepare.\n");
}
}  // namespace

int run_command(const std::vector<std::string>& args, std::uint32_t seed) {
  if (args.empty()) {
    std::fprintf(stderr, "groundlab: run needs experiment names or --pipeline (see run --help)\n");
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    run_help();
    return 0;
  }
  if (args[0] == "--pipeline") return pipeline_run(std::vector<std::string>(args.begin() + 1, args.end()), seed);
  std::vector<const experiment*> chosen;
  for (const std::string& name : args) {
    const experiment* e = experiment_by_name(name);
    if (!e) {
      std::fprintf(stderr, "groundlab: no experiment is called \"%s\" (see groundlab --list)\n", name.c_str());
      return 2;
    }
    if (e->program) {
      std::fprintf(stderr, "groundlab: \"%s\" is run by its own program: %s\n", name.c_str(), e->program);
      return 2;
    }
    if (!e->key) {
      std::fprintf(stderr, "groundlab: \"%s\" is a preparation step; run it with groundlab-prepare %s\n",
                   name.c_str(), name.c_str());
      return 2;
    }
    chosen.push_back(e);
  }
  // Like the pipeline, the first run that fails ends the command: the next
  // would read what it did not write.
  for (const experiment* e : chosen) {
    const int status = run_recorded(*e, {});
    std::fflush(stdout);
    if (status != 0) return 1;
  }
  return 0;
}
