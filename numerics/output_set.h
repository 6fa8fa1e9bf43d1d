// The result files of one routine, published together: every member is
// written to its temporary file first, and the targets are replaced only
// when all of them were written. A failure anywhere leaves every old file
// as it was and removes the temporaries.
#pragma once

#include "numerics/atomic_file.h"
#include "numerics/gsl_owners.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class output_set {
 public:
  // The stream of a new member's temporary file, or null once the set has
  // failed (the first failure prints one line naming the file).
  FILE* add(const std::string& target);
  // A member holding m in the matrix text format; false once the set has failed.
  bool add_matrix(const gsl_matrix* m, const std::string& target);

  // Closes every member and, when all were written, renames each over its
  // target. Otherwise removes every temporary, prints one line (unless a
  // failure was already said) and returns false.
  bool commit();

  // As commit, but the renames survive a kill: they are first listed in the
  // journal file, which output_set_recover completes and removes.
  bool commit_journaled(const std::string& journal);

  bool failed() const { return failed_; }

 private:
  void fail(const atomic_file& member, const char* what);
  bool finish_all();
  bool publish_all();
  std::vector<std::unique_ptr<atomic_file>> members_;
  bool failed_ = false;
};

// Completes the renames a journal lists whose temporary files are still
// there, then removes the journal. Nothing happens without a journal.
void output_set_recover(const std::string& journal);
