// Every experiment of the program, registered once: its key (none for a
// preparation step), name, one-line summary, the files it reads and writes,
// and how to run it. The menu, groundlab-prepare, "groundlab run" and the
// pipeline are views of this one table.
#pragma once

#include "experiments/scenes/scene_session.h"
#include "link/link.h"
#include "numerics/random_source.h"
#include "rl/cacla_setup.h"

#include <string>
#include <vector>

using experiment_arguments = std::vector<std::string>;

class run_record;
struct prepare_usage;

// What a run is handed by the program that runs it: the backend that serves
// the robot, the --learner file, if any, and what the scene keys keep from
// one menu command to the next (the program keeps one context for as long
// as it runs).
struct run_context {
  link_backend& backend;
  learner_file learner;
  // The session's random draws: the keys of one session continue one sequence.
  random_source& random;
  mutable scene_session scene{};
};

struct experiment {
  char key;             // the menu key; '\0' for a preparation step
  const char* name;     // what "groundlab run" and groundlab-prepare call it
  const char* summary;  // one line
  std::vector<std::string> reads;   // files and directories ("dir/") it reads
  std::vector<std::string> writes;  // likewise, those it writes
  // Runs it in the current directory. Keys take no arguments and give 0;
  // preparation steps give their exit status (0 done, 1 failed, 2 bad usage).
  // The figures it notes go into the run's record.
  int (*run)(const run_context& context, run_record& record, const experiment_arguments& args);
  const char* help = nullptr;  // preparation steps: the text of NAME --help
  const prepare_usage* usage = nullptr;  // preparation steps: what their arguments may be
  // The program that runs it when that is neither groundlab nor
  // groundlab-prepare (it lies beside them); nullptr otherwise.
  const char* program = nullptr;
};

// Every experiment: the keys in menu order, then the preparation steps in
// the order a pipeline uses them, then those run by programs of their own.
const std::vector<experiment>& experiments();

// The experiment of a key or a name; nullptr when there is none.
const experiment* experiment_by_key(char key);
const experiment* experiment_by_name(const std::string& name);

// The table of every experiment as Markdown (key, name, reads, writes), one
// row per experiment; "groundlab --list" prints it and the README holds it.
std::string experiment_table();
