// The arm's task driven by its own C++ loop, as bench/arm_env_speed.py
// drives it from Python through the module's environment: the nine
// commands of a replay, each a fresh scene and 100 greedy steps of one fixed
// actor output (all four values the benchmark's argument / 100) times
// action_scale, every step reading the observation after its move.
// "whole" counts the resets' time too, "steps" the steps' alone.
#include "rl/cacla_settings.h"
#include "task/arm_task.h"
#include "world/builtin_backend.h"

#include <benchmark/benchmark.h>

#include <gsl/gsl_vector.h>

namespace {

struct rig {
  cacla_settings settings;
  builtin_backend backend;
  sim_robot robot{backend};
  arm_task task{robot, settings.task_rules()};
};

template <bool with_resets>
void replay_episodes(benchmark::State& state) {
  rig r;
  vector_owner change = make_vector(4);
  gsl_vector_set_all(change.get(), static_cast<double>(state.range(0)) / 100.0);
  gsl_vector_scale(change.get(), r.settings.action_scale);
  std::int64_t steps = 0;
  for (auto _ : state) {
    for (int k = 0; k < replay_commands; ++k) {
      if (!with_resets) state.PauseTiming();
      r.task.reset(replay_command(k), arm_episode_kind::replay);
      benchmark::DoNotOptimize(r.task.observe());
      if (!with_resets) state.ResumeTiming();
      for (;;) {
        const arm_step_result s = r.task.step({change.get(), {}, true});
        ++steps;
        if (s.halted || s.terminated || s.truncated) break;
      }
    }
  }
  state.SetItemsProcessed(steps);
}

}  // namespace

BENCHMARK(replay_episodes<true>)->Name("whole")->Arg(0)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(replay_episodes<false>)->Name("steps")->Arg(0)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
