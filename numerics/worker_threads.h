// How many threads a computation of this process may run at once: the
// machine's cores, unless OMP_NUM_THREADS (as a study's local engine sets it
// for each of its parallel tasks) says fewer.
#pragma once

unsigned worker_threads();
