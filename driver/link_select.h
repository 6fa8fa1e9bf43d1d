// Which backend serves the robot links: the built-in world, or YARP where the
// build found it. The program that chose it hands it to what it runs.
#pragma once

#include "link/link.h"

#include <memory>
#include <string>

// A new backend called `name`: "builtin" (with a world of its own) or
// "yarp". Null after one line on standard error when the name is unknown or
// that backend is not in this build. The program that asked keeps it for
// as long as it runs anything.
std::unique_ptr<link_backend> backend_named(const std::string& name);
