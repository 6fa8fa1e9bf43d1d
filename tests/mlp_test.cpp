/*
 * Tests a layered network by running it beside reference_net, a plain reimplementation that must
 * agree to the last bit, and by comparing its training steps with numerically measured gradients.
 * Patterns are matrix columns, and make_net gives equal networks for equal seeds, which the
 * pairwise comparisons rely on. The state watched between calls is net.weights, changed by
 * training and loading, and net.hidden, which is null until a forward pass succeeds and then holds
 * the latest pass. The remaining tests cover refused shapes and weight files, where a failure must
 * leave the weights as they were.
 */
#include "nets/mlp.h"
#include "numerics/random_source.h"
#include "numerics/weight_files.h"
#include "tests/test_support.h"
#include "tests/support/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

namespace {

// Layer sizes travel as doubles in a GSL vector, input layer first.
vector_owner sizes_of(std::initializer_list<int> sizes) {
  vector_owner v(gsl_vector_alloc(sizes.size()));
  std::size_t i = 0;
  for (int s : sizes) gsl_vector_set(v.get(), i++, s);
  return v;
}

std::unique_ptr<activ_function> kind(bool tangent) {
  if (tangent) return std::make_unique<activ_function_tanh>();
  return std::make_unique<activ_function_logistic>();
}

// The random source ends with this function, so the network has to draw its weights while it is
// being constructed.
mlp make_net(std::initializer_list<int> sizes, bool tangent, bool softmax, std::uint32_t seed) {
  random_source random(seed);
  return mlp(random, sizes_of(sizes), kind(tangent), softmax);
}

// The salt shifts the seed, so that inputs and targets of one test are not the same numbers.
matrix_owner pattern_matrix(std::size_t rows, std::size_t cols, unsigned salt) {
  return fixed_pattern_matrix(rows, cols, 12345u + salt);
}

// The owners hold pointers, so a snapshot needs deep copies; otherwise it would change along with
// the network.
std::vector<matrix_owner> copy_weights(const mlp& net) {
  std::vector<matrix_owner> c;
  for (const auto& w : net.weights) c.push_back(copy_matrix(w.get()));
  return c;
}

// Compares exactly, without tolerance. The ASSERT on the count leaves only this helper, not the
// test that called it.
void expect_same_weights(const std::vector<matrix_owner>& a, const std::vector<matrix_owner>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(gsl_matrix_equal(a[i].get(), b[i].get())) << "weights " << i;
}

// The textbook algorithm, written as plainly as possible: every sum from 0
// in index order, every accessor checked.
struct reference_net {
  // The weight from unit m of layer i to unit k of layer i + 1, where layer 0 is the input.
  std::vector<std::vector<std::vector<double>>> w;  // w[i][k][m]
  // Borrowed from the network, which must therefore outlive this object.
  const activ_function* f;
  bool softmax;

  // Copies the weights element by element, so that both sides can then be trained separately from
  // the same start.
  reference_net(const mlp& net) : f(net.activation.get()), softmax(net.softmax_output) {
    for (const auto& m : net.weights) {
      std::vector<std::vector<double>> rows(m->size1, std::vector<double>(m->size2));
      for (std::size_t k = 0; k < m->size1; ++k)
        for (std::size_t j = 0; j < m->size2; ++j) rows[k][j] = gsl_matrix_get(m.get(), k, j);
      w.push_back(rows);
    }
  }

  std::vector<std::vector<double>> activations(const std::vector<double>& x) const {
    // act[0] is the input itself and act[j + 1] the layer that w[j] feeds, so there is one entry
    // more than there are weight matrices.
    std::vector<std::vector<double>> act{x};
    const std::size_t last = w.size() - 1;
    for (std::size_t j = 0; j < w.size(); ++j) {
      std::vector<double> z(w[j].size());
      for (std::size_t k = 0; k < z.size(); ++k) {
        double s = 0.0;
        for (std::size_t m = 0; m < act[j].size(); ++m) s += w[j][k][m] * act[j][m];
        z[k] = s;
      }
      // Softmax replaces the activation in the output layer only; hidden layers use f in either
      // case.
      if (j == last && softmax) {
        double s = 0.0;
        // The sum must be complete before the next loop overwrites the values it is made of.
        for (double e : z) s += std::exp(e);
        for (double& e : z) e = std::exp(e) / s;
      } else {
        for (double& e : z) e = f->value(e);
      }
      // The last unit of a hidden layer is its bias unit: whatever was computed for it is replaced
      // by -1. A hidden layer of size 4 thus has 3 working units. The output layer has no such
      // unit.
      if (j != last) z.back() = -1.0;
      act.push_back(z);
    }
    return act;
  }

