// The result files of one routine, published together: every member is
// written to its temporary file and synced first; then a journal listing the
// renames is written, the targets are replaced one by one and the journal
// is removed. A failure before the journal leaves every old file as it was
// and removes the temporaries; a kill after it is completed by
// output_set_recover at the next start, so a set is wholly old or wholly new.
#pragma once

#include "numerics/atomic_file.h"
#include "numerics/gsl_owners.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A set of results as registered: its name, the journal its publication
// writes, and every file it may replace. The start-up recovery carries out
// a journal only when it names these targets and their temporaries.
struct result_set {
  std::string name;
  std::string journal;
  std::vector<std::string> targets;
};

class output_set {
 public:
  // quiet: failures print nothing; error() tells the first one.
  explicit output_set(result_set set, bool quiet = false) : set_(std::move(set)), quiet_(quiet) {}

  // The stream of a new member's temporary file, or null once the set has
  // failed (the first failure prints one line naming the file). A target
  // that the set does not register fails the set.
  FILE* add(const std::string& target);
  // A member holding m in the matrix text format; false once the set has failed.
  bool add_matrix(const gsl_matrix* m, const std::string& target);

  // Syncs and closes every member and, when all were written, publishes
  // them through the journal. Otherwise removes every temporary, prints one
  // line (unless a failure was already said) and returns false.
  bool commit();

  bool failed() const { return failed_; }
  // The first failure: "cannot write \"FILE\": the system's reason"; empty if none.
  const std::string& error() const { return error_; }

 private:
  void fail(const std::string& target, int error, const char* what);
  // Records the first failure and, unless quiet, prints it with what it means.
  void say(const std::string& line, const char* after = "; none of the results of this run was replaced");
  bool finish_all();
  bool publish_all();
  result_set set_;
  std::vector<std::unique_ptr<atomic_file>> members_;
  bool quiet_ = false;
  bool failed_ = false;
  std::string error_;
};

// Completes the renames that set's journal lists whose temporary files are
// still there, then removes the journal; nothing happens without one. A
// journal this program did not write (an entry that is not a registered
// target with a temporary of its own naming) is refused with one line and
// nothing is renamed; false then.
bool output_set_recover(const result_set& set);
