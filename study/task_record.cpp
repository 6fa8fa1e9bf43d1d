/*
 * Writes and checks the JSON records that say how a task ended. task_done_write measures the
 * results log and stores its size, line count and checksum in the marker; task_done_read later
 * measures the same leading bytes again and accepts the task only if they agree. Both sides share
 * checksum and lines_of, so a change to either makes existing markers fail. Older markers without
 * measures take a separate path that needs only a readable, non-empty log.
 */
#include "study/task_record.h"

#include "numerics/atomic_file.h"
#include "numerics/path_state.h"
#include "numerics/regular_file.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace {
using json = nlohmann::json;
namespace fs = std::filesystem;


bool write_record(const std::string& path, const json& record) {
  atomic_file out(path);
  if (!out.stream()) return false;
  std::fputs((record.dump() + "\n").c_str(), out.stream());
  return out.commit();
}

// 64-bit FNV-1a: enough to tell records changed by accident or by hand.
std::string checksum(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  // The bytes must be unsigned: a negative char would spread its sign over the high bits of h. The
  // multiplication wraps modulo 2^64, as the hash requires.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

// Counts newlines, so a last line without one does not count: "a\nb" gives 1.
std::size_t lines_of(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }
}  // namespace

bool task_failure_write(const task_paths& paths, const study_task& task, const task_failure& failure) {
  json record = {{"task", task.index},   {"variant", task.variant->name}, {"seed", task.seed},
                 {"why", failure.why},   {"log", paths.log},              {"last_lines", failure.last_lines}};
  // Unknown times are left out of the record rather than written as null.
  if (failure.started) record["started"] = *failure.started;
  if (failure.ended) record["ended"] = *failure.ended;
  return write_record(paths.failed, record);
}

bool task_done_write(const task_paths& paths, const study_task& task, double started, double ended,
                     std::string& why) {
  const std::string path = (fs::path(paths.workspace) / results_log_path).string();
  std::string records;
  // An empty log fails the task here, since task_done_read would reject a marker that vouches for
  // zero bytes.
  if (!regular_file_read(path, records) || records.empty()) {
    why = "the pipeline left no records in " + path;
    return false;
  }
  // These six keys set the marker apart from the older form, which task_done_read recognises by
  // its five keys and the missing "records".
  const json marker = {{"task", task.index},
                       {"variant", task.variant->name},
                       {"seed", task.seed},
                       {"started", started},
                       {"ended", ended},
                       {"records",
                        {{"file", results_log_path},
                         {"bytes", records.size()},
                         {"lines", lines_of(records)},
                         {"fnv1a64", checksum(records)}}}};
  if (!write_record(paths.done, marker)) {
    why = "cannot write " + paths.done;
    return false;
  }
  return true;
}

task_done_state task_done_read(const task_paths& paths, const study_task& task) {
  task_done_state state;
  std::string text;
  std::error_code ec;
  // A marker a user damaged (a link to nothing, a circle of links) is still
  // a marker, one that cannot be read.
  if (path_state_of(paths.done).absent()) return state;
  state.marker = true;
  if (!fs::is_regular_file(paths.done, ec) || !regular_file_read(paths.done, text)) {
    state.why = "its marker " + paths.done + " cannot be read";
    return state;
  }
  const json marker = json::parse(text, nullptr, false);
  // Points into marker, and is null when the key is missing. The contains test is needed because
  // operator[] on a const json must not be given an absent key.
  const json* records = marker.is_object() && marker.contains("records") ? &marker["records"] : nullptr;
  // Markers from before markers vouched for records name their task and its
  // times only: they stand for the workspace's records as they are, so that
  // studies run then are not run again.
  if (!marker.is_discarded() && marker.is_object() && !records && marker.size() == 5 &&
      marker.value("task", json()) == task.index && marker.value("variant", json()) == task.variant->name &&
      marker.value("seed", json()) == task.seed && marker.value("started", json()).is_number() &&
      marker.value("ended", json()).is_number()) {
    const std::string path = (fs::path(paths.workspace) / results_log_path).string();
    if (!regular_file_read(path, state.records) || state.records.empty()) {
      state.records.clear();
      state.why = "its records in " + path + " are not those its pipeline left";
      return state;
    }
    state.finished = true;
    state.started = marker["started"].get<double>();
    state.ended = marker["ended"].get<double>();
    return state;
  }
  // The order matters: the tests for an object and for a present key come before the accesses that
  // need them. Requiring unsigned numbers turns away negative and fractional sizes before the
  // conversions below.
  if (marker.is_discarded() || !records || !records->is_object() || !marker.contains("task") ||
      marker["task"] != task.index || marker.value("variant", json()) != task.variant->name ||
      marker.value("seed", json()) != task.seed || !records->value("bytes", json()).is_number_unsigned() ||
      !records->value("lines", json()).is_number_unsigned() || !records->value("fnv1a64", json()).is_string() ||
      records->value("file", json()) != results_log_path) {
    state.why = "its marker " + paths.done + " is not one that this task wrote";
    return state;
  }
  const std::string path = (fs::path(paths.workspace) / results_log_path).string();
  std::string now;
  const std::size_t bytes = (*records)["bytes"].get<std::size_t>();
  // A finished pipeline leaves a record per step: a marker vouching for
  // none vouches for nothing.
  if (bytes == 0 || (*records)["lines"].get<std::size_t>() == 0) {
    state.why = "its marker " + paths.done + " vouches for no records";
    return state;
  }
  // The size test comes first, so a shortened log is turned away before it is hashed. With 1200
  // bytes vouched for and 1500 in the log, only the first 1200 are compared; the other 300 do not
  // matter.
  if (!regular_file_read(path, now) || now.size() < bytes || checksum(now.substr(0, bytes)) != (*records)["fnv1a64"] ||
      lines_of(now.substr(0, bytes)) != (*records)["lines"].get<std::size_t>()) {
    state.why = "its records in " + path + " are not those its pipeline left";
    return state;
  }
  state.finished = true;
  state.records = now.substr(0, bytes);
  // Missing times do not undo the proof here, unlike in the older form, where both must be
  // numbers.
  if (marker.value("started", json()).is_number()) state.started = marker["started"].get<double>();
  if (marker.value("ended", json()).is_number()) state.ended = marker["ended"].get<double>();
  return state;
}

bool task_finished(const task_paths& paths, const study_task& task) { return task_done_read(paths, task).finished; }

std::optional<file_stamp> file_stamp_of(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, not at its target. Any failure, not just a missing file, gives
  // nothing.
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return file_stamp{st.st_dev, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}
