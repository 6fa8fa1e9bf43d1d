// What a killed run leaves in the working directory, dealt with at start
// (under the working directory's lock, so no other run is writing): a
// learner's weight save cut between its renames is completed, and the
// temporary files of interrupted writes are removed.
#pragma once

void leftovers_clear();