  // One step on one pattern. The error terms of all layers are worked out before any weight moves,
  // because the hidden ones must be formed with the weights the forward pass used.
  void train_one(const std::vector<double>& x, const std::vector<double>& d, double rate) {
    const auto act = activations(x);
    const std::size_t L = act.size();
    std::vector<std::vector<double>> delta(L);
    for (std::size_t l = 0; l < L; ++l) delta[l].assign(act[l].size(), 0.0);
    for (std::size_t k = 0; k < act[L - 1].size(); ++k) {
      const double y = act[L - 1][k];
      // derivative takes the unit's output, not its input sum. With softmax and cross-entropy the
      // derivative cancels, which leaves the plain difference d - y.
      delta[L - 1][k] = softmax ? d[k] - y : f->derivative(y) * (d[k] - y);
    }
    // Runs from the last hidden layer down to layer 1. Without hidden layers L is 2, so l starts
    // at 0 and the loop is skipped; the test l >= 1 also keeps the unsigned index from wrapping.
    for (std::size_t l = L - 2; l >= 1; --l) {
      for (std::size_t k = 0; k < act[l].size(); ++k) {
        double s = 0.0;
        // The sum takes in every unit of the next layer, its bias unit included when that layer is
        // hidden.
        for (std::size_t m = 0; m < act[l + 1].size(); ++m) s += w[l][m][k] * delta[l + 1][m];
        delta[l][k] = f->derivative(act[l][k]) * s;
      }
    }
    // The output layer has no bias unit, so all of its rows are updated.
    for (std::size_t k = 0; k < act[L - 1].size(); ++k)
      for (std::size_t m = 0; m < act[L - 2].size(); ++m) w[L - 2][k][m] += rate * delta[L - 1][k] * act[L - 2][m];
    // The bound k + 1 leaves out the bias unit's row, so its incoming weights keep their initial
    // values. In a hidden layer of one unit no row is updated at all.
    for (std::size_t l = L - 2; l >= 1; --l)
      for (std::size_t k = 0; k + 1 < act[l].size(); ++k)
        for (std::size_t m = 0; m < act[l - 1].size(); ++m) w[l - 1][k][m] += rate * delta[l][k] * act[l - 1][m];
  }

  static std::vector<double> column(const gsl_matrix* m, std::size_t p) {
    std::vector<double> c(m->size1);
    for (std::size_t i = 0; i < m->size1; ++i) c[i] = gsl_matrix_get(m, i, p);
    return c;
  }

  // Weights change after each pattern, so a pattern already sees the effect of those in the
  // columns before it and the column order matters.
  void train(const gsl_matrix* in, const gsl_matrix* des, double rate) {
    for (std::size_t p = 0; p < in->size2; ++p) train_one(column(in, p), column(des, p), rate);
  }

