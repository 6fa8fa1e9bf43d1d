// Which backend serves the robot links. Only the built-in world is in this
// build; the middleware backend will be selected here too once it is.
#include "robot/link.h"
#include "world/builtin_backend.h"

#include <cstdio>

namespace {

link_backend* selected = nullptr;

}  // namespace

bool link_backend_select(const std::string& name) {
  if (name == "builtin") {
    selected = &builtin_link_backend();
    return true;
  }
  if (name == "yarp") {
    std::fprintf(stderr, "groundlab: --world yarp is not in this build: it was built without YARP; use --world builtin\n");
    return false;
  }
  std::fprintf(stderr, "groundlab: unknown world \"%s\": expected builtin or yarp\n", name.c_str());
  return false;
}

link_backend& link_backend_current() { return selected ? *selected : builtin_link_backend(); }
