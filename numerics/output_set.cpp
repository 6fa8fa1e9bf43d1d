#include "numerics/output_set.h"

#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

void output_set::fail(const atomic_file& member, const char* what) {
  if (!failed_)
    failure_line("ERROR: cannot %s \"%s\": %s; none of the results of this run was replaced\n", what,
                 member.target().c_str(), std::strerror(member.error() ? member.error() : EIO));
  failed_ = true;
}

FILE* output_set::add(const std::string& target) {
  if (failed_) return nullptr;
  members_.push_back(std::make_unique<atomic_file>(target, true));
  if (!members_.back()->stream()) {
    fail(*members_.back(), "write");
    return nullptr;
  }
  return members_.back()->stream();
}

bool output_set::add_matrix(const gsl_matrix* m, const std::string& target) {
  FILE* stream = add(target);
  if (!stream) return false;
  if (!write_matrix_stream(m, stream)) {
    fail(*members_.back(), "write");
    return false;
  }
  return true;
}

bool output_set::finish_all() {
  if (failed_) return false;
  for (auto& member : members_) {
    if (!member->finish()) {
      fail(*member, "write");
      return false;
    }
  }
  // A rename over a directory would fail half-way through the set; find
  // that before any target is replaced.
  for (auto& member : members_) {
    std::error_code ec;
    if (std::filesystem::is_directory(member->target(), ec)) {
      if (!failed_)
        failure_line("ERROR: cannot write \"%s\": it is a directory; none of the results of this run was replaced\n",
                     member->target().c_str());
      failed_ = true;
      return false;
    }
  }
  return true;
}

bool output_set::commit() {
  if (!finish_all()) {
    members_.clear();  // removes the temporaries
    return false;
  }
  return publish_all();
}

bool output_set::publish_all() {
  for (auto& member : members_) {
    if (!member->publish()) {
      fail(*member, "replace");
      members_.clear();
      return false;
    }
  }
  return true;
}

bool output_set::commit_journaled(const std::string& journal) {
  if (!finish_all()) {
    members_.clear();
    return false;
  }
  {
    atomic_file list(journal, true);
    if (list.stream())
      for (auto& member : members_)
        std::fprintf(list.stream(), "%s\n%s\n", member->temporary().c_str(), member->target().c_str());
    if (!list.stream() || !list.finish() || !list.publish()) {
      fail(list, "write");
      members_.clear();
      return false;
    }
  }
  // From here a kill leaves the journal, and the next start completes it.
  const bool published = publish_all();
  std::remove(journal.c_str());
  return published;
}

void output_set_recover(const std::string& journal) {
  std::ifstream list(journal);
  if (!list) return;
  std::string temporary, target;
  while (std::getline(list, temporary) && std::getline(list, target)) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(temporary, ec)) std::filesystem::rename(temporary, target, ec);
  }
  list.close();
  std::remove(journal.c_str());
}
