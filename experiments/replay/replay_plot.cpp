#include "experiments/replay/replay_plot.h"

#include "numerics/atomic_file.h"
#include "process/gnuplot_child.h"
#include "numerics/vector_helpers.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string format(const char* pattern, auto... values) {
  char text[1024];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Point solid, touch dashed, push dotted; left, middle, right by colour.
std::string distance_script(const std::vector<watched_episode>& episodes, const std::string& data_path,
                            const std::string& png_path) {
  std::string script = format(
      "set terminal pngcairo size 900,540 font \",10\"\n"
      "set output '%s'\n"
      "set title 'Hand to target distance in the replay'\n"
      "set xlabel 'step'\nset ylabel 'distance (m)'\nset key outside right\nset grid\n"
      "set yrange [0:*]\n",
      png_path.c_str());
  script += "plot";
  for (std::size_t i = 0; i < episodes.size(); ++i) {
    const watched_episode& e = episodes[i];
    script += format("%s '%s' using 1:%zu with lines lw 2 dt %d lc %d title '%s %s'", i ? "," : "", data_path.c_str(),
                     i + 2, e.action + 1, e.location + 1, action_name(e.action), location_name(e.location));
  }
  return script + "\n";
}

}  // namespace

bool plot_distances(const std::vector<watched_episode>& episodes, const std::string& data_path,
                    const std::string& png_path) {
  std::size_t steps = 0;
  for (const watched_episode& e : episodes) steps = std::max(steps, e.distances.size());
  {
    atomic_file data(data_path);
    if (!data.stream()) return false;
    std::fprintf(data.stream(), "# step");
    for (const watched_episode& e : episodes)
      std::fprintf(data.stream(), " %s-%s", action_name(e.action), location_name(e.location));
    std::fprintf(data.stream(), "\n");
    for (std::size_t s = 0; s < steps; ++s) {
      std::fprintf(data.stream(), "%zu", s + 1);
      for (const watched_episode& e : episodes) {
        if (s < e.distances.size()) std::fprintf(data.stream(), " %.5f", e.distances[s]);
        else std::fprintf(data.stream(), " NaN");
      }
      std::fprintf(data.stream(), "\n");
    }
    if (!data.commit()) return false;
  }

  const std::string script = distance_script(episodes, data_path, png_path);
  child_process gnuplot(gnuplot_child(script));
  if (!gnuplot.started()) {
    std::printf("%s: cannot start gnuplot\n", png_path.c_str());
    return false;
  }
  const child_status status = gnuplot.wait_or_kill(gnuplot_time_limit);
  if (!status.success()) {
    std::printf("%s: gnuplot could not draw it (%s)\n", png_path.c_str(), status.description().c_str());
    return false;
  }
  return true;
}
