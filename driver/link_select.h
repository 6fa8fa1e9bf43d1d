// Which backend serves the robot links: the built-in world, or YARP where the
// build found it. The program that chose it hands it to what it runs.
#pragma once

#include "link/link.h"

#include <memory>
#include <string>

// Refuses, by a usage_error (numerics/command_line.h), a --world that is
// neither "builtin" nor "yarp", or "yarp" in a build without YARP.
void world_name_check(const std::string& name);

// A new backend called `name`, which world_name_check let pass: "builtin"
// (with a world of its own) or "yarp". The program that asked keeps it for
// as long as it runs anything.
std::unique_ptr<link_backend> backend_named(const std::string& name);