  void expect_equal_to(const mlp& net) const {
    // The comparison is exact, so a change in the network's order of additions or multiplications
    // that rounds differently fails here.
    for (std::size_t i = 0; i < w.size(); ++i)
      for (std::size_t k = 0; k < w[i].size(); ++k)
        for (std::size_t m = 0; m < w[i][k].size(); ++m)
          ASSERT_EQ(gsl_matrix_get(net.weights[i].get(), k, m), w[i][k][m]) << i << ": " << k << "," << m;
  }
};

struct net_case {
  // An initializer_list only refers to its array. Writing the cases directly in the table keeps
  // those arrays alive as long as the table itself.
  std::initializer_list<int> sizes;
  bool tangent;
  bool softmax;
};

// Among the shapes are a network without hidden layer (3, 2), one whose hidden layer is nothing
// but a bias unit (2, 1, 2), two with two hidden layers beside others with one, and a wide layer
// of 70 units.
const net_case net_cases[] = {
    {{3, 4, 2}, true, false},     {{3, 4, 2}, false, false},  {{4, 5, 3, 3}, false, true},
    {{4, 5, 3, 2}, true, false},  {{2, 1, 2}, false, false},  {{3, 2}, true, false},
    {{12, 70, 1}, true, false},   {{20, 20, 6}, false, false},
};

TEST(Mlp, InitialWeightsFollowTheRandomSequenceMatrixByMatrixRowByRow) {
  random_source random;
  mlp net = make_net({2, 3, 2}, true, false, 99);
  ASSERT_EQ(net.weights.size(), 2u);
  // Rows belong to the layer being fed and columns to the layer before it, so sizes 2, 3, 2 give a
  // 3 x 2 and a 2 x 3 matrix.
  EXPECT_EQ(net.weights[0]->size1, 3u);
  EXPECT_EQ(net.weights[0]->size2, 2u);
  EXPECT_EQ(net.weights[1]->size1, 2u);
  EXPECT_EQ(net.weights[1]->size2, 3u);
  EXPECT_EQ(net.input_size, 2);
  EXPECT_EQ(net.output_size, 2);
  EXPECT_EQ(net.hidden, nullptr);
  // Seeding with make_net's 99 replays the draws, so the loops below fix the order in which they
  // are used. A draw of 0 means a weight of -0.5 and a draw of 32767 means 0.5.
  random.seed(99);
  for (const auto& w : net.weights)
    for (std::size_t k = 0; k < w->size1; ++k)
      for (std::size_t m = 0; m < w->size2; ++m) EXPECT_EQ(gsl_matrix_get(w.get(), k, m), random.draw() / 32767.0 - 0.5);
}

TEST(Mlp, ForwardMatchesTheReferenceAndKeepsTheHiddenLayerWithItsBiasUnit) {
  for (const auto& c : net_cases) {
    mlp net = make_net(c.sizes, c.tangent, c.softmax, 5);
    const reference_net ref(net);
    matrix_owner in = pattern_matrix(net.input_size, 6, 1);
    matrix_owner out = net.forward(in.get());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->size1, std::size_t(net.output_size));
    ASSERT_EQ(out->size2, 6u);
    ASSERT_NE(net.hidden, nullptr);
    // hidden holds the first layer after the input, even in networks with several hidden layers.
    const std::size_t hidden_rows = net.weights[0]->size1;
    ASSERT_EQ(net.hidden->size1, hidden_rows);
    for (std::size_t p = 0; p < 6; ++p) {
      const auto act = ref.activations(reference_net::column(in.get(), p));
      for (std::size_t k = 0; k < act.back().size(); ++k) EXPECT_EQ(gsl_matrix_get(out.get(), k, p), act.back()[k]);
      for (std::size_t k = 0; k < hidden_rows; ++k) EXPECT_EQ(gsl_matrix_get(net.hidden.get(), k, p), act[1][k]);
      // With a single weight matrix that first layer is the output layer, which has no bias unit
      // to check.
      if (net.weights.size() > 1) {
        EXPECT_EQ(gsl_matrix_get(net.hidden.get(), hidden_rows - 1, p), -1.0);
      }
      if (c.softmax) {
        double sum = 0.0;
        for (std::size_t k = 0; k < out->size1; ++k) sum += gsl_matrix_get(out.get(), k, p);
        EXPECT_NEAR(sum, 1.0, 1e-12);
      }
    }
  }
}

