#include "numerics/column_split.h"
#include "numerics/failure_line.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
struct rng_deleter {
  void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};

matrix_owner copy_columns(const gsl_matrix* m, std::size_t first, std::size_t count) {
  matrix_owner out(gsl_matrix_alloc(m->size1, count));
  gsl_matrix_const_view view = gsl_matrix_const_submatrix(m, 0, first, m->size1, count);
  gsl_matrix_memcpy(out.get(), &view.matrix);
  return out;
}
}  // namespace

namespace {

// Where each column of a shuffle comes from: the swaps of a shuffled index
// list (column i with column order[i], i upwards) followed on a list of
// positions. It depends only on the column count and GSL's default seed,
// and a fit shuffles the same matrix hundreds of times: worked out once.
const std::vector<std::size_t>& shuffle_sources(std::size_t n) {
  static std::size_t known_n = 0;
  static unsigned long known_seed = 0;
  static std::vector<std::size_t> sources;
  if (known_n != n || known_seed != gsl_rng_default_seed || sources.size() != n) {
    std::vector<int> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    std::unique_ptr<gsl_rng, rng_deleter> generator(gsl_rng_alloc(gsl_rng_mt19937));
    gsl_ran_shuffle(generator.get(), order.data(), n, sizeof(int));
    sources.resize(n);
    for (std::size_t i = 0; i < n; ++i) sources[i] = i;
    for (std::size_t i = 0; i < n; ++i) std::swap(sources[i], sources[static_cast<std::size_t>(order[i])]);
    known_n = n;
    known_seed = gsl_rng_default_seed;
  }
  return sources;
}

// Column j of m's first n columns becomes its column sources[j], row by row.
void gather_columns(gsl_matrix* m, const std::vector<std::size_t>& sources, std::vector<double>& row) {
  const std::size_t n = sources.size();
  row.resize(n);
  for (std::size_t r = 0; r < m->size1; ++r) {
    double* p = m->data + r * m->tda;
    for (std::size_t j = 0; j < n; ++j) row[j] = p[sources[j]];
    std::copy(row.begin(), row.end(), p);
  }
}

}  // namespace

void shuffle_columns(gsl_matrix* a, gsl_matrix* b) {
  const std::size_t n = a->size2;
  if (n == 0) return;
  if (b->size2 < n) {
    // The swaps themselves, so that GSL reports the short matrix as before.
    std::vector<int> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    std::unique_ptr<gsl_rng, rng_deleter> generator(gsl_rng_alloc(gsl_rng_mt19937));
    gsl_ran_shuffle(generator.get(), order.data(), n, sizeof(int));
    for (std::size_t i = 0; i < n; ++i) {
      gsl_matrix_swap_columns(a, i, static_cast<std::size_t>(order[i]));
      gsl_matrix_swap_columns(b, i, static_cast<std::size_t>(order[i]));
    }
    return;
  }
  const std::vector<std::size_t>& sources = shuffle_sources(n);
  std::vector<double> row;
  gather_columns(a, sources, row);
  gather_columns(b, sources, row);
}

bool split_columns(const gsl_matrix* inputs, const gsl_matrix* desired, matrix_owner& train_in,
                   matrix_owner& train_des, matrix_owner& test_in, matrix_owner& test_des,
                   double train_fraction) {
  const std::size_t n = inputs->size2;
  const double product = train_fraction * static_cast<double>(n);
  const std::size_t k = product > 0 ? static_cast<std::size_t>(product) : 0;
  if (k == 0 || k >= n || desired->size2 < n) {
    failure_line("ERROR: cannot split %zu columns at %g into training and test columns\n", n, train_fraction);
    return false;
  }
  train_in = copy_columns(inputs, 0, k);
  train_des = copy_columns(desired, 0, k);
  test_in = copy_columns(inputs, k, n - k);
  test_des = copy_columns(desired, k, desired->size2 - k);
  return true;
}
