// The summary of a study, from its finished tasks' results.jsonl alone:
// DIR/summary.json, DIR/summary.md and the learning curves in DIR/pictures/,
// published as one set through DIR/summary.journal.
#pragma once

#include <string>

// Writes the summary of the study kept in dir; prints one line per problem.
// Gives 0 when written, 1 when something could not be read, drawn or
// written (then every file of the summary is left as it was). Before
// writing it completes or removes what a killed summary left.
int study_summarize(const std::string& dir);
