/*
 * Collects result files as temporaries and puts them in place as one set. add hands out the stream
 * of a new temporary; commit then runs finish_all, writes the journal and runs publish_all, in
 * that order, so the renames start once the temporaries are complete and the journal names them.
 * The first failure sets failed_, after which add and commit refuse. output_set_recover reads the
 * journal back at a later start and carries out the renames still due.
 */
#include "numerics/output_set.h"

#include "numerics/directories.h"
#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

// The first line of every journal; the set's name follows.
constexpr const char* journal_header = "groundlab result set ";

// Syncs each directory that received one of the renamed targets once.
bool sync_directories(const std::vector<std::string>& targets) {
  std::set<std::string> done;
  bool ok = true;
  for (const std::string& t : targets) {
    const std::string dir = std::filesystem::path(t).parent_path().string();
    // The sync stands left of && so that an earlier failure does not skip the remaining
    // directories.
    if (done.insert(dir).second) ok = sync_parent_directory(t) && ok;
  }
  return ok;
}

// Compares the strings exactly: "out/w.txt" and "./out/w.txt" count as different targets.
bool registered(const result_set& set, const std::string& target) {
  return std::find(set.targets.begin(), set.targets.end(), target) != set.targets.end();
}

}  // namespace

void output_set::say(const std::string& line, const char* after) {
  if (error_.empty()) {
    error_ = line;
    if (!quiet_) failure_line("ERROR: %s%s\n", line.c_str(), after);
  }
  failed_ = true;
}

void output_set::fail(const std::string& target, int error, const char* what) {
  // An error of 0 becomes EIO, because strerror(0) would report success as the reason.
  if (!failed_)
    say(std::string("cannot ") + what + " \"" + target + "\": " + std::strerror(error ? error : EIO));
  failed_ = true;
}

FILE* output_set::add(const std::string& target) {
  if (failed_) return nullptr;
  if (!registered(set_, target)) {
    // A programming error, but never a reason to write outside the set.
    if (!failed_) say("\"" + target + "\" is not a file of the result set \"" + set_.name + "\"");
    failed_ = true;
    return nullptr;
  }
  // The member is stored before its stream is checked, so that fail can still read the error from
  // it.
  members_.push_back(std::make_unique<atomic_file>(target, true));
  if (!members_.back()->stream()) {
    fail(target, members_.back()->error(), "write");
    return nullptr;
  }
  return members_.back()->stream();
}

bool output_set::add_matrix(const gsl_matrix* m, const std::string& target) {
  FILE* stream = add(target);
  if (!stream) return false;
  if (!write_matrix_stream(m, stream)) {
    fail(target, members_.back()->error(), "write");
    return false;
  }
  return true;
}

bool output_set::finish_all() {
  if (failed_) return false;
  // Every temporary is finished before the first rename, so a full disk shows up while the old
  // files are all in place.
  for (auto& member : members_) {
    if (!member->finish()) {
      fail(member->target(), member->error(), "write");
      return false;
    }
  }
  // A rename over a directory would fail half-way through the set; find
  // that before any target is replaced.
  for (auto& member : members_) {
    std::error_code ec;
    if (std::filesystem::is_directory(member->target(), ec)) {
      if (!failed_) say("cannot write \"" + member->target() + "\": it is a directory");
      failed_ = true;
      return false;
    }
  }
  return true;
}

bool output_set::publish_all() {
  std::vector<std::string> targets;
  for (auto& member : members_) {
    if (!member->publish()) {
      fail(member->target(), member->error(), "replace");
      members_.clear();
      return false;
    }
    targets.push_back(member->target());
  }
  if (!sync_directories(targets)) {
    // Saved first, since building the message may change errno.
    const int why = errno;
    // The targets are already replaced at this point, so the default ending, that no result was
    // replaced, is switched off.
    say("cannot sync the directory of \"" + targets.front() + "\": " + std::strerror(why), "");
    return false;
  }
  return true;
}

bool output_set::commit() {
  if (!finish_all()) {
    members_.clear();  // removes the temporaries
    return false;
  }
  {
    // The journal is an atomic_file too, so that a start-up does not meet a half-written list.
    // After the header come two lines per member, the temporary and then its target; two members
    // make five lines.
    atomic_file list(set_.journal, true);
    if (list.stream()) {
      std::fprintf(list.stream(), "%s%s\n", journal_header, set_.name.c_str());
      for (auto& member : members_)
        std::fprintf(list.stream(), "%s\n%s\n", member->temporary().c_str(), member->target().c_str());
    }
    // The order of the tests is the order of the steps: finish, publish, then sync the directory.
    // The first that fails skips the rest, and no target has been touched yet.
    if (!list.stream() || !list.finish() || !list.publish() || !sync_parent_directory(set_.journal)) {
      fail(set_.journal, list.error() ? list.error() : errno, "write");
      members_.clear();
      return false;
    }
  }
  // From here a kill leaves the journal, and the next start completes it.
  const bool published = publish_all();
  // After a successful publish_all the target directories are synced, so the journal is no longer
  // needed.
  std::remove(set_.journal.c_str());
  sync_parent_directory(set_.journal);
  return published;
}

bool output_set_recover(const result_set& set) {
  std::ifstream list(set.journal);
  // No journal is the normal case: nothing was interrupted.
  if (!list) return true;
  std::string header, temporary, target;
  std::vector<std::pair<std::string, std::string>> renames;
  std::string refused;
  if (!std::getline(list, header) || header != journal_header + set.name) refused = "its first line";
  // The whole list is checked before anything is renamed; a bad third entry also stops the two
  // good ones before it.
  while (refused.empty() && std::getline(list, temporary)) {
    if (!std::getline(list, target)) {
      refused = "an entry without a target";
    } else if (!registered(set, target)) {
      refused = "\"" + target + "\", not one of its files";
    } else if (!is_atomic_temporary_of(temporary, target)) {
      refused = "\"" + temporary + "\", not a temporary of \"" + target + "\"";
    } else {
      renames.emplace_back(temporary, target);
    }
  }
  // A header with no pairs after it is refused as well.
  if (refused.empty() && renames.empty()) refused = "no entry";
  if (!refused.empty()) {
    failure_line("ERROR: \"%s\" is not a journal of the result set \"%s\" (%s); nothing in it was carried out\n",
                 set.journal.c_str(), set.name.c_str(), refused.c_str());
    // The refused journal stays on disk, so the next start reports it again.
    return false;
  }
  list.close();
  std::vector<std::string> targets;
  for (const auto& [from, to] : renames) {
    // lstat examines the name itself, so a link is not mistaken for the regular file it points to.
    struct stat st;
    // A temporary already renamed is gone; one that is not a plain file is
    // not the program's.
    if (lstat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::rename(from.c_str(), to.c_str()) == 0)
      targets.push_back(to);
  }
  if (!targets.empty()) sync_directories(targets);
  std::remove(set.journal.c_str());
  sync_parent_directory(set.journal);
  return true;
}