TEST(Mlp, ForwardVectorIsForwardOnOneColumn) {
  mlp net = make_net({12, 40, 4}, true, false, 3);
  matrix_owner in = pattern_matrix(12, 5, 2);
  matrix_owner out = net.forward(in.get());
  EXPECT_EQ(net.hidden->size1, 40u);
  EXPECT_EQ(net.hidden->size2, 5u);
  // Neighbouring elements of this view are 5 doubles apart, so forward_vector must follow the
  // vector's stride to get the same result.
  gsl_vector_const_view col = gsl_matrix_const_column(in.get(), 3);  // strided input
  vector_owner y = net.forward_vector(&col.vector);
  ASSERT_EQ(y->size, 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(gsl_vector_get(y.get(), k), gsl_matrix_get(out.get(), k, 3));
  // The single pass has replaced the 5 hidden columns kept from the matrix pass.
  EXPECT_EQ(net.hidden->size2, 1u);
  EXPECT_EQ(gsl_matrix_get(net.hidden.get(), 39, 0), -1.0);
}

TEST(Mlp, HiddenLayerOfOneUnitGivesTheSameOutputForEveryPattern) {
  // The one hidden unit is the bias unit, fixed at -1, so the input never reaches the outputs:
  // each is the activation of its negated weight.
  mlp net = make_net({3, 1, 2}, false, false, 11);
  matrix_owner in = pattern_matrix(3, 4, 3);
  matrix_owner out = net.forward(in.get());
  for (std::size_t p = 1; p < 4; ++p)
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(gsl_matrix_get(out.get(), k, p), gsl_matrix_get(out.get(), k, 0));
}

TEST(Mlp, TrainMatchesTheReferenceExactly) {
  for (const auto& c : net_cases) {
    mlp net = make_net(c.sizes, c.tangent, c.softmax, 21);
    reference_net ref(net);
    const std::size_t patterns = 9;
    matrix_owner in = pattern_matrix(net.input_size, patterns, 4);
    matrix_owner des = pattern_matrix(net.output_size, patterns, 5);
    // Halving and adding 0.5 maps -1 to 0 and 1 to 1, which moves the targets towards the range of
    // logistic and softmax outputs.
    if (!c.tangent || c.softmax) gsl_matrix_scale(des.get(), 0.5), gsl_matrix_add_constant(des.get(), 0.5);
    // Both sides carry their weights from pass to pass, so a rounding difference in an early step
    // would still show after the third.
    for (int pass = 0; pass < 3; ++pass) {
      net.train(in.get(), des.get(), 0.08);
      ref.train(in.get(), des.get(), 0.08);
    }
    ref.expect_equal_to(net);
  }
}

// An activation that the network does not know by type, so that it goes
// through the virtual calls instead of the inlined kernels.
class through_virtual_calls final : public activ_function {
 public:
  // Takes over the wrapped activation, which must not be null because each call is passed on to
  // it.
  explicit through_virtual_calls(std::unique_ptr<activ_function> inner) : inner_(std::move(inner)) {}
  double value(double x) const override { return inner_->value(x); }
  double inverse(double y) const override { return inner_->inverse(y); }
  double derivative(double y) const override { return inner_->derivative(y); }

 private:
  std::unique_ptr<activ_function> inner_;
};

// The pattern's loss from a forward pass alone: half the squared error, or
// the cross-entropy behind a softmax output.
double loss_of(mlp& net, const gsl_vector* x, const gsl_vector* d) {
  // Runs a forward pass and so replaces net.hidden, which is why the network is not const here.
  vector_owner y = net.forward_vector(x);
  double loss = 0.0;
  for (std::size_t k = 0; k < y->size; ++k) {
    const double yk = gsl_vector_get(y.get(), k), dk = gsl_vector_get(d, k);
    // The half cancels the 2 from differentiating the square, so the slope in y is y - d, matching
    // the error term used in training.
    loss += net.softmax_output ? -dk * std::log(yk) : 0.5 * (dk - yk) * (dk - yk);
  }
  return loss;
}

// One training step on one pattern moves every weight by rate times the
// loss's negative gradient, here worked out by central differences of
// forward passes: a wrong derivative anywhere in back-propagation shows.
TEST(Mlp, ATrainingStepFollowsTheLossGradientForEveryActivationAndKernel) {
  random_source random;
  struct gradient_case {
    std::initializer_list<int> sizes;
    bool tangent, softmax, virtual_calls;
  };
  const gradient_case cases[] = {
      {{3, 4, 2}, true, false, false},  {{3, 4, 2}, true, false, true},   {{3, 4, 2}, false, false, false},
      {{3, 4, 2}, false, false, true},  {{4, 5, 3, 3}, true, false, false}, {{4, 5, 3, 3}, false, false, true},
      {{4, 5, 3, 3}, false, true, false}, {{4, 5, 3, 3}, true, true, true},
  };
  for (const gradient_case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.tangent ? "tanh" : "logistic") << (c.softmax ? " softmax" : "")
                                    << (c.virtual_calls ? " virtual" : " inlined") << " " << c.sizes.size());
    random.seed(31);
    std::unique_ptr<activ_function> f = kind(c.tangent);
    // The wrapper computes the same values as the activation inside it, so the inlined and virtual
    // cases must both meet the same gradients.
    if (c.virtual_calls) f = std::make_unique<through_virtual_calls>(std::move(f));
    mlp net(random, sizes_of(c.sizes), std::move(f), c.softmax);
    matrix_owner in = pattern_matrix(net.input_size, 1, 9);
    vector_owner x = make_vector(net.input_size), d = make_vector(net.output_size);
    gsl_matrix_get_col(x.get(), in.get(), 0);
    // Targets for tanh are 0.8 and -0.3, inside the open range it can reach. Index 1 exists
    // because the cases all have at least two outputs.
    for (int k = 0; k < net.output_size; ++k)  // a one-hot target suits every output kind
      gsl_vector_set(d.get(), k, k == 1 ? (c.tangent && !c.softmax ? 0.8 : 1.0) : (c.tangent && !c.softmax ? -0.3 : 0.0));

    const auto before = copy_weights(net);
    // The central difference is off by about h squared, 1e-10, and rounding adds roughly 1e-11;
    // both are far below the tolerance used later.
    const double h = 1e-5;
    std::vector<std::vector<double>> numeric;
    for (auto& w : net.weights) {
      numeric.emplace_back();
      // One index runs over the elements row by row, which needs rows stored without gaps.
      for (std::size_t e = 0; e < w->size1 * w->size2; ++e) {
        const double kept = w->data[e];
        w->data[e] = kept + h;
        const double up = loss_of(net, x.get(), d.get());
        w->data[e] = kept - h;
        const double down = loss_of(net, x.get(), d.get());
        // Puts back the saved value, since adding and subtracting h need not return to exactly the
        // same double. The training step must start from the weights in before.
        w->data[e] = kept;
        numeric.back().push_back((up - down) / (2 * h));
      }
    }
    const double rate = 0.01;
    net.train_vector(x.get(), d.get(), rate);
    // The hidden error terms sum over the next hidden layer's bias unit too,
    // whose "derivative" at its activation -1 is 0 for tanh but -2 for the
    // logistic: below the last hidden layer a logistic network's step is the
    // written rule's, not the gradient.
    const std::size_t first_exact = c.tangent ? 0 : net.weights.size() - std::min<std::size_t>(2, net.weights.size());
    double largest = 0.0;
    for (std::size_t i = first_exact; i < net.weights.size(); ++i)
      for (std::size_t e = 0; e < numeric[i].size(); ++e) {
        // Dividing by the rate turns the change into the negative gradient. Weights into a bias
        // unit give 0 on both sides, as that unit's sum is discarded.
        const double step = (net.weights[i]->data[e] - before[i]->data[e]) / rate;
        largest = std::max(largest, std::fabs(step));
        ASSERT_NEAR(step, -numeric[i][e], 1e-6 + 1e-5 * std::fabs(step)) << "weights " << i << ", element " << e;
      }
    EXPECT_GT(largest, 1e-3);  // the check had gradients to compare
  }
}

