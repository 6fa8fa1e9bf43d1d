/*
 * Drives a recurrent network with random sequences and checks its recorded outputs and states, its
 * trained output weights, its loading of weight files and its refusals. Runs are compared with a
 * step-by-step model that begins from a copy of the network's current state, so the model has to
 * be driven before the network is. Training is compared with a twin whose recorded states go
 * through the same solve by hand. Two networks are equal because the shared random source is
 * reseeded right before each construction.
 */
#include "experiments/reservoirs/esn_files.h"
#include "nets/esn.h"
#include "numerics/matrix_file.h"
#include "numerics/pseudo_inverse.h"
#include "numerics/random_matrix.h"
#include "numerics/random_source.h"
#include "tests/test_support.h"
#include "tests/support/one_hot.h"

#include <gsl/gsl_blas.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Each test runs in its own working directory: the state record and the
// stored weights are files there.
class EsnTest : public testing::Test {
 protected:
  scratch_dir dir;
  // Must be declared after dir: members are constructed in this order and destroyed in reverse, so
  // dir exists for as long as this one does.
  working_dir in{dir.path()};
};

// A literal, one-step-at-a-time model of the network, for comparison: it
// records x and y before each step.
struct reference_drive {
  // One column per step; the values after the last step are in no column and are left in x and y.
  matrix_owner outputs, states;
  vector_owner x, y;
};
// Starts from copies of the network's state and output and leaves the network itself unchanged.
// Call it before the net.run it is compared with, which moves that starting point on. The first
// `forced` steps feed back the teacher, later ones the model's own output.
reference_drive drive_by_hand(const esn& net, const gsl_matrix* u, const gsl_matrix* d, int steps, int forced) {
  const std::size_t N = net.reservoir_size, L = net.output_size;
  reference_drive r{make_matrix(L, steps), make_matrix(N, steps), copy_vector(net.state.get()),
                    copy_vector(net.output.get())};
  // The new state needs a vector of its own, because dgemv must not write into the vector it
  // reads.
  vector_owner next = make_vector(N), f = make_vector(L);
  for (int t = 0; t < steps; ++t) {
    // Column t is the situation before step t, so column 0 is the starting point. With 10 steps,
    // column 9 holds what step 8 produced.
    gsl_matrix_set_col(r.outputs.get(), t, r.y.get());
    gsl_matrix_set_col(r.states.get(), t, r.x.get());
    // The factor 0.0 discards what next held from the step before; the feedback and input products
    // below use 1.0 to add to this one.
    gsl_blas_dgemv(CblasNoTrans, 1.0, net.W.get(), r.x.get(), 0.0, next.get());
    if (net.feedback) {
      // A forced step t reads teacher column t, while free feedback is the output of the step
      // before, as y is not updated until the end of the loop. With forced = 4, steps 0 to 3 read
      // d and step 4 is the first to use y.
      if (t < forced) gsl_matrix_get_col(f.get(), d, t);
      else gsl_vector_memcpy(f.get(), r.y.get());
      gsl_blas_dgemv(CblasNoTrans, 1.0, net.W_fb.get(), f.get(), 1.0, next.get());
    }
    // With input size 0 there is no W_in and u may be null, so neither is touched.
    if (net.input_size > 0) {
      gsl_vector_const_view ut = gsl_matrix_const_column(u, t);
      gsl_blas_dgemv(CblasNoTrans, 1.0, net.W_in.get(), &ut.vector, 1.0, next.get());
    }
    // The state is the plain sum, with no squashing function. The output is computed after this
    // copy because it depends on the new state.
    gsl_vector_memcpy(r.x.get(), next.get());
    gsl_blas_dgemv(CblasNoTrans, 1.0, net.W_out.get(), r.x.get(), 0.0, r.y.get());
  }
  return r;
}

