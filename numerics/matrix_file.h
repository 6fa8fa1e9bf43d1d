// The plain-text matrix files that every experiment reads and writes.
//
// Format: each element printed as "%+.25f " (sign, 25 decimals, one space),
// "\n" after every row and one more "\n" at the end. No dimensions are
// stored; a reader takes the first rows x columns numbers in row-major
// order, whatever the line structure.
#pragma once

#include "numerics/gsl_owners.h"

#include <cstdio>
#include <string>

// Reads a rows x cols matrix. On a missing or unreadable file, one that is
// not a regular file (refused before it is opened: a FIFO never blocks),
// too few numbers, or a token that is not a finite number, prints one line
// naming the file, the token (quoted printably) and its position and what
// was expected, and returns null. The file is read as a stream that stops at
// the first bad token, and the matrix is allocated only once its numbers are
// all there, so a huge or absurd request costs no more than the file holds.
matrix_owner read_matrix(const std::string& path, std::size_t rows, std::size_t cols);

// As read_matrix, for a file that holds the matrix alone (a network's
// weights): a file with more numbers is refused too, in the same line ("holds
// 600 numbers; a 40 x 12 matrix needs 480").
matrix_owner read_matrix_exact(const std::string& path, std::size_t rows, std::size_t cols);

// Fills the existing matrix m from the file by the same rule; on failure
// prints the error line, leaves m unchanged and returns false.
bool read_matrix_into(const std::string& path, gsl_matrix* m);

// Writes m to the stream in the matrix text format; false on a write error.
bool write_matrix_stream(const gsl_matrix* m, FILE* stream);

// Replaces the file `name` with m in the matrix text format, atomically and
// creating missing parent directories. Prints one error line and returns
// false when the file cannot be written.
bool write_matrix(const gsl_matrix* m, const std::string& name);
