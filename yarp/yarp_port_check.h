// Two groundlabs on one name server would fight over the same local port
// names ("/sim/..."): the second's registrations take the first's names.
// Checked before anything is opened. Compiled only where the build found YARP.
#pragma once

#include <string>

// The first of the robot's local port names already registered with the
// name server, or "" when none is (or no name server answers).
std::string yarp_local_port_taken();