TEST(Mlp, RateZeroChangesNothingAndOneColumnTrainIsTrainVector) {
  for (const auto& c : net_cases) {
    // Two networks from one seed start equal. The pass at rate 0 leaves a as it was, so it can
    // still be compared with b afterwards.
    mlp a = make_net(c.sizes, c.tangent, c.softmax, 8);
    mlp b = make_net(c.sizes, c.tangent, c.softmax, 8);
    matrix_owner in = pattern_matrix(a.input_size, 5, 6);
    matrix_owner des = pattern_matrix(a.output_size, 5, 7);
    const auto before = copy_weights(a);
    a.train(in.get(), des.get(), 0.0);
    expect_same_weights(copy_weights(a), before);

    // A view of column 2 alone that keeps the full matrix's row spacing, so train must not assume
    // that the rows lie back to back.
    gsl_matrix_const_view in_col = gsl_matrix_const_submatrix(in.get(), 0, 2, in->size1, 1);
    gsl_matrix_const_view des_col = gsl_matrix_const_submatrix(des.get(), 0, 2, des->size1, 1);
    a.train(&in_col.matrix, &des_col.matrix, 0.01);
    gsl_vector_const_view in_vec = gsl_matrix_const_column(in.get(), 2);
    gsl_vector_const_view des_vec = gsl_matrix_const_column(des.get(), 2);
    b.train_vector(&in_vec.vector, &des_vec.vector, 0.01);
    expect_same_weights(copy_weights(a), copy_weights(b));
    // Shows that the step did something. The last matrix is used because in a 2, 1, 2 network
    // weights[0] feeds only the bias unit and never changes.
    EXPECT_FALSE(gsl_matrix_equal(a.weights.back().get(), before.back().get()));
  }
}

