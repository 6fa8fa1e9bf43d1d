// One groundlab per working directory: two would overwrite each other's
// step logs and weights and interleave the reward logs.
#pragma once

// Takes an advisory lock on the current working directory, held until the
// process ends. When another process holds it, prints one line naming the
// directory and returns false.
bool workdir_lock();
