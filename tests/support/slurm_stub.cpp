/*
 * Installs one shell script under five command names and talks to it through files: calls holds
 * the numbered arguments, answers the replies. The script takes the first unused number as its
 * call number, so each command counts separately from 1.
 */
#include "tests/support/slurm_stub.h"

#include "tests/support/shell_quoted.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;

// One script for every command: its name says which it stands for. The
// scratch directory's path may hold spaces; the script finds it from $0.
const char* const stub_script = R"sh(#!/bin/sh
name=$(basename "$0")
state=$(dirname "$0")/..
n=1
while [ -e "$state/calls/$name-$n" ]; do n=$((n + 1)); done
printf '%s\n' "$@" > "$state/calls/$name-$n"
[ -e "$state/answers/$name-$n.sh" ] && sh "$state/answers/$name-$n.sh"
answer="$state/answers/$name-$n"
[ -e "$answer.status" ] || answer="$state/answers/$name"
[ -e "$answer.out" ] && cat "$answer.out"
[ -e "$answer.err" ] && cat "$answer.err" >&2
[ -e "$answer.status" ] && exit "$(cat "$answer.status")"
exit 0
)sh";
}  // namespace

slurm_stub::slurm_stub() {
  fs::create_directories(dir_.file("calls"));
  fs::create_directories(dir_.file("answers"));
  for (const char* name : {"sbatch", "squeue", "sacct", "scontrol", "scancel"}) {
    const std::string path = dir_.file(std::string("bin/") + name);
    write_text(path, stub_script);
    chmod(path.c_str(), 0755);
  }
}

void slurm_stub::answer(const std::string& name, const std::string& out, const std::string& err, int status,
                        int call) {
  // Call 3 of squeue uses answers/squeue-3, call 0 the shared answers/squeue.
  const std::string base = dir_.file("answers/" + name + (call > 0 ? "-" + std::to_string(call) : ""));
  write_text(base + ".out", out);
  write_text(base + ".err", err);
  // The script chooses a numbered answer by its .status file, so this is written last, once the
  // output is in place.
  write_text(base + ".status", std::to_string(status));
}

void slurm_stub::on_call(const std::string& name, int call, const std::string& command) {
  // The script runs this before it looks for its answer, so the command may still change that
  // answer.
  write_text(dir_.file("answers/" + name + "-" + std::to_string(call) + ".sh"), command + "\n");
}

std::vector<std::vector<std::string>> slurm_stub::calls(const std::string& name) const {
  std::vector<std::vector<std::string>> all;
  for (int n = 1; fs::exists(dir_.file("calls/" + name + "-" + std::to_string(n))); ++n) {
    std::vector<std::string> args;
    std::ifstream in(dir_.file("calls/" + name + "-" + std::to_string(n)));
    // A call without arguments reads back as one empty string, since printf still prints a
    // newline.
    for (std::string line; std::getline(in, line);) args.push_back(line);
    all.push_back(args);
  }
  return all;
}

run_result slurm_stub::groundlab(const std::string& args) const {
  const char* path = std::getenv("PATH");
  // The old PATH stays behind the stubs because their script needs basename, dirname and cat.
  const std::string search = dir_.file("bin") + ":" + (path ? path : "/usr/bin:/bin");
  return run_program("/usr/bin/env", shell_quoted("PATH=" + search) + " " + shell_quoted(GROUNDLAB_BINARY) + " " + args,
                     "");
}
