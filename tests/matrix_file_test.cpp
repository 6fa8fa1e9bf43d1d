/*
 * Compares a formatter with 25 decimals byte for byte against the C library, then writes and reads
 * matrices as text files. The file tests work in scratch directories of their own, so they share
 * nothing and can run in any order. A round trip goes from a matrix through write_matrix to the
 * text and back through read_matrix, which is told the shape by its caller. Failure tests capture
 * standard output around the call and check the empty or false result together with the wording
 * and number of lines printed.
 */
#include "numerics/matrix_file.h"
#include "numerics/number_format.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <sys/stat.h>

namespace {

// The yardstick for the tests below. The longest finite double needs 309 integer digits, so with
// sign, point, 25 decimals and the terminator it takes 337 bytes, which fit in the 400.
std::string c_format(double x) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%+.25f", x);
  return buffer;
}

// The returned length bounds the string, so the comparison does not depend on a terminating NUL in
// the buffer.
std::string fast_format(double x) {
  char buffer[format_fixed25_max];
  return std::string(buffer, format_fixed25(x, buffer));
}

TEST(NumberFormat, MatchesTheCLibraryOnSpecialValues) {
  // Several values sit at the edge of the last printed place. 2^-26 has exactly 26 decimals ending
  // in 5, a true tie at the 25th, while 3 * 2^-27 ends in 75 and lies clearly past the half. Tiny
  // negatives must keep their minus sign although all their printed digits are 0.
  const double cases[] = {0.0, -0.0, 1.0, -2.5, 0.125, 1e-30, -1e-30, 5e-26, 1.5e-25, 2.5e-25,
                          std::ldexp(1.0, -26), -std::ldexp(3.0, -27), 0.1, 1.0 / 3.0, 123456.789,
                          std::ldexp(1.0, 40) - 1, std::ldexp(1.0, 40), 1e300, -1e-320,
                          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), std::nan("")};
  // Comparing text rather than numbers tells -0.0 from 0.0 and lets NaN be checked at all, since
  // NaN equals nothing.
  for (double x : cases) EXPECT_EQ(fast_format(x), c_format(x)) << "value " << x;
}

TEST(NumberFormat, MatchesTheCLibraryOnRandomValues) {
  // A constant seed repeats the same values from run to run, so a failure can be reproduced.
  std::mt19937_64 generator(12345);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    double x;
    if (i % 2 == 0) {
      // The power of ten runs from -20 to 9: i = 0 gives 1e-20 and i = 58 gives 1e9. This covers
      // ordinary magnitudes, which random bit patterns seldom hit.
      x = unit(generator) * std::pow(10.0, (i / 2) % 30 - 20);
    } else {
      std::uint64_t b = bits(generator);
      // Random bits taken as a double reach huge and subnormal exponents alike. Patterns that are
      // infinite or NaN are skipped, as the special values above include both.
      std::memcpy(&x, &b, sizeof x);
      if (!std::isfinite(x)) continue;
    }
    // Stops at the first mismatch; an EXPECT here could print up to 200000 failures.
    ASSERT_EQ(fast_format(x), c_format(x)) << "bits of " << x;
  }
}