TEST_F(EsnTest, RunRecordsBeforeEachStepWithAndWithoutTeacherForcing) {
  random_source random;
  // The last case asks for 100 forced steps in a run of 10, which must simply force every step.
  struct { bool feedback; int forced; } cases[] = {{false, 0}, {true, 0}, {true, 4}, {true, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "feedback " << c.feedback << ", forced " << c.forced);
    // Starts each case at the same point of the random sequence, so no case depends on the ones
    // before it.
    random.seed(17);
    esn net(random, 6, 2, 3, 0.5, 0.8, 0.7, 0.6, 0.4, c.feedback);
    matrix_owner u = random_matrix(random, 3, 12, 1.0), d = random_matrix(random, 2, 12, 1.0);
    // Leave the network in a non-zero state first, so continuation shows too.
    matrix_owner warm = net.run(u.get(), d.get(), 5, 5);
    ASSERT_TRUE(warm);
    // Has to precede the recorded run, because it copies the state that the warm-up left.
    reference_drive expected = drive_by_hand(net, u.get(), d.get(), 10, c.forced);
    matrix_owner states;
    matrix_owner outputs = net.run(u.get(), d.get(), 10, c.forced, &states);
    ASSERT_TRUE(outputs);
    EXPECT_LT(max_difference(outputs.get(), expected.outputs.get()), 1e-12);
    ASSERT_TRUE(states);
    EXPECT_LT(max_difference(states.get(), expected.states.get()), 1e-12);
    // The last step's result is in no recorded column, so the final state is compared separately.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(at(net.state.get(), i), at(expected.x.get(), i), 1e-12);
  }
}

