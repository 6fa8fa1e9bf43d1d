/*
 * Turns the codes of a sample into one line of words, sent to a stream and to the console.
 */
#include "experiments/scenes/describe_sample.h"

#include "robot/scene_codes.h"

#include <string>

namespace {

// An index past the vector's end and a code outside 0 to 2 both give the unknown word, so short
// vectors still yield three words.
const char* word_of(const char* const words[3], const gsl_vector* v, std::size_t i) {
  const int code = i < v->size ? scene_code(gsl_vector_get(v, i)) : -1;
  return code >= 0 && code < 3 ? words[code] : "unk ";
}

}  // namespace

void describe_sample(FILE* stream, const gsl_vector* shapes, const gsl_vector* colours, int query) {
  static const char* const shape_words[3] = {"box ", "cyl ", "sph "};
  static const char* const colour_words[3] = {"red ", "green ", "blue "};
  static const char* const query_words[6] = {"q_box", "q_cyl", "q_sph", "q_red", "q_green", "q_blue"};
  // Shapes 0, 2, 1 with colours 1, 1, 0 and query 3 give "box sph cyl green green red q_red".
  std::string line;
  for (std::size_t i = 0; i < 3; ++i) line += word_of(shape_words, shapes, i);
  for (std::size_t i = 0; i < 3; ++i) line += word_of(colour_words, colours, i);
  const bool known = query >= 0 && query < 6;
  line += known ? query_words[query] : "q_unk";
  std::fprintf(stream, "%s\n", line.c_str());
  std::printf("%s%s\n", line.c_str(), known ? " " : "");
}
