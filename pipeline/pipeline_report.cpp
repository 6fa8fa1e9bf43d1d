/*
 * Formats pipeline steps as Markdown table rows and writes them, with a heading and a list of
 * pictures, as the report. Rows arrive already formatted by pipeline_report_row, whose four cells
 * must stay in step with the table header written here. Output goes to an atomic_file, and its
 * commit at the end decides the result.
 */
#include "pipeline/pipeline_report.h"

#include "experiments/experiment_registry.h"
#include "numerics/atomic_file.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>
#include <cstdio>

using json = nlohmann::json;

std::string pipeline_report_row(const pipeline_step& step, char key, const std::string& figure, double wall) {
  char time_cell[32] = "";
  // A negative time, the default for a step that ran no experiment, leaves the cell empty; 12.34
  // shows as "12.3 s".
  if (wall >= 0) std::snprintf(time_cell, sizeof time_cell, "%.1f s", wall);
  // A key of 0 likewise gives an empty cell, while 'l' is shown in quotes.
  return "| " + step.row + " | " + (key ? std::string("\"") + key + "\"" : std::string()) + " | " + figure + " | " +
         time_cell + " |";
}

bool pipeline_report_write(const pipeline_settings& settings, double seconds, const std::vector<std::string>& rows,
                           const std::vector<json>& records) {
  atomic_file out(results_report_file);
  if (!out.stream()) return false;
  std::fprintf(out.stream(), "# groundlab demo results\n\n");
  std::fprintf(out.stream(),
               "Built-in world, seed %u (step k runs with seed %u + k + 2; each step's seed is in results.jsonl), "
               "%d training runs of key l.\n",
               settings.seed, settings.seed, settings.cacla_runs);
  std::fprintf(out.stream(), "Whole pipeline %.1f s.\n\n", seconds);
  std::fprintf(out.stream(), "| step | key | figure | wall time |\n|---|---|---|---|\n");
  for (const std::string& row : rows) std::fprintf(out.stream(), "%s\n", row.c_str());
  std::fprintf(out.stream(), "\nLogs of every step are in logs/, the learning curves in curves/.\n");
  // The pictures a step drew (the filmed replay), listed under the table.
  for (const json& r : records)
    if (r.is_object() && r.at("figures").contains("pictures")) {
      // Steps without an experiment have null records, which the object test passes over. An
      // experiment that records pictures must be found in the registry and have a program, because
      // its name is printed here.
      std::fprintf(out.stream(), "\nPictures of the arm in the nine replay episodes (%s):\n\n",
                   experiment_by_name(r.at("experiment").get<std::string>())->program);
      for (const json& picture : r.at("figures").at("pictures"))
        std::fprintf(out.stream(), "- %s\n", picture.get<std::string>().c_str());
    }
  return out.commit();
}
