// Which backend serves the robot links: the built-in world, or YARP where the
// build found it.
#include "link/link.h"
#include "world/builtin_backend.h"

#ifdef GROUNDLAB_HAVE_YARP
#include "yarp/yarp_backend.h"
#endif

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
#ifdef GROUNDLAB_HAVE_YARP
    selected = &yarp_link_backend();
    return true;
#else
    std::fprintf(stderr, "groundlab: --world yarp is not in this build: it was built without YARP; use --world builtin\n");
    return false;
#endif
  }
  std::fprintf(stderr, "groundlab: unknown world \"%s\": expected builtin or yarp\n", name.c_str());
  return false;
}

link_backend& link_backend_current() { return selected ? *selected : builtin_link_backend(); }
