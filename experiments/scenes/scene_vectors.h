// How a scene and a query become network input: the collection sample
// vector (a column of "input.txt"), its desired column, and the interactive
// scene vector. Rows after the image features are counted from the feature
// count.
#pragma once

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <cstddef>

// One feature per pixel of the 60 x 20 object edge image.
inline constexpr std::size_t scene_feature_count = 1200;
// Collection sample: features, three 60-row colour groups (20 rows per
// colour code), a 120-row query group (20 rows per query code), then -1.
inline constexpr std::size_t sample_block = 20;
inline constexpr std::size_t sample_rows = scene_feature_count + 3 * 3 * sample_block + 6 * sample_block + 1;
// Interactive vector: features, three colours, group index, query, then -1.
inline constexpr std::size_t interactive_rows = scene_feature_count + 19;
inline constexpr std::size_t scene_locations = 3;
inline constexpr std::size_t scene_layouts = 36;
inline constexpr std::size_t scene_queries = 6;
inline constexpr std::size_t scene_samples = scene_layouts * scene_queries;

// Column `column` of input (sample_rows rows) becomes the collection sample
// vector of the features, the colour codes of locations 0..2 and the query
// code; rows of codes outside their range stay 0. False after one error
// line when the shapes do not fit.
bool sample_column_fill(gsl_matrix* input, std::size_t column, const gsl_vector* features,
                        const gsl_vector* colours, int query);

// Column `column` of desired (3 rows): row m is 1 when location m holds the
// queried shape (query < 3) or colour (query >= 3), else 0.
void desired_column_fill(gsl_matrix* desired, std::size_t column, const gsl_vector* shapes,
                         const gsl_vector* colours, int query);

// The interactive scene vector (interactive_rows x 1): features, then one
// row each for the colour codes, the group index and the query code (a query
// code of -1 lands on the last group-index row), then -1. False after one
// error line when the shapes do not fit.
bool interactive_vector_fill(gsl_matrix* vector, const gsl_vector* features, const gsl_vector* colours, int group,
                             int query);
