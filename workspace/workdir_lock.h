// One groundlab program per working directory: two would overwrite each
// other's step logs, weights and temporaries and interleave the reward logs.
// groundlab, groundlab-prepare, groundlab-replay and the pipeline all take
// the lock; a pipeline passes its lock down to the steps it starts.
#pragma once

#include "workspace/advisory_lock.h"

#include <string>

// Takes the lock on the current working directory, held while the returned
// lock lives (main keeps it to the end). A lock passed down by a pipeline
// (see workdir_lock_pass_down) is taken over when it is a lock on this very
// directory. When another process holds it, or it cannot be taken, prints
// one line starting with program and naming the directory; the lock
// returned is then not held.
advisory_lock workdir_lock(const char* program);

// The same for another directory that a program writes (the workspace that
// groundlab-prepare workspace DIR makes); the lines name that directory.
advisory_lock directory_lock(const std::string& dir, const char* program);

// For a program that starts others in the directory and waits for them (the
// pipeline): lets its children share the lock it holds, through an
// inherited descriptor named in the environment. False when it is not held.
bool workdir_lock_pass_down(const advisory_lock& lock);

// The environment variable that names the passed-down descriptor.
inline constexpr const char* workdir_lock_variable = "GROUNDLAB_WORKDIR_LOCK_FD";
