/*
 * Moves a list of weight matrices to and from numbered text files. Saving registers the file names
 * in an output_set, fills them through add_weights and then commits; loading reads everything into
 * temporary matrices before it touches the caller's. Both directions build names with weight_file,
 * so they agree on which file holds which matrix.
 */
#include "numerics/weight_files.h"

#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
std::string weight_file(const std::string& dir, std::size_t i) {
  // No separator is added: "save/" gives "save/W_0.txt", but "save" gives "saveW_0.txt".
  return dir + "W_" + std::to_string(i) + ".txt";
}
}  // namespace

std::vector<std::string> weight_files(const std::string& dir, std::size_t matrices) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < matrices; ++i) files.push_back(weight_file(dir, i));
  return files;
}

result_set weight_set(const std::string& dir, std::size_t matrices) {
  return {"weights " + dir, dir + "weights.journal", weight_files(dir, matrices)};
}

bool save_weights(const std::string& dir, const std::vector<matrix_owner>& weights) {
  output_set files(weight_set(dir, weights.size()));
  // The commit is skipped when a file could not be added.
  return add_weights(files, dir, weights) && files.commit();
}

bool add_weights(output_set& files, const std::string& dir, const std::vector<matrix_owner>& weights) {
  for (std::size_t i = 0; i < weights.size(); ++i) {
    FILE* stream = files.add(weight_file(dir, i));  // creates the directory and its parents
    if (!stream) return false;
    const gsl_matrix* w = weights[i].get();
    // %e keeps six decimals, so reloaded weights are rounded: 0.123456789 is written as
    // 1.234568e-01.
    for (std::size_t k = 0; k < w->size1; ++k)
      for (std::size_t m = 0; m < w->size2; ++m) std::fprintf(stream, "%e\n", at(w, k, m));
  }
  return true;
}

bool load_weights(const std::string& dir, std::vector<matrix_owner>& weights) {
  // The directory the files lie in (the name is a plain prefix).
  std::filesystem::path folder = std::filesystem::path(weight_file(dir, 0)).parent_path();
  // A prefix without a slash has no parent path and means the working directory.
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    failure_line("groundlab: no weights in \"%s\"; keeping the current weights\n", dir.c_str());
    return false;
  }
  std::vector<matrix_owner> loaded;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // The shape comes from the current weights, so they must already be allocated at the right
    // sizes.
    matrix_owner m = read_matrix(weight_file(dir, i), weights[i]->size1, weights[i]->size2);
    if (!m) return false;
    loaded.push_back(std::move(m));
  }
  // Nothing can return early from here on, which keeps the load all or nothing.
  for (std::size_t i = 0; i < weights.size(); ++i) gsl_matrix_memcpy(weights[i].get(), loaded[i].get());
  return true;
}
