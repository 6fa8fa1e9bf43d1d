// The Slurm jobs a study submitted, kept in DIR/slurm/jobs (one id a line),
// so that no rerun, on either engine, runs a task while an earlier array
// may still run it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// Replaces the record of the study's submitted jobs; false with error set
// to one line when it cannot be written.
bool slurm_jobs_record(const std::string& dir, const std::vector<std::string>& ids, std::string& error);

// The states squeue shows of the jobs with these ids (array tasks as
// "ID_I"; pending ones may be folded as "ID_[2-5]"); false when squeue fails.
bool squeue_states(const std::set<std::string>& ids, std::map<std::string, std::string>& states);

// Before a run of the study in dir: the recorded jobs still queued or
// running are waited for (wait) or refused in one line naming them. True
// when none is left; false after that line (status 1).
bool slurm_jobs_none_left(const std::string& dir, bool wait);