TEST(Mlp, WrongShapesAreReportedAndChangeNothing) {
  mlp net = make_net({3, 4, 2}, true, false, 2);
  const auto before = copy_weights(net);
  matrix_owner wrong_in = make_matrix(4, 2), in = make_matrix(3, 2), wrong_des = make_matrix(3, 2),
               short_des = make_matrix(2, 1);
  vector_owner wrong_vec = make_vector(2), des_vec = make_vector(2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(net.forward(wrong_in.get()), nullptr);
  EXPECT_EQ(net.forward_vector(wrong_vec.get()), nullptr);
  // The temporary target matrix lives until the end of the statement, so its pointer holds for the
  // whole call.
  net.train(wrong_in.get(), make_matrix(2, 2).get(), 0.1);
  net.train(in.get(), wrong_des.get(), 0.1);
  net.train(in.get(), short_des.get(), 0.1);
  net.train_vector(wrong_vec.get(), des_vec.get(), 0.1);
  const std::string out = testing::internal::GetCapturedStdout();
  // Six refused calls, one line each: wrong input rows, wrong target rows, or fewer target columns
  // than patterns.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6) << out;
  // A refused forward pass must not leave a hidden matrix behind either.
  EXPECT_EQ(net.hidden, nullptr);
  expect_same_weights(copy_weights(net), before);
}

TEST(Mlp, SaveAndLoadRoundTripInPercentEForm) {
  scratch_dir dir;
  const std::string wdir = dir.file("deep/er/save/");
  mlp net = make_net({4, 5, 3, 2}, true, false, 4);
  ASSERT_TRUE(save_weights(wdir, net.weights));
  // The form of %e: one digit, six decimals, and an exponent of two or three digits with its sign.
  const std::regex e_form(R"([-]?[0-9]\.[0-9]{6}e[-+][0-9]{2,3})");
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string text = read_text(wdir + "W_" + std::to_string(i) + ".txt");
    const auto lines = lines_of(text);
    const gsl_matrix* w = net.weights[i].get();
    ASSERT_EQ(lines.size(), w->size1 * w->size2) << i;
    EXPECT_EQ(text.back(), '\n');
    for (std::size_t n = 0; n < lines.size(); ++n) {
      EXPECT_TRUE(std::regex_match(lines[n], e_form)) << lines[n];
      char expected[32];
      std::snprintf(expected, sizeof expected, "%e", gsl_matrix_get(w, n / w->size2, n % w->size2));
      EXPECT_EQ(lines[n], expected);  // row-major, one value per line
    }
  }
  // Four layers have three weight matrices between them, numbered from 0.
  EXPECT_FALSE(std::filesystem::exists(wdir + "W_3.txt"));

  // Another seed makes the starting weights differ, so agreement after loading can only come from
  // the files.
  mlp other = make_net({4, 5, 3, 2}, true, false, 77);
  ASSERT_TRUE(load_weights(wdir, other.weights));
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t k = 0; k < net.weights[i]->size1 * net.weights[i]->size2; ++k) {
      const double a = net.weights[i]->data[k], b = other.weights[i]->data[k];
      // Six decimals after a leading digit of at least 1 leave a relative error of at most 5e-7.
      EXPECT_LE(std::fabs(a - b), 5e-7 * std::fabs(a)) << i << ":" << k;
    }
}

