/*
 * Writes made-up input files into the working directory. The scene set and the random-start files
 * number their 216 samples alike and take the target row from answer_of, so their answers agree.
 * Matrices are filled in memory and go out through put, while step logs are written line by line.
 * The order of draws decides which data a seed gives.
 */
#include "tests/support/prepare_inputs.h"

#include "numerics/matrix_file.h"
#include "numerics/matrix_print.h"
#include "numerics/random_source.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

// Queries 0 to 2 ask for a shape, 3 to 5 for a colour. Sample 46 has colour order {0, 2, 1} and k
// = 4, so colour 1, found at location 2. For i from 0 to 215 each order holds every value, so -1
// is not reached.
int answer_of(int i) {
  const int* shapes = orders[i / 36];
  const int* colours = orders[(i / 6) % 6];
  const int k = i % 6;
  for (int m = 0; m < 3; ++m)
    if ((k < 3 && shapes[m] == k) || (k >= 3 && colours[m] == k - 3)) return m;
  return -1;
}

// A failed ASSERT_TRUE returns from put alone; its caller goes on.
void put(const matrix_owner& m, const std::string& path) { ASSERT_TRUE(write_matrix(m.get(), path)); }

matrix_owner random_values(random_source& random, std::size_t rows, std::size_t cols) {
  matrix_owner m = make_matrix(rows, cols);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) at(m.get(), r, c) = random.draw() / 32767.0 - 0.5;
  return m;
}

void put_scene_data_set(random_source& random) {
  matrix_owner input = make_matrix(1501, 216), desired = make_matrix(3, 216);
  std::string desc;
  for (int i = 0; i < 216; ++i) {
    const int* shapes = orders[i / 36];
    const int* colours = orders[(i / 6) % 6];
    const int k = i % 6;
    for (int r = 0; r < 1200; ++r) at(input.get(), r, i) = random.draw() % 10 == 0 ? 1.0 : 0.0;
    // Each location has 60 rows, 20 per colour: colour 1 at location 2 fills rows 1340 to 1359.
    // Shapes reach only the target and the description.
    for (int m = 0; m < 3; ++m)
      for (int b = 0; b < 20; ++b) at(input.get(), 1200 + 60 * m + 20 * colours[m] + b, i) = 1.0;
    for (int b = 0; b < 20; ++b) at(input.get(), 1380 + 20 * k + b, i) = 1.0;
    at(input.get(), 1500, i) = -1.0;
    at(desired.get(), answer_of(i), i) = 1.0;
    for (int m = 0; m < 3; ++m) desc += std::string(shape_words[shapes[m]]) + " ";
    for (int m = 0; m < 3; ++m) desc += std::string(colour_words[colours[m]]) + " ";
    desc += std::string(query_words[k]) + "\n";
  }
  put(input, "input.txt");
  put(desired, "desired.txt");
  write_text("command_desc.txt", desc);
}

void put_step_logs(std::size_t steps, std::size_t short_log, std::size_t short_steps,
                   std::size_t input_width) {
  const char* names[] = {"actor_input.txt", "actor_desired.txt", "critic_input.txt", "critic_desired.txt"};
  const std::size_t widths[] = {input_width, 4, input_width, 1};
  for (std::size_t f = 0; f < 4; ++f) {
    FILE* out = std::fopen(names[f], "w");
    ASSERT_NE(out, nullptr);
    vector_owner v = make_vector(widths[f]);
    // A short_log outside 0 to 3 matches no file, so all four logs get the full steps.
    const std::size_t n = f == short_log ? short_steps : steps;
    for (std::size_t s = 0; s < n; ++s) {
      // Element 3 of step 7 is 7.03.
      for (std::size_t e = 0; e < widths[f]; ++e) gsl_vector_set(v.get(), e, s + e / 100.0);
      fprint_vector(v.get(), out);
    }
    std::fclose(out);
  }
}

void put_randstart_files(random_source& random) {
  matrix_owner p3 = make_matrix(3, 900), h3 = random_values(random, 40, 900);
  // Classes come in runs of 300 columns: column 650 is class 2.
  for (int c = 0; c < 900; ++c) at(p3.get(), c / 300, c) = 1.0;
  matrix_owner d1 = make_matrix(6, 216), h1 = random_values(random, 50, 216), s = make_matrix(3, 216);
  for (int i = 0; i < 216; ++i) {
    at(d1.get(), i % 6, i) = 1.0;
    // Overwrites the random rows 0 to 5 with the query; rows 6 to 48 stay random.
    for (int k = 0; k < 6; ++k) at(h1.get(), k, i) = k == i % 6 ? 1.0 : 0.0;
    at(h1.get(), 49, i) = -1.0;
    at(s.get(), answer_of(i), i) = 1.0;
  }
  put(p3, "./lang/lang_desired_3_randstart.txt");
  put(h3, "./lang/lang_hidden_3_randstart.txt");
  put(d1, "./lang/lang_desired_1.txt");
  put(h1, "./lang/lang_hidden_1.txt");
  put(s, "./lang/desired.txt");
}
