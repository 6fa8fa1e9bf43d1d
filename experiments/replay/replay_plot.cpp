/*
 * Turns the episodes' distances into a text table and a gnuplot script that carries this table
 * inline, then has gnuplot_picture draw it. Table and script walk the episodes in the same order,
 * which is what ties each curve to its column.
 */
#include "experiments/replay/replay_plot.h"

#include "process/gnuplot_picture.h"
#include "numerics/vector_helpers.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Output is cut at 1023 characters, so the table is joined to the script with + instead of passing
// through here.
std::string format(const char* pattern, auto... values) {
  char text[1024];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Point solid, touch dashed, push dotted; left, middle, right by colour. The
// table goes inline, as the data block $distance.
std::string distance_script(const std::vector<watched_episode>& episodes, const std::string& table) {
  std::string script =
      "set terminal pngcairo size 900,540 font \",10\"\n"
      "set title 'Hand to target distance in the replay'\n"
      "set xlabel 'step'\nset ylabel 'distance (m)'\nset key outside right\nset grid\n"
      "set yrange [0:*]\n";
  // The table must end with a newline, or the closing EOD would not stand on a line of its own.
  script += "$distance << EOD\n" + table + "EOD\n";
  script += "plot";
  for (std::size_t i = 0; i < episodes.size(); ++i) {
    const watched_episode& e = episodes[i];
    // Column 1 holds the step, so episode 0 is column 2. Action 0 at location 2 gets dash type 1
    // and colour 3.
    script += format("%s $distance using 1:%zu with lines lw 2 dt %d lc %d title '%s %s'", i ? "," : "", i + 2,
                     e.action + 1, e.location + 1, action_name(e.action), location_name(e.location));
  }
  return script + "\n";
}

std::string distance_table(const std::vector<watched_episode>& episodes) {
  std::size_t steps = 0;
  // The longest episode sets the row count; shorter ones are filled with NaN. With lengths 3 and
  // 2, row 3 holds NaN in the second episode's column, keeping the columns aligned.
  for (const watched_episode& e : episodes) steps = std::max(steps, e.distances.size());
  std::string table = "# step";
  for (const watched_episode& e : episodes) table += format(" %s-%s", action_name(e.action), location_name(e.location));
  table += "\n";
  for (std::size_t s = 0; s < steps; ++s) {
    table += format("%zu", s + 1);
    for (const watched_episode& e : episodes)
      table += s < e.distances.size() ? format(" %.5f", e.distances[s]) : std::string(" NaN");
    table += "\n";
  }
  return table;
}

}  // namespace

bool plot_distances(const std::vector<watched_episode>& episodes, const std::string& png_name, std::string& table,
                    std::string& png, std::string& error) {
  // The table is set before gnuplot runs, so it is filled even when the picture fails.
  table = distance_table(episodes);
  return gnuplot_picture(distance_script(episodes, table), png_name, png, error);
}
