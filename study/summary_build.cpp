/*
 * Condenses the results of a study's finished tasks into spreads over the seeds. Each variant goes
 * through summary_of, which gathers its figures, learning blocks, gaps to the yardsticks and a
 * median seed; the variants after the first are then compared with the first. Values a seed lacks
 * are left out before anything reaches spread_of, which takes no empty list, so n can differ
 * between figures of one variant. The code relies on seeds and tasks of a variant having the same
 * order.
 */
#include "study/summary_model.h"

#include "numerics/vector_helpers.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

// The values of block b, action a over the finished seeds that have it.
std::vector<double> block_values(const variant_results& v, std::size_t b, int a) {
  // Seeds with fewer blocks or a NaN are skipped, so a position in the result does not identify a
  // seed.
  std::vector<double> values;
  for (const task_results& t : v.tasks)
    if (b < t.blocks.size() && !std::isnan(t.blocks[b][a])) values.push_back(t.blocks[b][a]);
  return values;
}

// The longest run counts, so a block reached by a single seed still appears in the learning curve,
// with n = 1.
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
  // Four seeds give index 3 / 2 = 1, the second smallest. There must be at least one task, since
  // size() - 1 would wrap around; summary_of checks this before calling.
  return order[(order.size() - 1) / 2].second;
}

// Every figure over the seeds, in the order of the first finished seed's records.
std::vector<std::pair<std::string, spread>> figures_of(const variant_results& v) {
  // The map sorts by name, so the order of first appearance is kept here. A figure first met in a
  // later seed goes behind those of the earlier ones.
  std::vector<std::string> names;
  std::map<std::string, std::vector<double>> values;
  for (const task_results& t : v.tasks)
    for (const auto& [name, value] : t.figures) {
      auto [it, added] = values.try_emplace(name);
      if (added) names.push_back(name);
      it->second.push_back(value);
    }
  std::vector<std::pair<std::string, spread>> figures;
  for (const std::string& name : names) figures.push_back({name, spread_of(values[name])});
  return figures;
}

std::vector<learning_block> learning_of(const variant_results& v) {
  std::vector<learning_block> learning;
  for (std::size_t b = 0; b < block_count(v); ++b) {
    learning_block block;
    block.block = static_cast<int>(b + 1);
    for (int a = 0; a < 3; ++a) {
      const std::vector<double> x = block_values(v, b, a);
      // An action without values stays nullopt, which the writers show as null or a dash.
      if (!x.empty()) block.actions[a] = spread_of(x);
    }
    learning.push_back(block);
  }
  return learning;
}

constexpr double replay_steps = 100;  // key m's steps per command

// A task's figure by name; none when its records lack it.
std::optional<double> figure_of(const task_results& t, const std::string& name) {
  for (const auto& [n, value] : t.figures)
    if (n == name) return value;
  return std::nullopt;
}

std::string command(int a, int l) { return std::string(arm_action_names[a]) + "-" + location_name(l); }

// Key m's reward per step for a command, and its greedy yardstick.
std::optional<std::pair<double, double>> greedy_pair(const task_results& t, int a, int l) {
  // The recorded reward covers a whole episode and is divided by its steps below, while the
  // yardstick is taken as recorded: a reward of 50 becomes 0.5 per step.
  const auto replay = figure_of(t, "cacla-replay.episode_rewards." + command(a, l) + ".reward");
  const auto yardstick = figure_of(t, "arm-oracle." + command(a, l) + ".greedy");
  if (!replay || !yardstick) return std::nullopt;
  return std::pair{*replay / replay_steps, *yardstick};
}

// Both lists must be of equal length with the same seed at the same index. The gap's interval
// comes from these paired differences, so variation that a seed brings to both sides cancels out.
std::optional<against_yardstick> against(const std::vector<double>& value, const std::vector<double>& yardstick) {
  if (value.empty()) return std::nullopt;
  std::vector<double> gap;
  for (std::size_t i = 0; i < value.size(); ++i) gap.push_back(value[i] - yardstick[i]);
  return against_yardstick{spread_of(value), spread_of(yardstick), spread_of(gap)};
}

