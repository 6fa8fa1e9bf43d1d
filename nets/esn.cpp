/*
 * Builds a recurrent network from random draws, steps it through input and teacher sequences, and
 * refits its read-out weights. Running and training both pass the sequence checks first and then
 * call drive(), which returns a record with one time step per row and leaves the last state and
 * output in the object, where the next drive starts. The training methods select rows of that
 * record, pair them with the teacher columns of the same index and hand both to solve(), which
 * rewrites W_out.
 */
#include "nets/esn.h"

#include "numerics/failure_line.h"
#include "numerics/pseudo_inverse_solve.h"
#include "numerics/random_matrix.h"
#include "numerics/reservoir_matrix.h"

#include <gsl/gsl_blas.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// dst (cols x rows of src) = transpose of src, in blocks so that long
// sequences stay cache-friendly.
void transpose_into(const gsl_matrix* src, gsl_matrix* dst) {
  // With 150 rows the blocks are rows 0-63, 64-127 and 128-149; each pass writes one contiguous
  // run per destination row while touching at most 64 source rows.
  constexpr std::size_t block = 64;
  const std::size_t rows = src->size1, cols = src->size2;
  for (std::size_t r0 = 0; r0 < rows; r0 += block) {
    const std::size_t r1 = std::min(rows, r0 + block);
    for (std::size_t c = 0; c < cols; ++c) {
      double* out = dst->data + c * dst->tda;
      for (std::size_t r = r0; r < r1; ++r) out[r] = src->data[r * src->tda + c];
    }
  }
}

}  // namespace

esn::esn(random_source& random, const esn_settings& s)
    : esn(random, s.reservoir_size, s.output_size, s.input_size, s.connectivity, s.spectral_radius, s.input_scale,
          s.output_scale, s.feedback_scale, s.feedback) {}

esn::esn(random_source& random, int reservoir_size_, int output_size_, int input_size_, double connectivity_, double spectral_radius_,
         double input_scale, double output_scale, double feedback_scale, bool feedback_)
    : reservoir_size(reservoir_size_),
      output_size(output_size_),
      input_size(input_size_),
      connectivity(connectivity_),
      spectral_radius(spectral_radius_),
      feedback(feedback_) {
  // Returning here leaves every matrix and vector null, which is what ready() later reports.
  if (reservoir_size < 1 || output_size < 1) {
    failure_line("ERROR: esn: %d reservoir units and %d outputs asked for; both must be at least 1\n",
                 reservoir_size, output_size);
    return;
  }
  state = make_vector(static_cast<std::size_t>(reservoir_size));
  output = make_vector(static_cast<std::size_t>(output_size));
  // The order of these four fixes the sequence of random draws.
  W = make_reservoir(random, reservoir_size, connectivity, spectral_radius);
  // Without inputs no numbers are drawn for W_in, so W_out and W_fb then start from an earlier
  // point of the random sequence.
  if (input_size > 0) W_in = random_matrix(random, reservoir_size, input_size, input_scale);
  W_out = random_matrix(random, output_size, reservoir_size, output_scale);
  W_fb = random_matrix(random, reservoir_size, output_size, feedback_scale);
}

// A missing W_in counts against the network only when it has inputs.
bool esn::ready() const { return W && W_out && W_fb && state && output && (input_size <= 0 || W_in); }

// The null tests come before any size is read. A U handed to a network without inputs is refused,
// not ignored.
bool esn::check_sequences(const gsl_matrix* U, const gsl_matrix* D, const char* who) const {
  if (!ready()) {
    failure_line("ERROR: %s: the network has no weights (it could not be built)\n", who);
    return false;
  }
  if (!U && input_size > 0) {
    std::printf("WARNING: Prazdny vstup.");
    return false;
  }
  if (U && (input_size <= 0 || U->size1 != static_cast<std::size_t>(input_size))) {
    std::printf("WARNING: Neplatny rozmer vstupu.");
    return false;
  }
  if (!D) {
    failure_line("ERROR: %s: no teacher sequence given (expected %d rows)\n", who, output_size);
    return false;
  }
  if (D->size1 != static_cast<std::size_t>(output_size)) {
    std::printf("WARNING: Neplatny rozmer vstupu.");
    return false;
  }
  return true;
}

// Call only after check_sequences(): D is read here without a null test. Sequences longer than the
// steps asked for are accepted, and their extra columns go unused.
bool esn::check_length(const gsl_matrix* U, const gsl_matrix* D, long long steps, const char* who) const {
  if (steps < 1) {
    failure_line("ERROR: %s: %lld steps asked for; expected at least 1\n", who, steps);
    return false;
  }
  if (U && static_cast<long long>(U->size2) < steps) {
    failure_line("ERROR: %s: the input sequence has %zu columns; %lld steps need at least %lld\n", who, U->size2,
                 steps, steps);
    return false;
  }
  if (static_cast<long long>(D->size2) < steps) {
    failure_line("ERROR: %s: the teacher sequence has %zu columns; %lld steps need at least %lld\n", who,
                 D->size2, steps, steps);
    return false;
  }
  return true;
}

