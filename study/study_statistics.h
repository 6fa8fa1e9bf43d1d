// The spread of a figure over a study's seeds: mean, standard deviation and
// a 95 % percentile-bootstrap interval of the mean.
//
// The bootstrap draws 10,000 resamples from std::mt19937_64 seeded with
// bootstrap_seed, restarted for every interval so that an interval does not
// depend on which were computed before it; a resample takes n values, each
// the value at index (draw mod n). The interval's ends are the 2.5 % and
// 97.5 % quantiles of the resampled means, interpolated linearly between
// order statistics.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int bootstrap_resamples = 10000;
inline constexpr std::uint64_t bootstrap_seed = 20261215;

struct spread {
  std::size_t n = 0;
  double mean = 0;
  double sd = 0;  // sample standard deviation; NaN when n < 2
  double lo = 0, hi = 0;
};

// values must not be empty.
spread spread_of(const std::vector<double>& values);

// The difference of the means of a and b, with the bootstrap interval of
// that difference (a and b resampled independently). Neither may be empty.
spread difference_of_means(const std::vector<double>& a, const std::vector<double>& b);

// The share of pairs (x from a, y from b) with x > y, ties counting half.
double probability_greater(const std::vector<double>& a, const std::vector<double>& b);
