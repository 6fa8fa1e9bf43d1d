/*
 * Encodes a scene and a query as groups of switched-on rows behind the image features. Both input
 * encoders check the sizes, copy the features, set the rows chosen by the codes to 1 and end with
 * a -1 row; the sample form spreads each choice over 20 rows, the interactive form uses one. They
 * do not clear the other rows, so the target must hold zeros beforehand. The desired column is
 * written in full.
 */
#include "experiments/scenes/scene_vectors.h"

#include "numerics/failure_line.h"
#include "numerics/gsl_owners.h"
#include "robot/scene_codes.h"

#include <cstdio>

namespace {

bool features_fit(const gsl_vector* features, const gsl_matrix* m, std::size_t rows, std::size_t column) {
  // The null test stands first because the next operand reads through the pointer.
  if (features != nullptr && features->size == scene_feature_count && m->size1 == rows && column < m->size2)
    return true;
  failure_line("ERROR: a scene vector needs %zu image features and a matrix of %zu rows\n", scene_feature_count,
               rows);
  return false;
}

void rows_set(gsl_matrix* m, std::size_t first, std::size_t count, std::size_t column, double value) {
  for (std::size_t r = first; r < first + count; ++r) at(m, r, column) = value;
}

void features_copy(gsl_matrix* m, std::size_t column, const gsl_vector* features) {
  for (std::size_t r = 0; r < features->size; ++r) at(m, r, column) = at(features, r);
}

// A place the vector lacks gives -1, which the encoders' range tests skip.
int code_at(const gsl_vector* v, std::size_t i) { return i < v->size ? scene_code(gsl_vector_get(v, i)) : -1; }

}  // namespace

bool sample_column_fill(gsl_matrix* input, std::size_t column, const gsl_vector* features,
                        const gsl_vector* colours, int query) {
  if (!features_fit(features, input, sample_rows, column)) return false;
  const std::size_t n = features->size;
  features_copy(input, column, features);
  for (std::size_t l = 0; l < scene_locations; ++l) {
    const int c = code_at(colours, l);
    // With 1200 features, location 1 and colour 2 set rows 1200 + 60 + 40 = 1300 to 1319.
    if (c >= 0 && c < 3) rows_set(input, n + 3 * sample_block * l + sample_block * c, sample_block, column, 1.0);
  }
  if (query >= 0 && query < static_cast<int>(scene_queries))
    rows_set(input, n + 9 * sample_block + sample_block * query, sample_block, column, 1.0);
  at(input, input->size1 - 1, column) = -1.0;
  return true;
}

void desired_column_fill(gsl_matrix* desired, std::size_t column, const gsl_vector* shapes,
                         const gsl_vector* colours, int query) {
  for (std::size_t m = 0; m < scene_locations; ++m) {
    // Colour queries are shifted by 3: query 4 looks for colour code 1.
    const bool match = query < 3 ? code_at(shapes, m) == query : code_at(colours, m) == query - 3;
    // The test on query keeps a query of -1 from matching a place whose shape code is also -1.
    gsl_matrix_set(desired, m, column, query >= 0 && match ? 1.0 : 0.0);
  }
}

bool interactive_vector_fill(gsl_matrix* vector, const gsl_vector* features, const gsl_vector* colours, int group,
                             int query) {
  if (!features_fit(features, vector, interactive_rows, 0)) return false;
  const std::size_t n = features->size;
  features_copy(vector, 0, features);
  for (std::size_t l = 0; l < scene_locations; ++l) {
    const int c = code_at(colours, l);
    // Location 2 with colour 1 sets row 1200 + 6 + 1 = 1207.
    if (c >= 0 && c < 3) at(vector, n + 3 * l + c, 0) = 1.0;
  }
  if (group >= 0 && group < 3) at(vector, n + 9 + group, 0) = 1.0;
  // An unknown query (-1) sets the row just before the query rows, the last
  // of the group-index rows, as the encoding always has.
  if (query >= -1 && query < static_cast<int>(scene_queries)) at(vector, n + 12 + query, 0) = 1.0;
  at(vector, vector->size1 - 1, 0) = -1.0;
  return true;
}
