// Reading the words typed for the scene routines: scene codes (shapes then
// colours of the three table locations) and query words.
#pragma once

#include "numerics/gsl_owners.h"

// Shape code of a scene code letter in places 1 to 3: "b" box 0, "c"
// cylinder 1, "s" sphere 2; -1 for any other character.
int shape_letter_code(char letter);
// Colour code of a letter in places 4 to 6: "r" red 0, "g" green 1, "b"
// blue 2; -1 for any other character.
int colour_letter_code(char letter);

// The shape codes of places 1 to 3 and the colour codes of places 4 to 6 of
// a scene code, as vectors of 3 (-1 for a letter that codes nothing).
vector_owner parse_shapes(const char* scene_code);
vector_owner parse_colours(const char* scene_code);

// Query code of a whole word: "r" 3, "g" 4, "b" 5, "cyl" 1, "sph" 2, "box"
// 0; -1 for any other word (colours are typed as one letter, shapes as three).
int parse_query(const char* word);

// True for a scene code the scene routines accept: 6 to 11 characters, three
// different shape letters, then three different colour letters (anything
// after the sixth is ignored).
bool scene_code_valid(const char* code);

// One sentence saying what a scene code is, for refusals.
const char* scene_code_rule();