// Runs `steps` steps and returns the time-major state record: row t holds x
// before step t, row `steps` the state after the last step. The input terms
// W_in u(t) of all steps are one matrix product, placed in rows 1 ... steps
// before the loop adds the recurrent (and feedback) terms. When `outputs` is
// given, its column t receives y before step t.
matrix_owner esn::drive(const gsl_matrix* U, const gsl_matrix* D, std::size_t steps, std::size_t forced,
                        gsl_matrix* outputs) {
  const std::size_t N = static_cast<std::size_t>(reservoir_size);
  const std::size_t L = static_cast<std::size_t>(output_size);
  // Every element is written below, so the record is not zero-filled first.
  matrix_owner xt(gsl_matrix_alloc(steps + 1, N));
  // A matrix from gsl_matrix_alloc has tda equal to its column count, so row t of the record
  // starts at t * N.
  std::copy(state->data, state->data + N, xt->data);
  if (input_size <= 0) {
    // The loop adds to these rows, so without an input term they must start at zero.
    std::fill(xt->data + N, xt->data + (steps + 1) * N, 0.0);
  } else {
    gsl_matrix_const_view u = gsl_matrix_const_submatrix(U, 0, 0, U->size1, steps);
    gsl_matrix_view inputs = gsl_matrix_submatrix(xt.get(), 1, 0, steps, N);
    // Both factors are transposed: (steps x K) times (K x N) gives one row per step, so W_in u(t)
    // lands in row t + 1 of the record. The factor 0.0 makes the product overwrite the
    // uninitialised rows.
    gsl_blas_dgemm(CblasTrans, CblasTrans, 1.0, &u.matrix, W_in.get(), 0.0, &inputs.matrix);
  }
  if (outputs)
    for (std::size_t i = 0; i < L; ++i) at(outputs, i, 0) = at(output.get(), i);

  vector_owner recurrent = make_vector(N);
  vector_owner teacher = make_vector(L);
  double* next = recurrent->data;
  for (std::size_t t = 0; t < steps; ++t) {
    const double* x = xt->data + t * N;
    double* x1 = xt->data + (t + 1) * N;
    // This product overwrites next (factor 0.0); the feedback product below adds to it (factor
    // 1.0), so the order matters.
    cblas_dgemv(CblasRowMajor, CblasNoTrans, N, N, 1.0, W->data, W->tda, x, 1, 0.0, next, 1);
    if (feedback) {
      const double* f = output->data;
      // With 5 steps and forced = 2, steps 0 and 1 feed back teacher columns 0 and 1; step 2 feeds
      // back the output computed at the end of step 1.
      if (t < forced) {
        for (std::size_t i = 0; i < L; ++i) teacher->data[i] = at(D, i, t);
        f = teacher->data;
      }
      cblas_dgemv(CblasRowMajor, CblasNoTrans, N, L, 1.0, W_fb->data, W_fb->tda, f, 1, 1.0, next, 1);
    }
    for (std::size_t i = 0; i < N; ++i) x1[i] += next[i];
    if (feedback) {
      // The next step may feed this output back, so it is needed now.
      cblas_dgemv(CblasRowMajor, CblasNoTrans, L, N, 1.0, W_out->data, W_out->tda, x1, 1, 0.0, output->data, 1);
      // The output after the last step has no column of its own; it stays in the output member for
      // the next drive.
      if (outputs && t + 1 < steps)
        for (std::size_t i = 0; i < L; ++i) at(outputs, i, t + 1) = output->data[i];
    }
  }
  // Without feedback no step depends on an output, so all of them can be computed from the
  // finished record in one product: rows 1 ... steps - 1 give the columns of the same index. A
  // single step has no later columns, hence the steps > 1 test.
  if (!feedback) {
    if (outputs && steps > 1) {
      gsl_matrix_const_view recorded = gsl_matrix_const_submatrix(xt.get(), 1, 0, steps - 1, N);
      gsl_matrix_view later = gsl_matrix_submatrix(outputs, 0, 1, L, steps - 1);
      gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, W_out.get(), &recorded.matrix, 0.0, &later.matrix);
    }
    cblas_dgemv(CblasRowMajor, CblasNoTrans, L, N, 1.0, W_out->data, W_out->tda, xt->data + steps * N, 1, 0.0,
                output->data, 1);
  }
  std::copy(xt->data + steps * N, xt->data + (steps + 1) * N, state->data);
  return xt;
}

