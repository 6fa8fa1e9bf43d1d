#include "workspace/leftovers.h"

#include "experiments/experiment_registry.h"
#include "experiments/records/result_sets.h"
#include "numerics/atomic_file.h"
#include "numerics/output_set.h"

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::string directory_of(const std::string& path) {
  const fs::path dir = path.back() == '/' ? fs::path(path) : fs::path(path).parent_path();
  const std::string normal = dir.lexically_normal().string();
  if (normal.empty() || normal == "./") return ".";
  return normal.back() == '/' ? normal.substr(0, normal.size() - 1) : normal;
}

// The directories that the experiments write results into: those of every
// registered output and of every result set's files and journal.
std::set<std::string> output_directories(const std::vector<result_set>& sets) {
  std::set<std::string> dirs = {"."};
  for (const experiment& e : experiments())
    for (const std::string& w : e.writes)
      // "DIR/" (a directory named on the command line) is not the working directory's.
      if (!w.empty() && w.rfind("DIR/", 0) != 0) dirs.insert(directory_of(w));
  for (const result_set& s : sets) {
    dirs.insert(directory_of(s.journal));
    for (const std::string& t : s.targets) dirs.insert(directory_of(t));
  }
  return dirs;
}

}  // namespace

void leftovers_clear() {
  const std::vector<result_set> sets = result_sets();
  for (const result_set& s : sets) output_set_recover(s);
  for (const std::string& dir : output_directories(sets)) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string path = it->path().string();
      struct stat st;
      std::error_code ignored;
      if (is_atomic_temporary(it->path().filename().string()) && lstat(path.c_str(), &st) == 0 &&
          S_ISREG(st.st_mode))
        fs::remove(it->path(), ignored);
    }
  }
}