TEST(MatrixFile, WritesTheExactTextFormatAndReadsItBackByCount) {
  scratch_dir dir;
  matrix_owner m = matrix_of(2, 3, {1, -2.5, 0, 0.125, 3, -1});
  ASSERT_TRUE(write_matrix(m.get(), dir.file("m.txt")));
  // The text has an explicit sign, a space after each value including a row's last, and an empty
  // line at the end.
  EXPECT_EQ(read_text(dir.file("m.txt")),
            "+1.0000000000000000000000000 -2.5000000000000000000000000 +0.0000000000000000000000000 \n"
            "+0.1250000000000000000000000 +3.0000000000000000000000000 -1.0000000000000000000000000 \n"
            "\n");
  // The 2 x 3 file is asked for as 3 x 2: numbers are taken in file order and fill the result row
  // by row, whatever the line breaks. The third number, 0, therefore lands at row 1, column 0.
  matrix_owner back = read_matrix(dir.file("m.txt"), 3, 2);
  ASSERT_TRUE(back);
  const double expected[3][2] = {{1, -2.5}, {0, 0.125}, {3, -1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(gsl_matrix_get(back.get(), i, j), expected[i][j]);
}

TEST(MatrixFile, RoundTripsEveryDoubleItWrites) {
  scratch_dir dir;
  matrix_owner m = make_matrix(7, 9);
  std::mt19937 generator(3);
  std::normal_distribution<double> normal(0.0, 100.0);
  for (std::size_t i = 0; i < 7; ++i)
    for (std::size_t j = 0; j < 9; ++j) gsl_matrix_set(m.get(), i, j, normal(generator));
  ASSERT_TRUE(write_matrix(m.get(), dir.file("sub/dir/m.txt")));  // parents are created
  matrix_owner back = read_matrix(dir.file("sub/dir/m.txt"), 7, 9);
  ASSERT_TRUE(back);
  // Rounding to 25 decimals shifts a value by at most 5e-26, far inside the 1e-12 allowed here.
  for (std::size_t i = 0; i < 7; ++i)
    for (std::size_t j = 0; j < 9; ++j)
      EXPECT_NEAR(gsl_matrix_get(back.get(), i, j), gsl_matrix_get(m.get(), i, j), 1e-12);
}

TEST(MatrixFile, ReadsOneValuePerLineAndExponentForms) {
  scratch_dir dir;
  write_text(dir.file("w.txt"), "1.000000e+00\n-2.500000e-01\n3e+000\n4\n");
  matrix_owner m = read_matrix(dir.file("w.txt"), 2, 2);
  ASSERT_TRUE(m);
  // Second in the file means row 0, column 1 of a 2 x 2 matrix. The third value, at row 1, column
  // 0, has a three-digit exponent, which must be accepted too.
  EXPECT_EQ(gsl_matrix_get(m.get(), 0, 1), -0.25);
  EXPECT_EQ(gsl_matrix_get(m.get(), 1, 0), 3.0);
}

TEST(MatrixFile, OnlyTheNumbersReadMustBeFinite) {
  scratch_dir dir;
  // Four numbers satisfy a 2 x 2 request, so the nan and inf behind them must not cause a refusal.
  write_text(dir.file("data.txt"), "1 2 3 4 nan inf\n");
  matrix_owner m = read_matrix(dir.file("data.txt"), 2, 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(gsl_matrix_get(m.get(), 1, 1), 4.0);
}

struct bad_file_case {
  // Ends up in the test's name through the lambda given to the suite, so it must be unique and
  // made of letters and digits.
  const char* name;
  const char* content;  // null: no file at all
  const char* message;  // expected part of the error line
};

class MatrixFileErrors : public ::testing::TestWithParam<bad_file_case> {};

TEST_P(MatrixFileErrors, PrintOneLineNamingTheFileAndGiveNothing) {
  const bad_file_case& c = GetParam();
  scratch_dir dir;
  const std::string path = dir.file("data.txt");
  // An empty string still creates a file, one with 0 numbers; a null pointer creates none.
  if (c.content) write_text(path, c.content);
  matrix_owner target = matrix_of(2, 2, {9, 9, 9, 9});
  testing::internal::CaptureStdout();
  matrix_owner m = read_matrix(path, 2, 2);
  // The second entry point fills a matrix the caller owns. Both calls run within one capture,
  // which is why two lines are expected below.
  const bool filled = read_matrix_into(path, target.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(m);
  EXPECT_FALSE(filled);
  // In the case "1 2 x3 4" the first two numbers are good, so a reader that stored values as it
  // went would have left 1 here.
  EXPECT_EQ(gsl_matrix_get(target.get(), 0, 0), 9.0);  // left as it was
  EXPECT_NE(out.find("data.txt"), std::string::npos) << out;
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // one line per call
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixFileErrors,
    ::testing::Values(bad_file_case{"missing", nullptr, "expected a 2 x 2 matrix"},
                      bad_file_case{"short", "1 2 3\n", "holds 3 numbers; a 2 x 2 matrix needs 4"},
                      bad_file_case{"empty", "", "holds 0 numbers"},
                      bad_file_case{"token", "1 2 x3 4", "\"x3\" (number 3) is not a number"},
                      bad_file_case{"glued", "1 2 3abc 4", "\"3abc\""},
                      bad_file_case{"nan", "1 2\nnan 4", "\"nan\" (number 3) is not a finite number"},
                      bad_file_case{"infinity", "1 -inf 3 4", "\"-inf\" (number 2) is not a finite number"},
                      bad_file_case{"overflow", "1 2 3 1e999", "\"1e999\" (number 4) is not a finite number"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that are no data set in a data set's place: each is refused in one
// line that quotes the offending token printably, without reading further
// than that token (a FIFO is never opened for reading, so nothing blocks),
// and without allocating for a request the file cannot fill.
TEST(MatrixFile, SpecialAndHugeFilesAreRefusedAtTheirFirstBadToken) {
  namespace fs = std::filesystem;
  // The inner lambda captures a copy of the bytes, because the argument is usually a temporary
  // that is gone before the maker runs.
  const auto with_bytes = [](const std::string& bytes) {
    return [bytes](const std::string& path) { write_text(path, bytes); };
  };
  const struct {
    const char* name;
    // Puts the case's object at the given path. It returns void, as an ASSERT inside a lambda
    // requires.
    std::function<void(const std::string&)> make;
    std::size_t rows, cols;
    const char* message;
  } cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, 2, 2,
       "cannot read \"PATH\": it is not a regular file (expected a 2 x 2 matrix)"},
      {"a directory", [](const std::string& path) { fs::create_directory(path); }, 2, 2,
       "cannot read \"PATH\": it is a directory (expected a 2 x 2 matrix)"},
      {"a sparse file of NULs, 2 GB",
       [](const std::string& path) {
         write_text(path, "");
         // Growing the empty file fills it with NUL bytes. The cast makes the shift 64 bits wide;
         // 2 << 30 does not fit in a 32-bit int.
         fs::resize_file(path, std::uintmax_t{2} << 30);
       },
       3, 216,
       "\"PATH\": \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
       "\\x00...\" (number 1) is not a number (expected a 3 x 216 matrix)"},
      {"a NUL inside a token", with_bytes(std::string("1 2\0 3 4", 9)), 2, 2,
       "\"PATH\": \"2\\x00\" (number 2) is not a number"},
      {"a token longer than any number", with_bytes("1 " + std::string(5000, '7') + " 3 4"), 2, 2,
       "\"PATH\": \"77777777777777777777...\" (number 2) is not a number"},
      {"a huge request of a small file", with_bytes("1 2 3 4 5 6\n"), 1000000, 1000000,
       "\"PATH\" holds 6 numbers; a 1000000 x 1000000 matrix needs 1000000000000"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    const std::string path = dir.file("data.txt");
    c.make(path);
    testing::internal::CaptureStdout();
    matrix_owner m = read_matrix(path, c.rows, c.cols);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m) << c.name;
    std::string expected = "ERROR: " + std::string(c.message);
    // The scratch path is known only at run time, so the table holds the placeholder PATH, four
    // characters long. A message without it would make replace throw.
    expected.replace(expected.find("PATH"), 4, path);
    // A search allowed to match only at position 0 is a prefix test, so a case may leave out the
    // end of its line.
    EXPECT_EQ(out.rfind(expected, 0), 0u) << c.name << "\n" << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << "\n" << out;
  }
}

TEST(MatrixFile, AFailedWriteReportsItAndLeavesNoTemporaryFile) {
  scratch_dir dir;
  // A directory in the target's place makes the final rename fail, even for root.
  std::filesystem::create_directories(dir.path() / "target.txt" / "inner");
  matrix_owner m = matrix_of(1, 1, {1});
  testing::internal::CaptureStdout();
  const bool written = write_matrix(m.get(), dir.file("target.txt"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(written);
  EXPECT_NE(out.find("target.txt"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "target.txt" / "inner"));
  int entries = 0;
  // The iterator does not descend, so target.txt counts once and its inner directory not at all.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);  // the temporary file is gone
}

// A full disk (a file size limit here) while a matrix is written: one line
// with the system's reason, the old file kept, no temporary left.
TEST(MatrixFile, AWriteFailureNamesTheSystemsReasonAndKeepsTheOldFile) {
  scratch_dir dir;
  write_text(dir.file("target.txt"), "old\n");
  // At 29 characters a value, 10000 values go far beyond the 65536 bytes allowed below, so the
  // write must fail part way.
  matrix_owner m = fixed_pattern_matrix(100, 100, 5);  // about 290 kB of text
  testing::internal::CaptureStdout();
  bool written = true;
  {
    // The inner block ends the limit's lifetime right after the write, before the checks that
    // follow.
    file_size_limit limit(64 * 1024);
    written = write_matrix(m.get(), dir.file("target.txt"));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(written);
  // Equality with the whole output also rules out a second line, and the reason must be the failed
  // write's own.
  EXPECT_EQ(out, "ERROR: cannot write \"" + dir.file("target.txt") + "\": " + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(read_text(dir.file("target.txt")), "old\n");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
