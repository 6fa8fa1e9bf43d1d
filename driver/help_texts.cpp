/*
 * Holds the wording of groundlab's help pages. The general page is handed back as a constant
 * string for the caller to print, while those of run and sweep go straight to standard output. The
 * run page alone depends on data: it ends with a list drawn from the experiment registry, so a new
 * experiment with a key appears there without an edit here. Option names, ranges and defaults are
 * plain text that nothing ties to the option parser, so a change to an option has to be made in
 * both places.
 */
#include "driver/help_texts.h"

#include "experiments/experiment_registry.h"

#include <cstdio>

const char* options_help() {
  // The literal has static storage, so the caller may keep the pointer and has nothing to free.
  // main writes it with fputs, not as a printf format, so a percent sign in this text would need
  // no doubling, unlike in the two pages below.
  return "usage: groundlab [--seed N] [--workdir DIR] [--world builtin|yarp] [--no-windows]\n"
         "                 [--learner FILE]\n"
         "       groundlab [OPTIONS] run NAME...    (or run --pipeline, run --help)\n"
         "       groundlab --list\n"
         "       groundlab sweep FILE [OPTIONS]    (a study of seeds x variants; sweep --help)\n"
         "\n"
         "Reads single-key commands from standard input and runs one experiment per key;\n"
         "\"q\" (or the end of input) ends the program. \"run\" runs the named experiments\n"
         "instead, or the whole pipeline; \"sweep\" runs a study of many pipelines.\n"
         "Every run appends its record to results.jsonl.\n"
         "\n"
         "  --seed N        seed the random source with N instead of the clock\n"
         "  --workdir DIR   run in DIR (the directory holding the data sets)\n"
         "  --world NAME    the robot backend: builtin (the built-in simulated world,\n"
         "                  the default) or yarp (the real simulator over YARP)\n"
         "  --no-windows    run the camera pipeline without display windows\n"
         "  --learner FILE  learner settings (a JSON object) over those stored with the\n"
         "                  weights in ./cacla/, for keys l, m and h and every learner\n"
         "                  step of run --pipeline (see the README, Learner settings)\n"
         "  --list          list every experiment: key, name, files read and written\n"
         "  --help          show this text\n";
}
void run_help() {
  // This literal is the format argument of printf although it takes no values: a percent sign
  // added to the text has to be written twice.
  std::printf(
      "usage: groundlab [OPTIONS] run NAME...\n"
      "       groundlab [OPTIONS] run --pipeline [--cacla-runs N] [--scene CODE] [--query WORD]\n"
      "\n"
      "Runs the named experiments in order, each as its key does (typed-scene and\n"
      "typed-query read their word from standard input). --pipeline runs every step\n"
      "of the research pipeline in the working directory, each in its own process\n"
      "with its own seed, stops at the first that fails and writes results.md from\n"
      "the records in results.jsonl. A run that fails ends the command with\n"
      "status 1.\n"
      "\n"
      "experiments:\n");
  // An entry whose key is zero is left out, in step with choose_experiments, which refuses such a
  // name. The name is padded to 22 columns, so a name of 6 letters is followed by 16 blanks; a
  // longer one is not cut but pushes its key to the right.
  for (const experiment& e : experiments())
    if (e.key) std::printf("  %-22s (key %c) %s\n", e.name, e.key, e.summary);
  // Keyless steps are missing from the list above, so the page closes by naming the program that
  // takes them.
  std::printf("Preparation steps run with groundlab-prepare.\n");
}
void sweep_help() {
  // As a printf format, the text turns \"%%N\" into \"%N\", the way Slurm writes the limit of a
  // job array. The sample study file is JSON inside a C string, which is why its quotes are
  // escaped.
  std::printf(
      "usage: groundlab sweep FILE [--dir DIR] [--engine local|slurm] [--jobs N]\n"
      "                       [--slurm-partition P] [--slurm-time T] [--slurm-arg ARG]... [--no-wait]\n"
      "                       [--wait-for-jobs]\n"
      "       groundlab sweep --summarize DIR\n"
      "       groundlab sweep --task I DIR\n"
      "\n"
      "Runs a study: every (variant, seed) of the study file FILE is a task that runs\n"
      "groundlab --seed S [--learner DIR/VARIANT/learner.json] run --pipeline OPTIONS\n"
      "in its own workspace DIR/VARIANT/seed-S/. At the end it writes DIR/summary.json,\n"
      "DIR/summary.md and DIR/pictures/ from the tasks' results.jsonl.\n"
      "\n"
      "  --dir DIR            the study's directory (default: studies/NAME)\n"
      "  --engine local       run the tasks on this machine (the default)\n"
      "  --engine slurm       submit one Slurm job array for the tasks and one summary\n"
      "                       job after it; DIR must be on a filesystem that the\n"
      "                       cluster's nodes share with this machine\n"
      "  --jobs N             at most N tasks at once (local default: the number of\n"
      "                       cores; with slurm the array's %%N limit)\n"
      "  --slurm-partition P  the partition of both jobs\n"
      "  --slurm-time T       the time limit of each array task (sbatch --time)\n"
      "  --slurm-arg ARG      passed to sbatch as it is (repeatable)\n"
      "  --no-wait            with slurm: return after submitting\n"
      "  --wait-for-jobs      wait for the study's Slurm jobs of an earlier run to end\n"
      "                       (without it a rerun while any is queued or running is\n"
      "                       refused)\n"
      "  --summarize DIR      write the summary of the finished tasks in DIR\n"
      "  --task I DIR         run task I of the study in DIR (what each job runs)\n"
      "\n"
      "Running the same command again skips finished tasks and restarts the others\n"
      "from a clean workspace. A study file (JSON):\n"
      "  {\"name\": \"learner-variants\", \"seeds\": [7, 11, 23],\n"
      "   \"pipeline\": {\"cacla_runs\": 20, \"scene\": \"csbrgb\", \"query\": \"cyl\"},\n"
      "   \"variants\": {\"written\": {}, \"td\": {\"actor_update\": \"td-error\"}}}\n"
      "Exit status: 0 all finished, 1 could not run, 2 bad input, 10 + n when n tasks\n"
      "failed.\n");
}