// The variant against the yardstick of its own settings, seed by seed.
void yardsticks_of(const variant_results& v, variant_summary& out) {
  for (int a = 0; a < 3; ++a) {
    std::vector<double> replay, greedy, block, exploring, gaps[3];
    for (const task_results& t : v.tasks) {
      double r = 0, g = 0;
      int n = 0;
      for (int l = 0; l < 3; ++l)
        if (const auto p = greedy_pair(t, a, l)) {
          r += p->first, g += p->second, ++n;
          gaps[l].push_back(p->first - p->second);
        }
      // A seed enters the mean over locations only with all three present, as a mean of two would
      // not be comparable. Its gaps at single locations count regardless, so they can rest on more
      // seeds than the mean.
      if (n == 3) replay.push_back(r / 3), greedy.push_back(g / 3);
      const auto e = figure_of(t, std::string("arm-oracle.") + arm_action_names[a] + ".exploring");
      // Value and yardstick are pushed together or not at all, which keeps the pairing that
      // against needs. The block is the seed's own last one, whatever number the other seeds
      // reached.
      if (e && !t.blocks.empty() && !std::isnan(t.blocks.back()[a])) {
        block.push_back(t.blocks.back()[a]);
        exploring.push_back(*e);
      }
    }
    out.greedy[a] = against(replay, greedy);
    out.training[a] = against(block, exploring);
    for (int l = 0; l < 3; ++l)
      if (!gaps[l].empty()) out.greedy_gap_at[a][l] = spread_of(gaps[l]);
  }
  for (const task_results& t : v.tasks)
    for (int l = 0; l < 3; ++l) {
      // Action 1 is touch. A task adds up to three replays, one per location, and a replay lacking
      // either figure is not counted at all.
      const std::string episode = "replay-film.episodes." + command(1, l) + ".";
      const auto touched = figure_of(t, episode + "touched"), moved = figure_of(t, episode + "moved");
      if (!touched || !moved) continue;
      out.touch_replays += 1;
      if (*touched == 1 && *moved == 0) out.light_touches += 1;
    }
}

variant_summary summary_of(const variant_results& v) {
  variant_summary out;
  out.variant = v.variant;
  // The settings recorded by the first finished task win; without a task, or with null recorded
  // there, those of the study's variant stand in.
  out.learner = !v.tasks.empty() && !v.tasks[0].learner.is_null() ? v.tasks[0].learner : v.variant->learner;
  out.seeds = v.seeds;
  out.failed = v.failed;
  out.figures = figures_of(v);
  out.learning = learning_of(v);
  yardsticks_of(v, out);
  if (!v.tasks.empty()) {
    const std::size_t median = median_task(v);
    // median is an index into tasks that is used on seeds too, so the two vectors must stay
    // parallel.
    out.median_seed = v.seeds[median];
    const std::string base = v.variant->name + "/seed-" + std::to_string(v.seeds[median]) + "/";
    for (const std::string& p : v.tasks[median].pictures) out.filmstrips.push_back(base + p);
  }
  return out;
}

// v against first on the last block both have; none when one has no blocks.
std::optional<comparison> compared(const variant_results& v, const variant_results& first) {
  // With 5 blocks against 4, both sides are read at block 4 (index 3), so that the same amount of
  // training is compared.
  const std::size_t blocks = std::min(block_count(v), block_count(first));
  if (blocks == 0) return std::nullopt;
  comparison c;
  c.variant = v.variant;
  c.against = first.variant;
  c.block = blocks;
  for (int a = 0; a < 3; ++a) {
    const std::vector<double> x = block_values(v, blocks - 1, a), y = block_values(first, blocks - 1, a);
    if (!x.empty() && !y.empty()) c.actions[a] = comparison::cell{difference_of_means(x, y), probability_greater(x, y)};
  }
  return c;
}

}  // namespace

// The result keeps pointers to s and its variants, so s must outlive it and its variants must not
// be moved meanwhile.
study_summary summary_build(const study& s, const std::vector<variant_results>& variants) {
  study_summary summary;
  summary.of = &s;
  for (const variant_results& v : variants) {
    summary.finished += v.seeds.size();
    summary.total += v.seeds.size() + v.failed.size();
    summary.variants.push_back(summary_of(v));
  }
  // Starts at 1 because the first variant is the baseline; with no variants the loop does not run
  // and variants[0] is not touched.
  for (std::size_t i = 1; i < variants.size(); ++i)
    if (std::optional<comparison> c = compared(variants[i], variants[0])) summary.comparisons.push_back(*c);
  return summary;
}
