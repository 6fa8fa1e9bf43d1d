// The echo state network: a linear reservoir with sparse random recurrent
// weights, random input and feedback weights, and a linear read-out whose
// weights alone are learnt, in one batch, by a pseudo-inverse.
#pragma once

#include "numerics/gsl_owners.h"
#include "numerics/random_source.h"

// Sequences hold one time step per column: input U is K x T, teacher D is
// L x T. One step at time t with feedback vector f:
//   x <- W x;  x <- x + W_fb f (feedback on);  x <- x + W_in u(t) (K > 0);  y <- W_out x.
// Every drive records x and y as they stood *before* step t in column t, and
// continues from the state and output the previous drive left behind.
//
// Warnings of the drives ("WARNING: Prazdny vstup.", "WARNING: Neplatny
// rozmer vstupu.") have no line end. Other refusals print one error line.
// A refused call changes nothing.
// The numbers that make a network, named where one is built.
struct esn_settings {
  int reservoir_size = 0;  // N
  int output_size = 0;     // L
  int input_size = 0;      // K
  double connectivity = 0.0;
  double spectral_radius = 0.0;
  double input_scale = 0.0;
  double output_scale = 0.0;
  double feedback_scale = 0.0;
  bool feedback = false;
};

class esn {
 public:
  // Draws from random, in this order: the reservoir W (make_reservoir), W_in (N x K, only
  // when K > 0), W_out (L x N) and W_fb (N x L). With N < 1 or L < 1 prints
  // one error line and the network refuses every drive.
  esn(random_source& random, int reservoir_size, int output_size, int input_size, double connectivity, double spectral_radius,
      double input_scale, double output_scale, double feedback_scale, bool feedback);
  esn(random_source& random, const esn_settings& s);

  esn(const esn&) = delete;
  esn& operator=(const esn&) = delete;

  // Drives T steps over U (may be null when K <= 0) with teacher D (always
  // needed, at least T columns); the first n steps feed back D's column,
  // later ones the network's own output. Returns the L x T outputs, or null
  // after a warning; states, when given, then gets the N x T state record
  // (a refused drive leaves it as it was).
  matrix_owner run(const gsl_matrix* U, const gsl_matrix* D, int T, int n, matrix_owner* states = nullptr);

  // Drives over all T columns of D with teacher forcing, records the steps
  // from `washout` on, and replaces W_out by the least-squares solution.
  // Fewer recorded steps than reservoir units: the pseudo-inverse warning,
  // then one line saying W_out is unchanged; returns false.
  bool train(const gsl_matrix* U, const gsl_matrix* D, unsigned washout);

  // As train, recording the steps offset, offset + step, ... only.
  bool train_sampled(const gsl_matrix* U, const gsl_matrix* D, int step, int offset);

  gsl_matrix* reservoir_weights() { return W.get(); }
  gsl_matrix* output_weights() { return W_out.get(); }

  // True when every weight matrix was built.
  bool ready() const;

  int reservoir_size;
  int output_size;
  int input_size;
  double connectivity;     // as asked for at construction; for reference only
  double spectral_radius;  // likewise
  matrix_owner W;
  matrix_owner W_in;  // null when input_size <= 0
  matrix_owner W_out;
  matrix_owner W_fb;
  vector_owner state;
  vector_owner output;
  bool feedback;

 private:
  bool check_sequences(const gsl_matrix* U, const gsl_matrix* D, const char* who) const;
  bool check_length(const gsl_matrix* U, const gsl_matrix* D, long long steps, const char* who) const;
  matrix_owner drive(const gsl_matrix* U, const gsl_matrix* D, std::size_t steps, std::size_t forced,
                     gsl_matrix* outputs);
  bool solve(const gsl_matrix* states, const gsl_matrix* teacher, const char* who);
};