matrix_owner esn::run(const gsl_matrix* U, const gsl_matrix* D, int T, int n, matrix_owner* states) {
  // check_length() relies on the null tests of check_sequences(), so the short-circuit order must
  // stay.
  if (!check_sequences(U, D, "esn::run") || !check_length(U, D, T, "esn::run")) return nullptr;
  const std::size_t steps = static_cast<std::size_t>(T);
  // drive() fills every column of outputs and the transpose every element of states.
  matrix_owner outputs(gsl_matrix_alloc(static_cast<std::size_t>(output_size), steps));
  // A negative n counts as 0, meaning that no teacher column is fed back.
  matrix_owner xt = drive(U, D, steps, n > 0 ? static_cast<std::size_t>(n) : 0, outputs.get());
  if (states) {
    matrix_owner record(gsl_matrix_alloc(static_cast<std::size_t>(reservoir_size), steps));
    // The record's extra last row, the state after the final step, is left out so that column t of
    // states matches column t of the outputs.
    gsl_matrix_const_view recorded = gsl_matrix_const_submatrix(xt.get(), 0, 0, steps, xt->size2);
    transpose_into(&recorded.matrix, record.get());
    *states = std::move(record);
  }
  return outputs;
}

// W_out = teacher . pinv(states)^T, states being the time-major record (one
// row per recorded step), i.e. W_out = Dw X+. W_out is untouched when there
// is no solution.
bool esn::solve(const gsl_matrix* states, const gsl_matrix* teacher, const char* who) {
  if (pseudo_inverse_solve(states, teacher, W_out.get())) return true;
  // The sizes only choose the message; W_out is unchanged and false is returned either way.
  if (states->size1 < states->size2)
    std::printf("%s: output weights left unchanged (%zu recorded steps, fewer than the %d reservoir units)\n", who,
                states->size1, reservoir_size);
  else
    std::printf("%s: output weights left unchanged\n", who);
  return false;
}

bool esn::train(const gsl_matrix* U, const gsl_matrix* D, unsigned washout) {
  if (!check_sequences(U, D, "esn::train")) return false;
  const std::size_t T = D->size2;
  if (!check_length(U, D, static_cast<long long>(T), "esn::train")) return false;
  // This also keeps the unsigned T - washout below from wrapping around.
  if (washout >= T) {
    failure_line("ERROR: esn::train: a washout of %u steps leaves none of the %zu teacher steps to learn from\n",
                 washout, T);
    return false;
  }
  // All T steps are forced, so the old W_out has no influence on the recorded states. The state
  // and output members move on by T steps even if solve() then finds no solution.
  matrix_owner xt = drive(U, D, T, T, nullptr);
  const std::size_t M = T - washout;
  // With T = 100 and washout = 20, rows 20 ... 99 of the record are fitted to teacher columns 20
  // ... 99.
  gsl_matrix_const_view recorded = gsl_matrix_const_submatrix(xt.get(), washout, 0, M, xt->size2);
  gsl_matrix_const_view teacher = gsl_matrix_const_submatrix(D, 0, washout, D->size1, M);
  return solve(&recorded.matrix, &teacher.matrix, "esn::train");
}

bool esn::train_sampled(const gsl_matrix* U, const gsl_matrix* D, int step, int offset) {
  if (!check_sequences(U, D, "esn::train_sampled")) return false;
  const std::size_t T = D->size2;
  if (!check_length(U, D, static_cast<long long>(T), "esn::train_sampled")) return false;
  if (step < 1 || offset < 0 || static_cast<std::size_t>(offset) >= T) {
    failure_line("ERROR: esn::train_sampled: step %d and offset %d record none of the %zu teacher steps "
                 "(expected step >= 1 and 0 <= offset < %zu)\n",
                 step, offset, T, T);
    return false;
  }
  // The number of recorded steps, rounded up: T = 10, offset = 0, step = 3 gives ceil(10 / 3) = 4,
  // for steps 0, 3, 6 and 9; offset = 1 gives 3, for steps 1, 4 and 7.
  const std::size_t count =
      static_cast<std::size_t>(std::ceil(static_cast<double>(T - static_cast<std::size_t>(offset)) / step));
  matrix_owner xt = drive(U, D, T, T, nullptr);
  const std::size_t N = xt->size2, L = D->size1;
  matrix_owner recorded = make_matrix(count, N);
  matrix_owner teacher = make_matrix(L, count);
  std::size_t i = 0;
  for (std::size_t j = 0; j < T; ++j) {
    // j >= offset must be tested before the subtraction, which is unsigned and would wrap for
    // smaller j.
    if (i < count && j >= static_cast<std::size_t>(offset) && (j - offset) % static_cast<std::size_t>(step) == 0) {
      std::copy(xt->data + j * N, xt->data + (j + 1) * N, recorded->data + i * N);
      // State row and teacher column are taken at the same j, so each sample keeps its own target.
      for (std::size_t r = 0; r < L; ++r) at(teacher.get(), r, i) = at(D, r, j);
      ++i;
    }
  }
  return solve(recorded.get(), teacher.get(), "esn::train_sampled");
}
