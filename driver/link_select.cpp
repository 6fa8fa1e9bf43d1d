/*
 * Maps the accepted world names to new backend objects, with YARP's compiled in under
 * GROUNDLAB_HAVE_YARP.
 */
#include "driver/link_select.h"

#include "numerics/command_line.h"
#include "world/builtin_backend.h"

#ifdef GROUNDLAB_HAVE_YARP
#include "yarp/yarp_backend.h"
#endif

void world_name_check(const std::string& name) {
  if (name != "builtin" && name != "yarp")
    throw usage_error("--world must be \"builtin\" or \"yarp\", not " + quote(name));
#ifndef GROUNDLAB_HAVE_YARP
  if (name == "yarp")
    throw usage_error("--world yarp is not in this build: it was built without YARP; use --world builtin");
#endif
}

std::unique_ptr<link_backend> backend_named(const std::string& name) {
  world_name_check(name);
#ifdef GROUNDLAB_HAVE_YARP
  if (name == "yarp") return std::make_unique<yarp_backend>();
#endif
  // Only \"builtin\" gets this far: the check above threw for other names, and for \"yarp\" in a
  // build without it.
  return std::make_unique<builtin_backend>();
}
