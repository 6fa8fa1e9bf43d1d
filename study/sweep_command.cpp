/*
 * Routes a sweep request to one of three paths and turns the outcome into an exit status. A
 * summary or a single task goes straight to its own function; a whole study is read and its engine
 * chosen first, then its directory is made, locked, checked for earlier Slurm jobs and prepared
 * before the engine runs. Each step relies on those before it, and the first to fail ends the run.
 */
#include "study/sweep_command.h"

#include "study/engines/study_engine.h"
#include "study/engines/slurm_jobs.h"
#include "study/study_dir.h"
#include "study/study_summary.h"
#include "study/sweep_task.h"
#include "workspace/advisory_lock.h"
#include "numerics/printable_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

// One sweep per study directory at a time: the lock that keeps one program
// per working directory, on the study's directory, held while the sweep runs.
advisory_lock lock_study_dir(const std::string& dir) {
  advisory_lock lock;
  switch (lock.take(dir)) {
    case advisory_lock::outcome::taken:
      break;
    case advisory_lock::outcome::busy:
      std::fprintf(stderr, "groundlab: another sweep is running the study in \"%s\"\n", printable_text(dir).c_str());
      break;
    case advisory_lock::outcome::cannot_open:
      std::fprintf(stderr, "groundlab: cannot open the study's directory \"%s\": %s\n", printable_text(dir).c_str(),
                   std::strerror(lock.error()));
      break;
    case advisory_lock::outcome::failed:
      std::fprintf(stderr, "groundlab: cannot lock the study's directory \"%s\": %s\n", printable_text(dir).c_str(),
                   std::strerror(lock.error()));
      break;
  }
  // Returned even when not taken, with the reason already printed; the caller must test held()
  // before going on.
  return lock;
}

int summarize(const std::string& dir) {
  const int status = study_summarize(dir);
  if (status == 0) std::printf("sweep: summary in %s/summary.md\n", dir.c_str());
  return status;
}

int run_study(const sweep_request& r) {
  study s;
  std::string error;
  if (!study_read(r.file, s, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return 2;
  }
  const std::string dir = r.dir.empty() ? (fs::path("studies") / s.name).string() : r.dir;
  const std::unique_ptr<study_engine> engine = study_engine_named(r.engine, r.jobs, r.slurm);
  if (!engine) {
    std::fprintf(stderr, "groundlab: sweep --engine must be \"local\" or \"slurm\", not \"%s\"\n", r.engine.c_str());
    return 2;
  }
  // Asked before the directory is made, so a refusal leaves no new directory behind.
  if (const std::string why = engine->refuses(dir); !why.empty()) {
    std::fprintf(stderr, "groundlab: %s\n", why.c_str());
    return 2;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "groundlab: cannot make the study's directory \"%s\": %s\n", printable_text(dir).c_str(),
                 ec.message().c_str());
    return 1;
  }
  // Must stay a named local: it has to live until engine->run returns, since the steps below rely
  // on no other sweep changing the directory.
  const advisory_lock lock = lock_study_dir(dir);
  if (!lock.held()) return 1;
  // No task runs twice at once: an earlier Slurm array may still run them.
  if (!slurm_jobs_none_left(dir, r.wait_for_jobs)) return 1;
  // A nonzero result is itself the exit status, and error holds its message.
  if (const int refused = study_dir_prepare(dir, s, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return refused;
  }
  return engine->run(dir, s);
}
}  // namespace

int sweep_command(const sweep_request& r) {
  switch (r.what) {
    case sweep_request::action::summarize:
      return summarize(r.summarize);
    case sweep_request::action::task:
      // No study lock is taken on this path, because the sweep that started the task may be
      // holding it.
      return sweep_task_run(r.dir, r.task);
    case sweep_request::action::study:
      break;
  }
  return run_study(r);
}