TEST_F(EsnTest, FreshNetworkStartsFromZeroAndStatesFileHasOneColumnPerStep) {
  random_source random;
  random.seed(2);
  esn net(random, 5, 2, 3, 0.4, 0.9, 0.5, 0.5, 0.0, false);
  // Eight columns for a run of seven steps: a sequence may be longer than the run.
  matrix_owner u = random_matrix(random, 3, 8, 1.0), d = make_matrix(2, 8);
  matrix_owner record;
  matrix_owner out = net.run(u.get(), d.get(), 7, 0, &record);
  ASSERT_TRUE(out);
  ASSERT_TRUE(esn_states_write(record.get()));
  EXPECT_EQ(out->size2, 7u);
  // Exactly zero, since column 0 is taken from the starting output before any step is computed.
  EXPECT_EQ(gsl_matrix_get(out.get(), 0, 0), 0.0);
  EXPECT_EQ(gsl_matrix_get(out.get(), 1, 0), 0.0);
  const std::string text = read_text("./lang/states.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);  // 5 rows and the empty last line
  EXPECT_EQ(text.rfind("+0.0000000000000000000000000 ", 0), 0u);
  matrix_owner states = read_matrix("./lang/states.txt", 5, 7);
  ASSERT_TRUE(states);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(gsl_matrix_get(states.get(), i, 0), 0.0);
  // The second run starts where the first left: its column 0 is the first's final output.
  const double last_y = at(net.output.get(), 0);
  // last_y had to be read before this call, which overwrites the network's output.
  matrix_owner again = net.run(u.get(), d.get(), 7, 0);
  EXPECT_EQ(gsl_matrix_get(again.get(), 0, 0), last_y);
  EXPECT_GT(max_difference(again.get(), out.get()), 0.0);
}

// Feedback switched on with all-zero feedback weights must drive exactly
// like feedback off (the two take different routes to the outputs).
TEST_F(EsnTest, ZeroFeedbackWeightsMatchNoFeedback) {
  random_source random;
  random.seed(8);
  matrix_owner u = random_matrix(random, 4, 30, 1.0), d = random_matrix(random, 3, 30, 1.0);
  random.seed(99);
  esn off(random, 10, 3, 4, 0.3, 0.9, 0.5, 0.5, 0.0, false);
  // The same seed gives both networks equal W, W_in and W_out. The 0.0 is the scale of the
  // feedback weights, which are drawn last and so cannot shift the others.
  random.seed(99);
  esn on(random, 10, 3, 4, 0.3, 0.9, 0.5, 0.5, 0.0, true);
  // Ten forced steps on one side show that teacher values have no effect through zero weights
  // either. The bound is not 0 because the two routes may round differently.
  matrix_owner a = off.run(u.get(), d.get(), 30, 0), b = on.run(u.get(), d.get(), 30, 10);
  EXPECT_LT(max_difference(a.get(), b.get()), 1e-13);
}

TEST_F(EsnTest, NetworkWithoutInputIsDrivenByFeedbackAlone) {
  random_source random;
  random.seed(4);
  esn net(random, 6, 2, 0, 0.5, 0.9, 0.0, 0.5, 0.5, true);
  EXPECT_FALSE(net.W_in);
  matrix_owner d = random_matrix(random, 2, 9, 1.0);
  // The forced steps are what sets the network going: with no input, a zero state and a zero
  // output, free feedback would stay at zero for good.
  reference_drive expected = drive_by_hand(net, nullptr, d.get(), 9, 3);
  matrix_owner out = net.run(nullptr, d.get(), 9, 3);
  ASSERT_TRUE(out);
  EXPECT_LT(max_difference(out.get(), expected.outputs.get()), 1e-12);
  // Rules out a comparison that passes only because both sides stayed at zero.
  EXPECT_GT(std::fabs(gsl_matrix_get(out.get(), 0, 8)), 0.0);
}

TEST_F(EsnTest, ASeedFixesEveryWeightMatrix) {
  random_source random;
  random.seed(321);
  esn a(random, 12, 3, 5, 0.2, 0.9, 0.5, 0.7, 0.3, true);
  random.seed(321);
  esn b(random, 12, 3, 5, 0.2, 0.9, 0.5, 0.7, 0.3, true);
  EXPECT_EQ(max_difference(a.W.get(), b.W.get()), 0.0);
  EXPECT_EQ(max_difference(a.W_in.get(), b.W_in.get()), 0.0);
  EXPECT_EQ(max_difference(a.W_out.get(), b.W_out.get()), 0.0);
  EXPECT_EQ(max_difference(a.W_fb.get(), b.W_fb.get()), 0.0);
  // Construction order: W, then W_in, W_out and W_fb. Without input, W_out
  // takes the draws that W_in takes otherwise.
  random.seed(321);
  esn no_input(random, 12, 3, 0, 0.2, 0.9, 0.0, 0.7, 0.3, true);
  EXPECT_EQ(max_difference(no_input.W.get(), a.W.get()), 0.0);
  // Both elements come from the first draw after W, scaled by 0.7 in one network and 0.5 in the
  // other; dividing by the scale leaves the same number.
  EXPECT_DOUBLE_EQ(gsl_matrix_get(no_input.W_out.get(), 0, 0) / 0.7, gsl_matrix_get(a.W_in.get(), 0, 0) / 0.5);
  // Matrices are filled row by row. In the 3 x 12 W_out, element (1, 2) is draw 1 * 12 + 2 = 14
  // counting from 0; in the 12 x 5 W_in, element (2, 4) is draw 2 * 5 + 4 = 14.
  EXPECT_DOUBLE_EQ(gsl_matrix_get(no_input.W_out.get(), 1, 2) / 0.7, gsl_matrix_get(a.W_in.get(), 2, 4) / 0.5);  // draw 14
}

TEST_F(EsnTest, TrainSolvesTheLeastSquaresOutputWeightsFromRecordedStates) {
  random_source random;
  random.seed(21);
  matrix_owner u = random_matrix(random, 4, 60, 1.0), d = one_hot(random, 3, 60);
  random.seed(5);
  esn trained(random, 10, 3, 4, 0.3, 0.9, 0.5, 0.5, 0.0, false);
  random.seed(5);
  esn twin(random, 10, 3, 4, 0.3, 0.9, 0.5, 0.5, 0.0, false);
  const double old_y0 = 0.0;
  // A washout of 7 keeps the first 7 steps out of the solve, which leaves 60 - 7 = 53 of them for
  // 10 units.
  ASSERT_TRUE(trained.train(u.get(), d.get(), 7));
  // The twin's run records the same states as the training drive.
  matrix_owner states;
  matrix_owner twin_out = twin.run(u.get(), d.get(), 60, 0, &states);
  ASSERT_TRUE(states);
  // Columns 7 to 59 are the states after the washout. The teacher window below starts at 7 too,
  // which pairs each state with the target of the same step.
  gsl_matrix_view recorded = gsl_matrix_submatrix(states.get(), 0, 7, 10, 53);
  matrix_owner s = make_matrix(53, 10);
  gsl_matrix_transpose_memcpy(s.get(), &recorded.matrix);
  // With one state per row, s is 53 x 10 and the system is s * W_out^T = dw^T. Its least-squares
  // answer is W_out^T = p * dw^T with p of size 10 x 53, hence W_out = dw * p^T, a 3 x 10 matrix.
  matrix_owner p = pseudo_inverse(s.get());
  gsl_matrix_const_view dw = gsl_matrix_const_submatrix(d.get(), 0, 7, 3, 53);
  matrix_owner expected = make_matrix(3, 10);
  gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, &dw.matrix, p.get(), 0.0, expected.get());
  EXPECT_LT(max_difference(trained.output_weights(), expected.get()), 1e-9);
  // Training leaves state and output where its last step left them; the
  // output was computed with the weights in force before the solve.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(at(trained.state.get(), i), at(twin.state.get(), i), 1e-12);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(at(trained.output.get(), i), at(twin.output.get(), i), 1e-12);
  // Column 0 is the output left behind by training, not one recomputed with the new weights, so it
  // must match the twin's last output and differ from the zero of a fresh network.
  matrix_owner after = trained.run(u.get(), d.get(), 5, 0);
  EXPECT_NE(gsl_matrix_get(after.get(), 0, 0), old_y0);
  EXPECT_NEAR(gsl_matrix_get(after.get(), 0, 0), at(twin.output.get(), 0), 1e-12);
}

