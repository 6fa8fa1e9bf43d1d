#include "driver/run_command.h"

#include "experiments/experiment_registry.h"
#include "experiments/records/run_record.h"
#include "pipeline/pipeline_run.h"

#include <cstdio>

int run_command(const run_context& context, const run_request& r, std::uint32_t seed, const advisory_lock& lock) {
  if (r.pipeline) {
    pipeline_settings settings = r.settings;
    settings.seed = seed;
    settings.learner = context.learner.path;
    return pipeline_run(settings, lock);
  }
  // Like the pipeline, the first run that fails ends the command: the next
  // would read what it did not write.
  for (const experiment* e : r.chosen) {
    const int status = run_recorded(context, *e, {});
    std::fflush(stdout);
    if (status != 0) return 1;
  }
  return 0;
}
