// A network's weights kept as a directory of text files dir + "W_<i>.txt",
// one per weight matrix in order, one "%e\n" value per element in row-major
// order. dir is a plain prefix ("save/", "./cacla/actor/").
#pragma once

#include "numerics/gsl_owners.h"
#include "numerics/output_set.h"

#include <string>
#include <vector>

// The names of the files of `matrices` weight matrices in dir.
std::vector<std::string> weight_files(const std::string& dir, std::size_t matrices);

// The weight files of `matrices` matrices saved alone in dir
// (save_weights), as a registered set, its journal beside them.
result_set weight_set(const std::string& dir, std::size_t matrices);

// The files of weights as members of a set of results published together;
// false once the set has failed.
bool add_weights(output_set& files, const std::string& dir, const std::vector<matrix_owner>& weights);

// Writes every file of weights, each replaced atomically; missing
// directories are created. Prints one error line and returns false on a
// write failure.
bool save_weights(const std::string& dir, const std::vector<matrix_owner>& weights);

// Reads every file of dir into weights, each file holding at least its
// matrix's numbers; all or nothing. A missing directory or a missing, short
// or malformed file prints one line and leaves every weight as it was
// (returns false).
bool load_weights(const std::string& dir, std::vector<matrix_owner>& weights);
