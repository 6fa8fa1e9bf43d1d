// Key "g" headless on the built-in world: all 36 layouts built, looked at
// twice each and coded into the 216 samples (the files are not written).
#include "experiments/scenes/scene_collection.h"
#include "robot/sim_robot.h"
#include "vision/display.h"
#include "world/builtin_backend.h"
#include "world/table_picture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {
void collect_samples_bench(benchmark::State& state) {
  display_windows_allow(false);
  const auto dir = std::filesystem::temp_directory_path() / "groundlab-scene-bench";
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  write_png(table_picture(), "table.png");
  builtin_backend backend;
  sim_robot robot(backend);
  robot.scene_reset();
  for (auto _ : state) {
    matrix_owner input, desired;
    // The line of every sample is printed as for the key, but not shown here.
    std::fflush(stdout);
    const int console = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    FILE* descriptions = std::tmpfile();
    const bool ok = descriptions && collect_samples(robot, input, desired, descriptions);
    if (descriptions) std::fclose(descriptions);
    std::fflush(stdout);
    dup2(console, 1);
    close(null);
    close(console);
    if (!ok) state.SkipWithError("the collection failed");
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}
BENCHMARK(collect_samples_bench)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
