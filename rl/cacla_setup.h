// The set-up shared by the three learner keys "l", "m" and "h".
#pragma once

class cacla;

// Builds the robot connection, the critic (12, 20, 1), the actor (12, 40, 4)
// and the learner, in that order, runs the routine with the learner, then
// destroys the learner and the robot connection; the networks go last.
void cacla_run(void (*routine)(cacla&));
