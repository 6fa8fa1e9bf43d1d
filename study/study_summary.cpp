#include "study/study_summary.h"

#include "study/study_dir.h"
#include "study/study_pictures.h"
#include "study/study_statistics.h"
#include "study/task_results.h"
#include "numerics/atomic_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

struct variant_results {
  const study_variant* variant = nullptr;
  std::vector<std::uint32_t> seeds, failed;
  std::vector<task_results> tasks;  // of the finished seeds, in order
};

json interval_json(const spread& s) { return json::array({s.lo, s.hi}); }

json figure_json(const spread& s) {
  json j;
  j["n"] = s.n;
  j["mean"] = s.mean;
  j["sd"] = std::isnan(s.sd) ? json(nullptr) : json(s.sd);
  j["ci95"] = interval_json(s);
  return j;
}

// The values of block b, action a over the finished seeds that have it.
std::vector<double> block_values(const variant_results& v, std::size_t b, int a) {
  std::vector<double> values;
  for (const task_results& t : v.tasks)
    if (b < t.blocks.size() && !std::isnan(t.blocks[b][a])) values.push_back(t.blocks[b][a]);
  return values;
}

std::size_t block_count(const variant_results& v) {
  std::size_t n = 0;
  for (const task_results& t : v.tasks) n = std::max(n, t.blocks.size());
  return n;
}

// The seed whose last block, averaged over the actions, is the median of
// the variant's (the lower of the two middle ones for an even count); the
// first finished seed when there are no blocks.
std::size_t median_task(const variant_results& v) {
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t i = 0; i < v.tasks.size(); ++i) {
    const auto& blocks = v.tasks[i].blocks;
    double sum = 0;
    int n = 0;
    if (!blocks.empty())
      for (double x : blocks.back())
        if (!std::isnan(x)) sum += x, ++n;
    order.push_back({n ? sum / n : 0.0, i});
  }
  std::sort(order.begin(), order.end());
  return order[(order.size() - 1) / 2].second;
}

std::string fixed(double x, int decimals = 3) {
  if (std::isnan(x)) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  return text;
}

std::string general(double x) {
  if (std::isnan(x)) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

std::string with_interval(const spread& s, int decimals = 3) {
  return fixed(s.mean, decimals) + " [" + fixed(s.lo, decimals) + ", " + fixed(s.hi, decimals) + "]";
}

}  // namespace