TEST_F(EsnTest, TrainSampledWithStepOneOffsetZeroEqualsTrain) {
  random_source random;
  random.seed(13);
  matrix_owner u = random_matrix(random, 5, 80, 1.0), d = one_hot(random, 3, 80);
  random.seed(77);
  esn a(random, 12, 3, 5, 0.2, 0.9, 0.5, 0.5, 0.3, true);
  random.seed(77);
  esn b(random, 12, 3, 5, 0.2, 0.9, 0.5, 0.5, 0.3, true);
  ASSERT_TRUE(a.train(u.get(), d.get(), 0));
  // Taking every step from step 0 on selects the same steps as a washout of 0, so the weights must
  // agree exactly and not just within a tolerance.
  ASSERT_TRUE(b.train_sampled(u.get(), d.get(), 1, 0));
  EXPECT_EQ(max_difference(a.output_weights(), b.output_weights()), 0.0);

  // Every third step from step 2 on: the same solve as a washout would not give.
  random.seed(77);
  esn c(random, 12, 3, 5, 0.2, 0.9, 0.5, 0.5, 0.3, true);
  ASSERT_TRUE(c.train_sampled(u.get(), d.get(), 3, 2));  // ceil(78 / 3) = 26 recorded steps
  EXPECT_GT(max_difference(a.output_weights(), c.output_weights()), 1e-6);
}

TEST_F(EsnTest, TooFewRecordedStepsWarnAndLeaveOutputWeights) {
  random_source random;
  random.seed(3);
  matrix_owner u = random_matrix(random, 2, 30, 1.0), d = one_hot(random, 2, 30);
  // Twenty units need at least 20 recorded steps. A washout of 11 leaves 30 - 11 = 19, one too
  // few, and every second step gives 30 / 2 = 15.
  esn net(random, 20, 2, 2, 0.2, 0.9, 0.5, 0.5, 0.0, false);
  matrix_owner before = copy_matrix(net.W_out.get());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(net.train(u.get(), d.get(), 11));  // 19 recorded steps, 20 units
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: Zly rozmer matice. \n"
            "esn::train: output weights left unchanged (19 recorded steps, fewer than the 20 reservoir units)\n");
  EXPECT_EQ(max_difference(net.W_out.get(), before.get()), 0.0);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(net.train_sampled(u.get(), d.get(), 2, 0));  // 15 recorded steps
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: Zly rozmer matice. \n"
            "esn::train_sampled: output weights left unchanged (15 recorded steps, fewer than the 20 reservoir units)\n");
  EXPECT_EQ(max_difference(net.W_out.get(), before.get()), 0.0);
}

