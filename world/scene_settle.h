// Building the default scene the way the experiments do, with the same waits
// and polls, for the snapshot, the tests and the benchmarks.
#pragma once

#include "world/sim_world.h"

// Clears the world, homes the arm, waits 200 ms, makes the table, sets the
// head and torso posture, drops the three objects and polls the sphere's
// height every 200 ms until it changes by 0.0001 or less. Gives the world
// seconds the settling took.
double build_default_scene(sim_world& world);

// Polls an object's height every 200 ms until it changes by 0.0001 or less;
// gives the seconds waited.
double settle_object(sim_world& world, object_kind kind, int n);
