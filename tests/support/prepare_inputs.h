// Made-up data sets as the keys before a preparation step write them, put
// into the working directory under the names that step reads: the scene
// data set of key g, the learner's step logs, the inputs of the random-start
// reservoir. Random values come from the program's random source, so a test
// seeds it for the same data.
#pragma once

#include "numerics/gsl_owners.h"
#include "numerics/random_source.h"

#include <cstddef>
#include <string>

// The collection order of key g: sample i has shape order i / 36, colour
// order (i / 6) mod 6 and query i mod 6 over the lexicographic orders of 0, 1, 2.
inline constexpr int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
inline constexpr const char* shape_words[] = {"box", "cyl", "sph"};
inline constexpr const char* colour_words[] = {"red", "green", "blue"};
inline constexpr const char* query_words[] = {"q_box", "q_cyl", "q_sph", "q_red", "q_green", "q_blue"};

// The location that answers sample i's query.
int answer_of(int i);

// Writes m as a matrix text file (a failure fails the test).
void put(const matrix_owner& m, const std::string& path);

// rows x cols values in [-0.5, 0.5) from the random source.
matrix_owner random_values(random_source& random, std::size_t rows, std::size_t cols);

// A scene data set laid out as key g writes it, with sparse random "image"
// rows: input.txt, desired.txt and command_desc.txt.
void put_scene_data_set(random_source& random);

// Step logs as the learner writes them: one fprint_vector line per step;
// element e of step s holds s + e / 100. The inputs hold the learner's
// state: 12 values, or 15 with the hand-to-target offset. Log number
// short_log (0 to 3) holds short_steps steps instead.
void put_step_logs(std::size_t steps, std::size_t short_log = 99, std::size_t short_steps = 0,
                   std::size_t input_width = 12);

// Key 5's five inputs, where each scene's representation carries its query
// word, so that the word is learnable from the input.
void put_randstart_files(random_source& random);
