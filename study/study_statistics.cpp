/*
 * Computes means, deviations and bootstrap intervals over lists of values, and the share of pairs
 * in which one list beats another. Both interval functions fill a vector of resampled figures and
 * hand it to set_interval, which sorts it in place and reads off the ends. They differ in what a
 * resample yields: one mean, or the difference of two.
 */
#include "study/study_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {
double mean_of(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

double resampled_mean(const std::vector<double>& v, std::mt19937_64& draws) {
  double sum = 0;
  for (std::size_t i = 0; i < v.size(); ++i) sum += v[draws() % v.size()];
  return sum / static_cast<double>(v.size());
}

// Needs an ascending, non-empty list. For 10,000 means and p = 0.025, h is 249.975, so the result
// lies 97.5 % of the way from sorted[249] to sorted[250].
double quantile(const std::vector<double>& sorted, double p) {
  const double h = (static_cast<double>(sorted.size()) - 1) * p;
  const std::size_t below = static_cast<std::size_t>(std::floor(h));
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (h - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

void set_interval(std::vector<double>& means, spread& s) {
  std::sort(means.begin(), means.end());
  s.lo = quantile(means, 0.025);
  s.hi = quantile(means, 0.975);
}
}  // namespace

spread spread_of(const std::vector<double>& values) {
  spread s;
  s.n = values.size();
  s.mean = mean_of(values);
  if (s.n >= 2) {
    double squares = 0;
    for (double x : values) squares += (x - s.mean) * (x - s.mean);
    s.sd = std::sqrt(squares / static_cast<double>(s.n - 1));
  } else {
    s.sd = std::numeric_limits<double>::quiet_NaN();
  }
  std::mt19937_64 draws(bootstrap_seed);
  std::vector<double> means(bootstrap_resamples);
  for (double& m : means) m = resampled_mean(values, draws);
  set_interval(means, s);
  return s;
}

spread difference_of_means(const std::vector<double>& a, const std::vector<double>& b) {
  spread s;
  s.n = std::min(a.size(), b.size());
  s.mean = mean_of(a) - mean_of(b);
  s.sd = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 draws(bootstrap_seed);
  std::vector<double> differences(bootstrap_resamples);
  for (double& d : differences) {
    // Drawn in a statement of its own: both calls advance the same generator, and within one
    // subtraction their order would be unspecified.
    const double from_a = resampled_mean(a, draws);
    d = from_a - resampled_mean(b, draws);
  }
  set_interval(differences, s);
  return s;
}

// {1, 2} against {1, 3} gives 0.5 + 0 + 1 + 0 over 4 pairs, so 0.375. An empty list gives 0 / 0, a
// NaN.
double probability_greater(const std::vector<double>& a, const std::vector<double>& b) {
  double wins = 0;
  for (double x : a)
    for (double y : b) wins += x > y ? 1.0 : x == y ? 0.5 : 0.0;
  return wins / static_cast<double>(a.size() * b.size());
}
