/*
 * Fills a square matrix with random weights by drawing cells until enough distinct ones are taken,
 * then measures its spectral radius and rescales it in one multiplication. The caller owns the
 * result.
 */
#include "numerics/reservoir_matrix.h"

#include "numerics/failure_line.h"
#include "numerics/random_source.h"
#include "numerics/spectral_radius.h"

#include <gsl/gsl_matrix.h>

#include <cmath>
#include <cstdio>

matrix_owner make_reservoir(random_source& random, int N, double connectivity, double radius_wanted) {
  if (N < 1) {
    failure_line("ERROR: reservoir of %d units asked for; expected at least 1\n", N);
    return nullptr;
  }
  matrix_owner w = make_matrix(static_cast<std::size_t>(N), static_cast<std::size_t>(N));
  // NaN fails both comparisons and so counts as connectivity 0.
  const double c = connectivity > 1.0 ? 1.0 : (connectivity > 0.0 ? connectivity : 0.0);
  const long long cells = static_cast<long long>(N) * N;
  // Rounds up: N = 3 at 0.5 gives ceil(4.5) = 5 cells.
  long long k = static_cast<long long>(std::ceil(static_cast<double>(cells) * c));
  while (k > 0) {
    const int r1 = random.draw();
    const int r2 = random.draw();
    double& cell = at(w.get(), static_cast<std::size_t>(r1 % N), static_cast<std::size_t>(r2 % N));
    if (cell == 0.0) {
      // A draw of 16383.5 would be needed to give 0, so no integer draw leaves a filled cell
      // looking empty.
      cell = random.draw() / 32767.0 - 0.5;
      --k;
    }
  }

  double radius = 0.0;
  if (!spectral_radius_of(w.get(), radius)) return nullptr;
  // The negated test also catches NaN.
  if (!(radius > 0.0) || !std::isfinite(radius)) {
    std::printf("WARNING: reservoir of %d units at connectivity %g has spectral radius 0; left unscaled\n", N,
                connectivity);
    return w;
  }
  gsl_matrix_scale(w.get(), radius_wanted / radius);
  return w;
}
