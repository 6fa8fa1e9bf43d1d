/*
 * Translates typed letters and words into small integer codes for shapes, colours and queries. One
 * helper reads three places of a scene code through a letter rule passed as a function, and the
 * validity check judges the same parsed codes. Whatever is not recognised becomes -1.
 */
#include "experiments/scenes/scene_parsing.h"

#include "experiments/scenes/scene_session.h"
#include "robot/sim_robot.h"

#include <cstring>

int shape_letter_code(char letter) {
  switch (letter) {
    case 'b': return 0;
    case 'c': return 1;
    case 's': return 2;
    default: return -1;
  }
}

// The letter 'b' is blue here but a box in shape_letter_code, so its place in the word decides its
// meaning.
int colour_letter_code(char letter) {
  switch (letter) {
    case 'r': return 0;
    case 'g': return 1;
    case 'b': return 2;
    default: return -1;
  }
}

int parse_query(const char* word) {
  if (word == nullptr) return -1;
  static const char* const words[] = {"r", "g", "b", "cyl", "sph", "box"};
  // Parallel to words: index 3, "cyl", gives code 1. A colour's query code is its letter code plus
  // 3.
  static const int codes[] = {3, 4, 5, 1, 2, 0};
  for (int i = 0; i < 6; ++i)
    if (std::strcmp(word, words[i]) == 0) return codes[i];
  return -1;
}

namespace {

// Codes of places first..first+2 by the letter rule; a place beyond the end
// of the word gets -1, so a short word never reads past its terminator.
vector_owner parse_places(const char* code, std::size_t first, int (*letter_code)(char)) {
  vector_owner v = make_vector(3);
  // A null code counts as length 0, so all three places become -1.
  const std::size_t length = code ? std::strlen(code) : 0;
  for (std::size_t i = 0; i < 3; ++i)
    gsl_vector_set(v.get(), i, first + i < length ? letter_code(code[first + i]) : -1);
  return v;
}

// Three codes 0..2, all different.
bool one_of_each(const gsl_vector* v) {
  bool seen[3] = {false, false, false};
  for (std::size_t i = 0; i < 3; ++i) {
    const int c = static_cast<int>(gsl_vector_get(v, i));
    // The range test comes first because c indexes seen.
    if (c < 0 || c > 2 || seen[c]) return false;
    seen[c] = true;
  }
  return true;
}

}  // namespace

vector_owner parse_shapes(const char* scene_code) { return parse_places(scene_code, 0, shape_letter_code); }

vector_owner parse_colours(const char* scene_code) {
  return parse_places(scene_code, 3, colour_letter_code);
}

bool scene_code_valid(const char* code) {
  if (code == nullptr) return false;
  const std::size_t length = std::strlen(code);
  if (length < 6 || length > scene_session::scene_code_max) return false;
  // The temporary vectors live until the whole expression is evaluated, so the raw pointers stay
  // valid. "csbrgb" gives 1, 2, 0 and 0, 1, 2 and passes; "ccbrgb" fails on the repeated 1.
  return one_of_each(parse_places(code, 0, shape_letter_code).get()) &&
         one_of_each(parse_places(code, 3, colour_letter_code).get());
}

const char* scene_code_rule() {
  return "a scene code is 6 to 11 characters: the shapes at locations 0, 1, 2 as three different letters of "
         "b (box), c (cylinder), s (sphere), then their colours as three different letters of r (red), "
         "g (green), b (blue), e.g. csbrgb";
}