TEST(Mlp, ThreeLayerSaveWritesTwoFilesOfTheStatedLineCounts) {
  scratch_dir dir;
  // Makes relative paths resolve inside the scratch directory. Declared after dir, it is destroyed
  // before it.
  working_dir here(dir.path());
  mlp net = make_net({12, 20, 1}, true, false, 1);
  ASSERT_TRUE(save_weights("save/", net.weights));
  // The matrices are 20 x 12 and 1 x 20, with one number on each line.
  EXPECT_EQ(lines_of(read_text("save/W_0.txt")).size(), 240u);
  EXPECT_EQ(lines_of(read_text("save/W_1.txt")).size(), 20u);
  std::size_t files = 0;
  // The bool adds 1 for each regular file, so a leftover temporary would raise the count to 3.
  for (const auto& entry : std::filesystem::directory_iterator("save")) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);  // no temporary left behind

  // A directory that cannot be made: one line, false, nothing half-written.
  write_text("blocker", "a file where the directory should go");
  testing::internal::CaptureStdout();
  // blocker is a regular file, so no directory can be made beneath it. The single line, naming
  // W_0.txt, shows that saving ends at the first failure.
  EXPECT_FALSE(save_weights("blocker/save/", net.weights));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("blocker/save/W_0.txt"), std::string::npos) << out;
}

TEST(Mlp, LoadFailuresLeaveEveryWeightAsItWas) {
  scratch_dir dir;
  mlp source = make_net({3, 4, 2}, false, false, 6);
  const std::string good = dir.file("good/");
  ASSERT_TRUE(save_weights(good, source.weights));
  const std::string w0 = read_text(good + "W_0.txt"), w1 = read_text(good + "W_1.txt");
  // Keeps the first line with its newline. The matrix is 2 x 4, hence the 8 numbers.
  std::string w1_short = w1.substr(0, w1.find('\n') + 1);  // 1 of 8 numbers
  std::string w1_bad = "abc\n" + w1;

  // The pointers refer to the strings above, which stay alive for the loop; null means the file is
  // not written. Three cases pair a good W_0.txt with a missing or bad W_1.txt, so weights may be
  // replaced only after both files have been read.
  struct { const char* name; const char* w0; const char* w1; const char* expect; } cases[] = {
      {"missing_dir", nullptr, nullptr, "keeping the current weights"},
      {"missing_file/", w0.c_str(), nullptr, "W_1.txt"},
      {"short_file/", w0.c_str(), w1_short.c_str(), "W_1.txt"},
      {"bad_token/", w0.c_str(), w1_bad.c_str(), "W_1.txt"},
  };
  for (const auto& c : cases) {
    // File names are appended directly, so the path must end in a slash; the first name has none
    // and gets it here.
    const std::string wdir = dir.file(c.name) + (c.w0 ? "" : "/");
    if (c.w0) write_text(wdir + "W_0.txt", c.w0);
    if (c.w1) write_text(wdir + "W_1.txt", c.w1);
    // Seeded differently from the saved network, so a W_0.txt applied too early would show up in
    // the comparison with before.
    mlp net = make_net({3, 4, 2}, false, false, 60);
    const auto before = copy_weights(net);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_weights(wdir, net.weights)) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    expect_same_weights(copy_weights(net), before);
  }
}

}  // namespace
