// What a killed run leaves in the working directory, dealt with at start
// under the working directory's lock (so no other run is writing): a set of
// results cut between its renames is completed from its journal, and the
// temporary files of interrupted writes are removed. Only the program's
// own leftovers are touched: temporaries of its own naming in the
// directories it writes results into, and journals of its registered sets.
#pragma once

void leftovers_clear();
