#include "driver/run_command.h"

#include "driver/help_texts.h"
#include "experiments/experiment_registry.h"
#include "experiments/records/run_record.h"
#include "pipeline/pipeline_options.h"
#include "pipeline/pipeline_run.h"

#include <cstdio>

namespace {
int run_pipeline(const run_context& context, const run_request& r, std::uint32_t seed, const advisory_lock& lock) {
  if (!r.stray.empty()) {
    std::fprintf(stderr, "groundlab: run --pipeline has no option \"%s\" (see run --help)\n", r.stray.c_str());
    return 2;
  }
  pipeline_settings settings;
  settings.seed = seed;
  settings.learner = context.learner.path;
  std::string why;
  if (!pipeline_options_parse(r.pipeline_args, settings, why)) {
    std::fprintf(stderr, "groundlab: %s\n", why.c_str());
    return 2;
  }
  return pipeline_run(settings, lock);
}

// The experiments named, or nothing after one line naming the first that
// no key runs.
bool chosen_experiments(const run_request& r, std::vector<const experiment*>& chosen) {
  std::vector<std::string> names = r.names;
  if (!r.stray.empty()) names.insert(names.begin(), r.stray);
  for (const std::string& name : names) {
    const experiment* e = experiment_by_name(name);
    if (!e) {
      std::fprintf(stderr, "groundlab: no experiment is called \"%s\" (see groundlab --list)\n", name.c_str());
      return false;
    }
    if (e->program) {
      std::fprintf(stderr, "groundlab: \"%s\" is run by its own program: %s\n", name.c_str(), e->program);
      return false;
    }
    if (!e->key) {
      std::fprintf(stderr, "groundlab: \"%s\" is a preparation step; run it with groundlab-prepare %s\n",
                   name.c_str(), name.c_str());
      return false;
    }
    chosen.push_back(e);
  }
  return true;
}
}  // namespace

int run_command(const run_context& context, const run_request& r, std::uint32_t seed, const advisory_lock& lock) {
  if (r.help) {
    run_help();
    return 0;
  }
  if (r.pipeline) return run_pipeline(context, r, seed, lock);
  if (r.names.empty() && r.stray.empty()) {
    std::fprintf(stderr, "groundlab: run needs experiment names or --pipeline (see run --help)\n");
    return 2;
  }
  std::vector<const experiment*> chosen;
  if (!chosen_experiments(r, chosen)) return 2;
  // Like the pipeline, the first run that fails ends the command: the next
  // would read what it did not write.
  for (const experiment* e : chosen) {
    const int status = run_recorded(context, *e, {});
    std::fflush(stdout);
    if (status != 0) return 1;
  }
  return 0;
}
