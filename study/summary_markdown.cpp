/*
 * Lays the summary out as a Markdown page and turns its learning blocks into curves for the
 * pictures. The page starts with sections that set the variants side by side and ends with one
 * section per variant. Most helpers collect their table rows first and return an empty string when
 * there are none, so a heading does not stand over an empty table. Missing values become dashes on
 * the page and NaN in the curves. The curves are made first, because drawing them gives the
 * picture paths that the page links to.
 */
#include "study/summary_writers.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

std::string fixed(double x, int decimals = 3) {
  if (std::isnan(x)) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  return text;
}

// Six significant digits, for figures whose sizes differ widely: 1234567 becomes 1.23457e+06,
// while 0.00012 stays as it is.
std::string general(double x) {
  if (std::isnan(x)) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

// Gives, for example, 0.512 [0.498, 0.527].
std::string with_interval(const spread& s, int decimals = 3) {
  return fixed(s.mean, decimals) + " [" + fixed(s.lo, decimals) + ", " + fixed(s.hi, decimals) + "]";
}

std::string heading(const study_summary& summary) {
  const study& s = *summary.of;
  std::string options;
  // The blank goes before each argument, so that without arguments the command ends right after
  // --pipeline.
  for (const std::string& a : s.pipeline_args) options += " " + a;
  return "# Study " + s.name + "\n\n" + std::to_string(s.variants.size()) + " variants x " +
         std::to_string(s.seeds.size()) + " seeds, each task `groundlab --seed S run --pipeline" + options + "`; " +
         std::to_string(summary.finished) + " of " + std::to_string(summary.total) + " tasks finished.\n\n" +
         "Means over seeds with 95 % percentile-bootstrap intervals (" + std::to_string(bootstrap_resamples) +
         " resamples, std::mt19937_64 seeded with " + std::to_string(bootstrap_seed) + ").\n";
}

// The last block of every variant side by side.
std::string last_blocks(const study_summary& summary) {
  std::string rows;
  for (const variant_summary& v : summary.variants) {
    // Variants may have different numbers of blocks, so the row shows each one's own last block
    // with its number; the comparison table uses the last shared block instead.
    if (v.learning.empty()) continue;
    rows += "| " + v.variant->name + " | " + std::to_string(v.learning.size());
    for (const std::optional<spread>& f : v.learning.back().actions)
      rows += " | " + (f ? with_interval(*f) : std::string("-"));
    // Counts the finished seeds, which can be more than the seeds behind a single cell.
    rows += " | " + std::to_string(v.seeds.size()) + " |\n";
  }
  // Two reasons can leave the table empty, and the reader is told which: no finished seed in any
  // variant, or finished seeds without blocks.
  if (rows.empty()) {
    bool any_finished = false;
    for (const variant_summary& v : summary.variants) any_finished = any_finished || !v.seeds.empty();
    if (!any_finished) return "\nNo task of the study has finished yet, so there is nothing to sum up.\n";
    return "\nThe training records carry no step counts per episode, so there are no learning blocks.\n";
  }
  return "\n## Last block\n\nMean reward per learning step of each action in the last block of " +
         std::to_string(learning_block_episodes) +
         " training episodes:\n\n| variant | block | point | touch | push | seeds |\n|---|---|---|---|---|---|\n" + rows;
}

// A positive difference means that the variant did better than the first one. A study with one
// variant has no comparisons and so no section.
std::string comparisons(const study_summary& summary) {
  std::string rows;
  for (const comparison& c : summary.comparisons) {
    rows += "| " + c.variant->name + " | " + std::to_string(c.block);
    for (const std::optional<comparison::cell>& cell : c.actions)
      rows += cell ? " | " + with_interval(cell->difference) + " | " + fixed(cell->probability_of_improvement, 2)
                   : std::string(" | - | -");
    rows += " |\n";
  }
  if (rows.empty()) return "";
  // Reading element 0 holds here, since a row exists only if a second variant was compared with
  // the first.
  const std::string& first = summary.variants[0].variant->name;
  return "\n## Against " + first + "\n\nDifference of the mean per-step reward on the last block (variant minus " +
         first +
         ", bootstrap interval of the difference of means) and the probability of improvement (share of seed "
         "pairs in which the variant is better, ties counting half):\n\n"
         "| variant | block | point | P(better) | touch | P(better) | push | P(better) |\n"
         "|---|---|---|---|---|---|---|---|\n" +
         rows;
}

// Every variant against the yardstick of its own settings (see the
// experiment arm-oracle): the greedy replay of key m against a perfect
// actor's greedy episode, the last training block against its exploring
// episodes.
std::string yardstick_section(const study_summary& summary) {
  // Two tables grow in the same pass, so they list the same variants and actions in the same
  // order.
  std::string rows, locations;
  for (const variant_summary& v : summary.variants)
    for (int a = 0; a < 3; ++a) {
      const auto& g = v.greedy[a];
      const auto& t = v.training[a];
      // One of the two measures is enough for a row; the other then fills its three columns with
      // dashes, which keeps the row at eight columns.
      if (!g && !t) continue;
      rows += "| " + v.variant->name + " | " + arm_action_names[a];
      for (const auto& cell : {g, t})
        rows += cell ? " | " + with_interval(cell->value) + " | " + fixed(cell->yardstick.mean) + " | " +
                           with_interval(cell->gap)
                     : std::string(" | - | - | -");
      rows += " |\n";
      locations += "| " + v.variant->name + " | " + arm_action_names[a];
      for (const std::optional<spread>& gap : v.greedy_gap_at[a])
        locations += " | " + (gap ? with_interval(*gap) : std::string("-"));
      // The count of light touches concerns touch (action 1) alone. Rows of the other actions, and
      // touch without filmed replays, leave the cell blank.
      locations += a == 1 && v.touch_replays ? " | " + std::to_string(v.light_touches) + " of " +
                                                   std::to_string(v.touch_replays) + " |\n"
                                             : " | |\n";
    }
  if (rows.empty()) return "";
  return "\n## Against the yardstick\n\n"
         "Reward per step of key m's greedy replay (mean of the three locations) beside a perfect actor's greedy "
         "episode, and of the last training block beside the perfect actor's exploring training episodes, each "
         "under the variant's own settings (the record of arm-oracle); the gap is the variant minus the yardstick, "
         "seed by seed:\n\n"
         "| variant | action | replay | yardstick | gap | last block | yardstick | gap |\n"
         "|---|---|---|---|---|---|---|---|\n" +
         rows +
         "\nThe replay's gap per location, and the filmed touch replays in which the index fingertip's skin "
         "touched and nothing moved:\n\n| variant | action | left | middle | right | light touches |\n|---|---|---|---|---|---|\n" +
         locations;
}

std::string pictures_section(const std::vector<std::string>& pictures) {
  if (pictures.empty()) return "";
  std::string md = "\n## Learning curves\n\n";
  // The paths are relative to the study's directory, where summary.md lies too, so the links work
  // unchanged. The file name without its extension serves as the alternative text:
  // pictures/learning-point.png gives learning-point.
  for (const std::string& p : pictures) md += "![" + fs::path(p).stem().string() + "](" + p + ")\n";
  return md;
}

std::string settings_line(const variant_summary& v) {
  const nlohmann::json& overrides = v.variant->overrides;
  // Overrides are printed as compact JSON, and an empty set is marked as the written design. Three
  // finished and two failed seeds read "3 of 5", with the two listed behind.
  std::string line = "\n## " + v.variant->name + "\n\nSettings: `" + overrides.dump() + "`" +
                     (overrides.empty() ? " (the written design)" : "") + "; seeds finished: " +
                     std::to_string(v.seeds.size()) + " of " + std::to_string(v.seeds.size() + v.failed.size());
  if (!v.failed.empty()) {
    line += " (not finished:";
    for (std::uint32_t seed : v.failed) line += " " + std::to_string(seed);
    line += ")";
  }
  line += ".\n";
  // Filmstrips are filled together with median_seed in summary_of, so past this line the optional
  // holds a value and may be dereferenced.
  if (v.filmstrips.empty()) return line;
  line += "\nReplay filmstrips of the median seed (" + std::to_string(*v.median_seed) + "):";
  for (const std::string& path : v.filmstrips) line += " [" + fs::path(path).stem().string() + "](" + path + ")";
  return line + "\n";
}

// Shows the whole course of the training, one row per block, where last_blocks shows its end only.
std::string learning_table(const variant_summary& v) {
  if (v.learning.empty()) return "";
  std::string rows;
  for (const learning_block& b : v.learning) {
    rows += "| " + std::to_string(b.block);
    for (const std::optional<spread>& f : b.actions) rows += f ? " | " + with_interval(*f) : std::string(" | -");
    rows += " |\n";
  }
  return "\nMean reward per learning step per block of " + std::to_string(learning_block_episodes) +
         " training episodes, mean over seeds [95 % interval]:\n\n| block | point | touch | push |\n"
         "|---|---|---|---|\n" +
         rows;
}

// n stands in each row because a figure missing from some seeds' records rests on fewer of them.
// With n = 1 the deviation is a dash and both interval ends equal the mean.
std::string figure_table(const variant_summary& v) {
  if (v.figures.empty()) return "";
  std::string rows;
  for (const auto& [name, f] : v.figures)
    rows += "| " + name + " | " + std::to_string(f.n) + " | " + general(f.mean) + " | " + general(f.sd) + " | " +
            general(f.lo) + " .. " + general(f.hi) + " |\n";
  return "\nEvery figure of the pipeline's records over the seeds:\n\n"
         "| figure | n | mean | sd | 95 % interval |\n|---|---|---|---|---|\n" +
         rows;
}
}  // namespace

