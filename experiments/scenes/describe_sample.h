// The readable line of one collected sample ("command_desc.txt").
#pragma once

#include <gsl/gsl_vector.h>

#include <cstdio>

// Writes the shape words of locations 0..2, the colour words (each followed
// by one space) and the query word ("q_box" ... "q_blue", "q_unk") with "\n"
// to the stream, and the same to standard output with a space after each of
// the six known query words. Codes are truncated to whole numbers; unknown
// ones are written "unk".
void describe_sample(FILE* stream, const gsl_vector* shapes, const gsl_vector* colours, int query);