// Every refusal prints its one message, changes nothing and writes nothing.
TEST_F(EsnTest, BadSequencesAreRefusedBeforeAnythingMoves) {
  random_source random;
  random.seed(6);
  esn net(random, 4, 2, 3, 0.5, 0.9, 0.5, 0.5, 0.5, true);
  matrix_owner u = random_matrix(random, 3, 10, 1.0), d = random_matrix(random, 2, 10, 1.0);
  // The row counts of input and teacher are swapped here, while the column counts are right, so
  // the rows alone cause the refusal.
  matrix_owner u_wrong = random_matrix(random, 2, 10, 1.0), d_wrong = random_matrix(random, 3, 10, 1.0);
  matrix_owner u_short = random_matrix(random, 3, 6, 1.0), d_short = random_matrix(random, 2, 6, 1.0);
  // The message is the whole output of the refused run; the warnings end without a newline, unlike
  // the errors.
  struct { const char* name; const gsl_matrix* u; const gsl_matrix* d; int steps; std::string message; } cases[] = {
      {"absent input", nullptr, d.get(), 10, "WARNING: Prazdny vstup."},
      {"input rows", u_wrong.get(), d.get(), 10, "WARNING: Neplatny rozmer vstupu."},
      {"teacher rows", u.get(), d_wrong.get(), 10, "WARNING: Neplatny rozmer vstupu."},
      {"absent teacher", u.get(), nullptr, 10, "ERROR: esn::run: no teacher sequence given (expected 2 rows)\n"},
      {"no steps", u.get(), d.get(), 0, "ERROR: esn::run: 0 steps asked for; expected at least 1\n"},
      {"short input", u_short.get(), d.get(), 10,
       "ERROR: esn::run: the input sequence has 6 columns; 10 steps need at least 10\n"},
      {"short teacher", u.get(), d_short.get(), 10,
       "ERROR: esn::run: the teacher sequence has 6 columns; 10 steps need at least 10\n"},
  };
  matrix_owner w_out = copy_matrix(net.W_out.get()), states;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(net.run(c.u, c.d, c.steps, 2, &states));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    // train is given no step count, so the case of 0 steps and the two short sequences do not
    // carry over to it.
    if (c.steps == 10 && c.d != d_short.get() && c.u != u_short.get()) {
      testing::internal::CaptureStdout();
      EXPECT_FALSE(net.train(c.u, c.d, 0));
      const std::string train_message = testing::internal::GetCapturedStdout();
      // Nine characters cover "WARNING: " or "ERROR: es", so this compares the kind of message and
      // leaves the wording open.
      EXPECT_EQ(train_message.substr(0, 9), c.message.substr(0, 9));
    }
  }
  testing::internal::CaptureStdout();
  // Four refusals share one capture, with one line each: a short input, a washout as long as the
  // sequence, a stride of 0, and an offset of 10 where the last step is 9.
  EXPECT_FALSE(net.train(u_short.get(), d.get(), 0));
  EXPECT_FALSE(net.train(u.get(), d.get(), 10));
  EXPECT_FALSE(net.train_sampled(u.get(), d.get(), 0, 0));
  EXPECT_FALSE(net.train_sampled(u.get(), d.get(), 1, 10));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
  EXPECT_NE(out.find("the input sequence has 6 columns"), std::string::npos) << out;
  EXPECT_NE(out.find("washout of 10 steps"), std::string::npos) << out;
  EXPECT_EQ(max_difference(net.W_out.get(), w_out.get()), 0.0);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(at(net.state.get(), i), 0.0);
  EXPECT_FALSE(states);
}