// Sections without content come back as empty strings, so they can be joined here without checks.
std::string summary_markdown_text(const study_summary& summary, const std::vector<std::string>& pictures) {
  std::string md = heading(summary) + last_blocks(summary) + comparisons(summary) + yardstick_section(summary) +
                   pictures_section(pictures);
  for (const variant_summary& v : summary.variants) md += settings_line(v) + learning_table(v) + figure_table(v);
  return md;
}

// Gives a curve for every variant, even one without blocks: the data files are numbered by
// variant, and leaving one out would shift the numbers behind it. When no variant has blocks the
// result is empty, and study_summarize then draws no pictures.
std::vector<variant_curve> summary_curves(const study_summary& summary) {
  std::vector<variant_curve> curves;
  bool any_blocks = false;
  for (const variant_summary& v : summary.variants) {
    variant_curve curve{v.variant->name, {}};
    // The dashed line is the exploring yardstick from training, averaged over the seeds that also
    // have a last block value for the action.
    for (int a = 0; a < 3; ++a) curve.yardstick[a] = v.training[a] ? v.training[a]->yardstick.mean : std::nan("");
    for (const learning_block& b : v.learning) {
      curve_point point;
      point.block = b.block;
      for (int a = 0; a < 3; ++a) {
        const std::optional<spread>& f = b.actions[a];
        // NaN marks a value as unknown in curve_point; a 0 would be drawn as a real reward.
        point.mean[a] = f ? f->mean : std::nan("");
        point.lo[a] = f ? f->lo : std::nan("");
        point.hi[a] = f ? f->hi : std::nan("");
      }
      curve.points.push_back(point);
    }
    any_blocks = any_blocks || !curve.points.empty();
    curves.push_back(curve);
  }
  // Curves only where some variant has learning blocks.
  return any_blocks ? curves : std::vector<variant_curve>{};
}
