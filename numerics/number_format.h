// Fast, byte-exact replacements for the C formats of the matrix text files.
#pragma once

#include <cstddef>

// Writes x exactly as printf("%+.25f", x) would (no trailing space) and
// returns the number of characters. out needs room for 64 characters for
// values below 2^40 in magnitude; larger and non-finite values are handed to
// snprintf and need up to 360.
std::size_t format_fixed25(double x, char* out);

constexpr std::size_t format_fixed25_max = 360;
