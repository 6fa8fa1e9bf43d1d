/*
 * Completes an interrupted weight save from its journal, then deletes stray temporary files near
 * the top of the working directory; the recovery goes first, since the walk would delete any
 * temporary it still had to rename.
 */
#include "driver/leftovers.h"

#include "numerics/atomic_file.h"
#include "numerics/output_set.h"
#include "rl/cacla_weights.h"

#include <cctype>
#include <filesystem>
#include <string>

namespace {

// The data directories lie at most this deep below the working directory.
constexpr int search_depth = 3;

// target + ".tmp." + mkstemp's six letters or digits.
bool is_temporary(const std::string& name) {
  const std::size_t at = name.rfind(atomic_temp_infix);
  const std::size_t infix = std::string(atomic_temp_infix).size();
  // With \"weights.tmp.a1B2c3\", at is 7 and the length must be 7 + 5 + 6 = 18; a name that starts
  // with the infix has no target.
  if (at == std::string::npos || at == 0 || name.size() != at + infix + 6) return false;
  for (std::size_t i = at + infix; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

void leftovers_clear() {
  namespace fs = std::filesystem;
  output_set_recover(cacla_weights_journal);
  std::error_code ec;
  fs::recursive_directory_iterator it(".", fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec)) {
      // Depth counts from 0, so files in ./a/b/ are looked at and those in ./a/b/c/ are not.
      if (it.depth() + 1 >= search_depth) it.disable_recursion_pending();
      continue;
    }
    std::error_code ignored;
    if (is_temporary(it->path().filename().string()) && it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}
