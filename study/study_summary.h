// The summary of a study, from its finished tasks' results.jsonl alone:
// DIR/summary.json, DIR/summary.md and the learning curves in DIR/pictures/.
#pragma once

#include <string>

// Writes the summary of the study kept in dir; prints one line per problem.
// Gives 0 when written, 1 when something could not be read or written
// (then the summary files are left as they were, apart from pictures).
int study_summarize(const std::string& dir);
