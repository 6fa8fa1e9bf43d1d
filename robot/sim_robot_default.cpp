#include "robot/sim_robot.h"

// Kept apart so that code built on another backend links without the
// backend selection.
sim_robot::sim_robot() : sim_robot(link_backend_current()) {}