int study_summarize(const std::string& dir) {
  study s;
  std::string error;
  if (!study_dir_read(dir, s, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return 1;
  }
  std::vector<variant_results> variants(s.variants.size());
  for (std::size_t i = 0; i < s.variants.size(); ++i) variants[i].variant = &s.variants[i];
  for (const study_task& task : study_tasks(s)) {
    variant_results& v = variants[task.index / s.seeds.size()];
    const task_paths paths = study_task_paths(dir, task);
    if (!fs::exists(paths.done)) {
      v.failed.push_back(task.seed);
      continue;
    }
    task_results results;
    if (!task_results_read((fs::path(paths.workspace) / "results.jsonl").string(), results, error)) {
      std::fprintf(stderr, "groundlab: %s\n", error.c_str());
      return 1;
    }
    v.seeds.push_back(task.seed);
    v.tasks.push_back(std::move(results));
  }

  json summary;
  summary["study"] = s.name;
  summary["variants"] = json::array();
  std::string tables;  // the per-variant part of summary.md
  std::vector<variant_curve> curves;
  std::size_t finished = 0, total = 0;
  for (const variant_results& v : variants) {
    finished += v.seeds.size();
    total += v.seeds.size() + v.failed.size();
    json entry;
    entry["name"] = v.variant->name;
    entry["learner"] = !v.tasks.empty() && !v.tasks[0].learner.is_null() ? json(v.tasks[0].learner)
                                                                           : json(v.variant->learner);
    entry["seeds"] = v.seeds;
    entry["failed"] = v.failed;
    tables += "\n## " + v.variant->name + "\n\nSettings: `" + v.variant->overrides.dump() + "`" +
              (v.variant->overrides.empty() ? " (the written design)" : "") + "; seeds finished: " +
              std::to_string(v.seeds.size()) + " of " + std::to_string(v.seeds.size() + v.failed.size());
    if (!v.failed.empty()) {
      tables += " (not finished:";
      for (std::uint32_t seed : v.failed) {
        tables += ' ';
        tables += std::to_string(seed);
      }
      tables += ")";
    }
    tables += ".\n";

    // Figures, in the order of the first finished seed's records.
    std::vector<std::string> names;
    std::map<std::string, std::vector<double>> values;
    for (const task_results& t : v.tasks)
      for (const auto& [name, value] : t.figures) {
        auto [it, added] = values.try_emplace(name);
        if (added) names.push_back(name);
        it->second.push_back(value);
      }
    json figures = json::object();
    std::string figure_rows;
    for (const std::string& name : names) {
      const spread f = spread_of(values[name]);
      figures[name] = figure_json(f);
      figure_rows += "| " + name + " | " + std::to_string(f.n) + " | " + general(f.mean) + " | " + general(f.sd) +
                     " | " + general(f.lo) + " .. " + general(f.hi) + " |\n";
    }
    entry["figures"] = figures;

    json learning = json::array();
    variant_curve curve{v.variant->name, {}};
    std::string learning_rows;
    for (std::size_t b = 0; b < block_count(v); ++b) {
      json block;
      block["block"] = b + 1;
      curve_point point;
      point.block = static_cast<int>(b + 1);
      learning_rows += "| " + std::to_string(b + 1);
      for (int a = 0; a < 3; ++a) {
        const std::vector<double> x = block_values(v, b, a);
        json cell;
        if (x.empty()) {
          cell["mean"] = nullptr;
          cell["ci95"] = nullptr;
          point.mean[a] = point.lo[a] = point.hi[a] = std::nan("");
          learning_rows += " | -";
        } else {
          const spread f = spread_of(x);
          cell["mean"] = f.mean;
          cell["ci95"] = interval_json(f);
          point.mean[a] = f.mean;
          point.lo[a] = f.lo;
          point.hi[a] = f.hi;
          learning_rows += " | " + with_interval(f);
        }
        block[action_names_of_blocks[a]] = cell;
      }
      learning_rows += " |\n";
      learning.push_back(block);
      curve.points.push_back(point);
    }
    entry["learning"] = learning;
    curves.push_back(curve);

    if (!v.tasks.empty()) {
      const std::size_t median = median_task(v);
      const std::string base = v.variant->name + "/seed-" + std::to_string(v.seeds[median]) + "/";
      entry["median_seed"] = v.seeds[median];
      json films = json::array();
      for (const std::string& p : v.tasks[median].pictures) films.push_back(base + p);
      entry["filmstrips"] = films;
      if (!films.empty()) {
        tables += "\nReplay filmstrips of the median seed (" + std::to_string(v.seeds[median]) + "):";
        for (const auto& film : films) {
          const std::string path = film.get<std::string>();
          tables += " [" + fs::path(path).stem().string() + "](" + path + ")";
        }
        tables += "\n";
      }
    }
    if (!learning_rows.empty())
      tables += "\nMean reward per learning step per block of " + std::to_string(learning_block_episodes) +
                " training episodes, mean over seeds [95 % interval]:\n\n| block | point | touch | push |\n"
                "|---|---|---|---|\n" +
                learning_rows;
    if (!figure_rows.empty())
      tables += "\nEvery figure of the pipeline's records over the seeds:\n\n"
                "| figure | n | mean | sd | 95 % interval |\n|---|---|---|---|---|\n" +
                figure_rows;
    summary["variants"].push_back(entry);
  }

  // Each variant against the first on the last block both have.
  json comparisons = json::array();
  std::string comparison_rows;
  const variant_results& first = variants[0];
  for (std::size_t i = 1; i < variants.size(); ++i) {
    const variant_results& v = variants[i];
    const std::size_t blocks = std::min(block_count(v), block_count(first));
    if (blocks == 0) continue;
    json c;
    c["variant"] = v.variant->name;
    c["against"] = first.variant->name;
    c["block"] = blocks;
    comparison_rows += "| " + v.variant->name + " | " + std::to_string(blocks);
    for (int a = 0; a < 3; ++a) {
      const std::vector<double> x = block_values(v, blocks - 1, a), y = block_values(first, blocks - 1, a);
      json cell;
      if (x.empty() || y.empty()) {
        cell = nullptr;
        comparison_rows += " | - | -";
      } else {
        const spread d = difference_of_means(x, y);
        const double p = probability_greater(x, y);
        cell["difference"] = d.mean;
        cell["ci95"] = interval_json(d);
        cell["probability_of_improvement"] = p;
        comparison_rows += " | " + with_interval(d) + " | " + fixed(p, 2);
      }
      c[action_names_of_blocks[a]] = cell;
    }
    comparison_rows += " |\n";
    comparisons.push_back(c);
  }
  summary["comparisons"] = comparisons;

  // Curves only where some variant has learning blocks.
  bool any_blocks = false;
  for (const variant_curve& c : curves) any_blocks = any_blocks || !c.points.empty();
  std::vector<std::string> pictures;
  const bool drawn = !any_blocks || study_pictures_draw(dir, curves, pictures, error);
  if (!drawn) std::fprintf(stderr, "groundlab: %s\n", error.c_str());

  std::string md = "# Study " + s.name + "\n\n" + std::to_string(s.variants.size()) + " variants x " +
                   std::to_string(s.seeds.size()) + " seeds";
  std::string options;
  for (const std::string& a : s.pipeline_args) options += " " + a;
  md += ", each task `groundlab --seed S run --pipeline" + options + "`; " + std::to_string(finished) + " of " +
        std::to_string(total) + " tasks finished.\n\n";
  md += "Means over seeds with 95 % percentile-bootstrap intervals (" + std::to_string(bootstrap_resamples) +
        " resamples, std::mt19937_64 seeded with " + std::to_string(bootstrap_seed) + ").\n";
  // The last block of every variant side by side.
  std::string last_rows;
  for (const variant_results& v : variants) {
    const std::size_t blocks = block_count(v);
    if (blocks == 0) continue;
    last_rows += "| " + v.variant->name + " | " + std::to_string(blocks);
    for (int a = 0; a < 3; ++a) {
      const std::vector<double> x = block_values(v, blocks - 1, a);
      last_rows += " | " + (x.empty() ? std::string("-") : with_interval(spread_of(x)));
    }
    last_rows += " | " + std::to_string(v.seeds.size()) + " |\n";
  }
  if (!last_rows.empty())
    md += "\n## Last block\n\nMean reward per learning step of each action in the last block of " +
          std::to_string(learning_block_episodes) +
          " training episodes:\n\n| variant | block | point | touch | push | seeds |\n|---|---|---|---|---|---|\n" +
          last_rows;
  else
    md += "\nThe training records carry no step counts per episode, so there are no learning blocks.\n";
  if (!comparison_rows.empty())
    md += "\n## Against " + first.variant->name +
          "\n\nDifference of the mean per-step reward on the last block (variant minus " + first.variant->name +
          ", bootstrap interval of the difference of means) and the probability of improvement (share of seed "
          "pairs in which the variant is better, ties counting half):\n\n"
          "| variant | block | point | P(better) | touch | P(better) | push | P(better) |\n"
          "|---|---|---|---|---|---|---|---|\n" +
          comparison_rows;
  if (!pictures.empty()) {
    md += "\n## Learning curves\n\n";
    for (const std::string& p : pictures) md += "![" + fs::path(p).stem().string() + "](" + p + ")\n";
  }
  md += tables;

  // The two files are replaced as a set: when one cannot be written, neither is.
  atomic_file json_file((fs::path(dir) / "summary.json").string()), md_file((fs::path(dir) / "summary.md").string());
  if (!json_file.stream() || !md_file.stream()) return 1;
  std::fputs((summary.dump(2) + "\n").c_str(), json_file.stream());
  std::fputs(md.c_str(), md_file.stream());
  if (!json_file.finish() || !md_file.finish() || !json_file.publish() || !md_file.publish()) {
    std::fprintf(stderr, "groundlab: %s: the summary cannot be written\n", dir.c_str());
    return 1;
  }
  return drawn ? 0 : 1;
}
