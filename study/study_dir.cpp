#include "study/study_dir.h"

#include "numerics/atomic_file.h"
#include "numerics/directories.h"
#include "numerics/path_state.h"
#include "numerics/printable_text.h"
#include "numerics/regular_file.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

task_paths study_task_paths(const std::string& dir, const study_task& task) {
  const std::string base = (fs::path(dir) / task.variant->name / ("seed-" + std::to_string(task.seed))).string();
  task_paths p{base, base + ".log", base + ".done", base + ".failed", ""};
  if (!task.variant->overrides.empty())
    p.learner = (fs::path(dir) / task.variant->name / "learner.json").string();
  return p;
}

std::string study_copy_path(const std::string& dir) { return (fs::path(dir) / "study.json").string(); }

namespace {
// A file that already holds the text is left as it is.
bool write_whole(const std::string& path, const std::string& text, std::string& error) {
  std::string now;
  if (regular_file_read(path, now) && now == text) return true;
  return study_write_file(path, text, error);
}
}  // namespace

bool study_write_file(const std::string& path, const std::string& text, std::string& error) {
  atomic_file out(path, true);
  if (out.stream()) std::fputs(text.c_str(), out.stream());
  if (!out.stream() || !out.finish() || !out.publish()) {
    error = printable_text(path) + ": cannot be written: " + std::strerror(out.error() ? out.error() : EIO);
    return false;
  }
  if (!sync_parent_directory(path)) {
    error = printable_text(path) + ": its directory cannot be synced: " + std::strerror(errno);
    return false;
  }
  return true;
}

namespace {
// The same study written another way (spacing, a final newline, the order of
// its fields) is the same study: its results stay its results.
bool same_study(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const nlohmann::json x = nlohmann::json::parse(a, nullptr, false), y = nlohmann::json::parse(b, nullptr, false);
  return !x.is_discarded() && !y.is_discarded() && x == y;
}

// Temporaries of the study's own files that a killed run left (the caller
// holds the study's lock, so no one else writes them).
void remove_leftover_temporaries(const std::string& dir, const study& s) {
  std::vector<std::string> targets = {study_copy_path(dir)};
  for (const study_variant& v : s.variants) targets.push_back((fs::path(dir) / v.name / "learner.json").string());
  for (const std::string& target : targets) {
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(target).parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      if (is_atomic_temporary_of(it->path().string(), target) && it->is_regular_file(ignored))
        fs::remove(it->path(), ignored);
    }
  }
}
}  // namespace

int study_dir_prepare(const std::string& dir, const study& s, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = printable_text(dir) + ": cannot make the study's directory: " + ec.message();
    return 1;
  }
  remove_leftover_temporaries(dir, s);
  const std::string copy = study_copy_path(dir);
  std::string kept;
  if (regular_file_read(copy, kept)) {
    if (!same_study(kept, s.text)) {
      // Never advise removing it: the directory holds that study's results.
      error = printable_text(copy) + " holds another study file, whose results are kept there; give another --dir";
      return 2;
    }
  } else if (const path_state there = path_state_of(copy); !there.absent()) {
    error = printable_text(copy) + ": cannot be read" + (there.damaged() ? ": " + there.reason : "");
    return 1;
  }
  for (const study_variant& v : s.variants) {
    if (v.overrides.empty()) continue;
    if (!write_whole((fs::path(dir) / v.name / "learner.json").string(), v.overrides.dump(2) + "\n", error))
      return 1;
  }
  // Last, so that a directory holding study.json is a complete one.
  if (!write_whole(copy, s.text, error)) return 1;
  // A directory where nothing had to be written yet (a rerun) must still
  // take the tasks' files: say so once here rather than fail every task.
  atomic_file probe(copy, true);
  if (!probe.stream()) {
    error = printable_text(dir) + ": the study's files cannot be written there: " +
            std::strerror(probe.error() ? probe.error() : EIO);
    return 1;
  }
  return 0;
}

bool study_dir_read(const std::string& dir, study& s, std::string& error) {
  const std::string copy = study_copy_path(dir);
  const path_state there = path_state_of(copy);
  if (there.absent()) {
    error = printable_text(dir) + ": no study here (no study.json)";
    return false;
  }
  if (there.damaged()) {
    error = printable_text(copy) + ": cannot be read: " + there.reason;
    return false;
  }
  return study_read(copy, s, error);
}