class EsnWeightsTest : public EsnTest {
 protected:
  // A 4-unit, 2-output, 3-input network's files with distinct values.
  void write_weights() {
    // Its own seed, 50, keeps these values apart from the weights that the tests construct with
    // seed 1, so a load that did nothing would show.
    random_source random(50);
    w_out = random_matrix(random, 2, 4, 1.0);
    w_in = random_matrix(random, 4, 3, 1.0);
    w = random_matrix(random, 4, 4, 1.0);
    w_fb = random_matrix(random, 4, 2, 1.0);
    ASSERT_TRUE(write_matrix(w_out.get(), "./esn/W_out.txt"));
    ASSERT_TRUE(write_matrix(w_in.get(), "./esn/W_in.txt"));
    ASSERT_TRUE(write_matrix(w.get(), "./esn/W.txt"));
    ASSERT_TRUE(write_matrix(w_fb.get(), "./esn/W_fb.txt"));
  }
  matrix_owner w_out, w_in, w, w_fb;
};

TEST_F(EsnWeightsTest, LoadReplacesAllFourMatrices) {
  random_source random;
  write_weights();
  random.seed(1);
  esn net(random, 4, 2, 3, 0.5, 0.9, 0.5, 0.5, 0.5, true);
  // Taken before the load, to show that a pointer obtained earlier still refers to the reservoir
  // afterwards.
  gsl_matrix* reservoir = net.reservoir_weights();
  ASSERT_TRUE(esn_weights_load(net));
  EXPECT_EQ(net.reservoir_weights(), reservoir);  // the same matrix, refilled
  EXPECT_EQ(max_difference(net.W_out.get(), w_out.get()), 0.0);
  EXPECT_EQ(max_difference(net.W_in.get(), w_in.get()), 0.0);
  EXPECT_EQ(max_difference(net.W.get(), w.get()), 0.0);
  EXPECT_EQ(max_difference(net.W_fb.get(), w_fb.get()), 0.0);
}

TEST_F(EsnWeightsTest, ABadFileChangesNothing) {
  random_source random;
  // Null content means that the file is removed instead of overwritten. In the first case the
  // other three files are good, so a loader that stored each matrix as it read it would fail the
  // comparisons below.
  struct { const char* name; const char* file; const char* content; const char* expect; } cases[] = {
      {"missing last file", "./esn/W_fb.txt", nullptr, "\"./esn/W_fb.txt\""},
      {"short reservoir", "./esn/W.txt", "1 2 3\n", "\"./esn/W.txt\" holds 3 numbers; a 4 x 4 matrix needs 16"},
      {"malformed input weights", "./esn/W_in.txt", "1 2 x 4\n", "\"./esn/W_in.txt\": \"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes all four files anew, which also restores the one the previous case spoiled.
    write_weights();
    if (c.content) write_text(c.file, c.content);
    else std::filesystem::remove(c.file);
    random.seed(1);
    esn net(random, 4, 2, 3, 0.5, 0.9, 0.5, 0.5, 0.5, true);
    matrix_owner before_out = copy_matrix(net.W_out.get()), before_w = copy_matrix(net.W.get());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(esn_weights_load(net));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(max_difference(net.W_out.get(), before_out.get()), 0.0);
    EXPECT_EQ(max_difference(net.W.get(), before_w.get()), 0.0);
  }
  // No input weights to load into.
  write_weights();
  // All four files are good here. One has no place in this network, and that must keep the other
  // three from being stored as well.
  esn no_input(random, 4, 2, 0, 0.5, 0.9, 0.5, 0.5, 0.5, true);
  matrix_owner before = copy_matrix(no_input.W_out.get());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(esn_weights_load(no_input));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: esn::load_weights: the network has no input weights (input size 0), so \"./esn/W_in.txt\" has "
            "nowhere to go; weights left unchanged\n");
  EXPECT_EQ(max_difference(no_input.W_out.get(), before.get()), 0.0);
}

}  // namespace
