/*
 * Checks small matrix helpers: picking a winner per column, scoring, splitting and shuffling
 * paired columns, and printing. Split and shuffle inputs store the column number as the value and
 * its negative in the partner matrix, so a result shows by itself where each column came from. The
 * shuffle is tested first by its properties and then against swaps made here with GSL's own
 * generator. Printing is compared as whole text, separators at line ends included.
 */
#include "numerics/column_split.h"
#include "numerics/matrix_print.h"
#include "numerics/scoring.h"
#include "tests/test_support.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies a column, whose elements lie apart in GSL's row-major storage, into a vector that can be
// compared with ==.
std::vector<double> column(const gsl_matrix* m, std::size_t j) {
  std::vector<double> c;
  for (std::size_t i = 0; i < m->size1; ++i) c.push_back(gsl_matrix_get(m, i, j));
  return c;
}

TEST(WinnerTakeAll, FirstMaximumWinsAndNegativeColumnsHaveNoWinner) {
  // Column 0 has 0.7 in rows 1 and 2 and the earlier row wins. Column 2 has 0.0 as its maximum and
  // still gets a winner, so only a maximum below zero, as in column 1, leaves a column empty.
  matrix_owner m = matrix_of(3, 3, {0.2, -0.3, -0.3,  //
                                    0.7, -0.1, 0.0,   //
                                    0.7, -0.5, -0.2});
  winner_take_all(m.get());
  EXPECT_EQ(column(m.get(), 0), (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(column(m.get(), 1), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(column(m.get(), 2), (std::vector<double>{0, 1, 0}));
}

TEST(Scoring, SuccessRateCountsWholeColumns) {
  matrix_owner desired = matrix_of(2, 4, {1, 0, 1, 0, 0, 1, 0, 1});
  matrix_owner same = matrix_of(2, 4, {1, 0, 1, 0, 0, 1, 0, 1});
  EXPECT_EQ(success_rate(desired.get(), same.get()), 1.0);
  // Three of four columns still match, which gives 0.75; counting elements would give 7 / 8 =
  // 0.875.
  gsl_matrix_set(same.get(), 1, 2, 1.0);  // column 2 now differs in one element
  EXPECT_EQ(success_rate(desired.get(), same.get()), 0.75);
}

TEST(Scoring, RmsErrorAndItsShapeWarning) {
  matrix_owner zeros = make_matrix(2, 2);
  matrix_owner ones = matrix_of(2, 2, {1, 1, 1, 1});
  // All four differences are 1, so their mean square and its root are 1 as well.
  EXPECT_DOUBLE_EQ(rms_error(zeros.get(), ones.get()), 1.0);
  matrix_owner tall = make_matrix(3, 2);
  testing::internal::CaptureStdout();
  // A shape mismatch also returns 0.0, the value of a perfect match, so the printed warning is
  // what tells the two apart.
  EXPECT_EQ(rms_error(zeros.get(), tall.get()), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Nesuhlasia rozmery matic!");
}

TEST(ColumnSplit, SplitsAtTheTruncatedProduct) {
  // 216 * 0.8 = 172.8 gives 172 where rounding would give 173. 5905 * 0.6 must come out as 3543
  // although the double nearest 0.6 lies slightly below it.
  struct { std::size_t columns; double fraction; std::size_t train; } cases[] = {
      {216, 0.7, 151}, {216, 0.8, 172}, {216, 0.9, 194}, {5905, 0.9, 5314}, {5905, 0.6, 3543}};
  for (const auto& c : cases) {
    matrix_owner in = make_matrix(2, c.columns), des = make_matrix(1, c.columns);
    for (std::size_t j = 0; j < c.columns; ++j) {
      gsl_matrix_set(in.get(), 0, j, j);
      gsl_matrix_set(des.get(), 0, j, -double(j));
    }
    matrix_owner tr_in, tr_des, te_in, te_des;
    // The four owners start empty and are filled by the call; the ASSERT keeps the lines below
    // from following null pointers.
    ASSERT_TRUE(split_columns(in.get(), des.get(), tr_in, tr_des, te_in, te_des, c.fraction));
    EXPECT_EQ(tr_in->size2, c.train);
    EXPECT_EQ(te_in->size2, c.columns - c.train);
    // Training columns end at train - 1 and test columns start at train, without gap or overlap:
    // for 216 and 0.7 that is 0 to 150, then 151 onwards.
    EXPECT_EQ(gsl_matrix_get(te_in.get(), 0, 0), double(c.train));
    EXPECT_EQ(gsl_matrix_get(te_des.get(), 0, 0), -double(c.train));
    EXPECT_EQ(gsl_matrix_get(tr_des.get(), 0, c.train - 1), -double(c.train - 1));
  }
}

TEST(ColumnSplit, RefusesAnEmptySide) {
  matrix_owner in = make_matrix(1, 3), des = make_matrix(1, 3);
  matrix_owner a, b, c, d;
  testing::internal::CaptureStdout();
  // 3 * 0.2 truncates to 0 training columns, and the fraction 1.0 in the next call leaves 0 test
  // columns.
  EXPECT_FALSE(split_columns(in.get(), des.get(), a, b, c, d, 0.2));
  EXPECT_FALSE(split_columns(in.get(), des.get(), a, b, c, d, 1.0));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR"), std::string::npos);
  EXPECT_FALSE(a);
}

TEST(ColumnShuffle, KeepsPairsTogetherAndRepeatsFromRunToRun) {
  matrix_owner a = make_matrix(2, 216), b = make_matrix(1, 216);
  for (std::size_t j = 0; j < 216; ++j) {
    // Each column carries its number in three places, so a column torn from its partner shows in
    // the checks after the shuffle.
    gsl_matrix_set(a.get(), 0, j, j);
    gsl_matrix_set(a.get(), 1, j, 1000 + j);
    gsl_matrix_set(b.get(), 0, j, -double(j));
  }
  shuffle_columns(a.get(), b.get());
  std::vector<double> first = column(a.get(), 0);
  std::vector<bool> seen(216, false);
  bool moved = false;
  for (std::size_t j = 0; j < 216; ++j) {
    const double k = gsl_matrix_get(a.get(), 0, j);
    EXPECT_EQ(gsl_matrix_get(a.get(), 1, j), 1000 + k);
    EXPECT_EQ(gsl_matrix_get(b.get(), 0, j), -k);
    // 216 columns marking 216 different slots proves a permutation: a duplicated column would
    // leave some slot unmarked.
    seen[static_cast<std::size_t>(k)] = true;
    // Guards against a shuffle that does nothing, which would pass the pairing checks.
    moved = moved || k != double(j);
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 216);

  // A second matrix pair shuffled by a fresh call gets the same order: the
  // generator restarts from GSL's default seed every time.
  matrix_owner c = make_matrix(1, 216), d = make_matrix(1, 216);
  for (std::size_t j = 0; j < 216; ++j) gsl_matrix_set(c.get(), 0, j, j);
  shuffle_columns(c.get(), d.get());
  for (std::size_t j = 0; j < 216; ++j) EXPECT_EQ(gsl_matrix_get(c.get(), 0, j), gsl_matrix_get(a.get(), 0, j));
}

// The order is that of swapping column i with column order[i], i upwards,
// order being an index list shuffled by the freshly seeded generator; twice
// in a row (as a fit shuffles every pass) and for several column counts.
TEST(ColumnShuffle, IsTheSwapsOfAShuffledIndexList) {
  for (std::size_t n : {1u, 2u, 7u, 216u, 5314u}) {
    // The second matrix has two columns more than the first. Indices in order stay below n, so
    // those two must keep their places.
    matrix_owner a = make_matrix(3, n), b = make_matrix(1, n + 2), ra = make_matrix(3, n), rb = make_matrix(1, n + 2);
    for (std::size_t j = 0; j < n + 2; ++j) {
      if (j < n)
        for (std::size_t r = 0; r < 3; ++r) gsl_matrix_set(a.get(), r, j, 10.0 * j + r);
      gsl_matrix_set(b.get(), 0, j, -double(j));
    }
    gsl_matrix_memcpy(ra.get(), a.get());
    gsl_matrix_memcpy(rb.get(), b.get());
    // The second pass starts from the arrangement the first one left; neither pair is reset.
    for (int pass = 0; pass < 2; ++pass) {
      shuffle_columns(a.get(), b.get());
      std::vector<int> order(n);
      for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
      // A new generator for each pass starts from the default seed, so both passes use the same
      // order.
      gsl_rng* g = gsl_rng_alloc(gsl_rng_mt19937);
      gsl_ran_shuffle(g, order.data(), n, sizeof(int));
      gsl_rng_free(g);
      for (std::size_t i = 0; i < n; ++i) {
        // Successive swaps differ from gathering column order[i] into place i. With order 1, 2, 0
        // the swaps turn columns 0, 1, 2 into 1, 0, 2, then 1, 2, 0 and finally 0, 2, 1, whereas
        // gathering would give 1, 2, 0.
        gsl_matrix_swap_columns(ra.get(), i, static_cast<std::size_t>(order[i]));
        gsl_matrix_swap_columns(rb.get(), i, static_cast<std::size_t>(order[i]));
      }
      EXPECT_TRUE(gsl_matrix_equal(a.get(), ra.get())) << n << " columns, pass " << pass;
      EXPECT_TRUE(gsl_matrix_equal(b.get(), rb.get())) << n << " columns, pass " << pass;
    }
  }
}

TEST(MatrixPrint, PrintsFourDecimalsAndLogsFifteen) {
  matrix_owner m = matrix_of(2, 1, {1, -0.5});
  testing::internal::CaptureStdout();
  print_matrix(m.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "+1.0000 \n-0.5000 \n\n");
  scratch_dir dir;
  FILE* f = std::fopen(dir.file("log.txt").c_str(), "w");
  vector_owner v = make_vector(2);
  gsl_vector_set(v.get(), 0, 0.25);
  gsl_vector_set(v.get(), 1, -1);
  fprint_vector(v.get(), f);
  // Closing flushes the buffered text; reading the file earlier could find it empty.
  std::fclose(f);
  EXPECT_EQ(read_text(dir.file("log.txt")), "+0.250000000000000 \t-1.000000000000000 \t\n");
}

}  // namespace
