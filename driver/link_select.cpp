#include "driver/link_select.h"

#include "world/builtin_backend.h"

#ifdef GROUNDLAB_HAVE_YARP
#include "yarp/yarp_backend.h"
#endif

#include <cstdio>

std::unique_ptr<link_backend> backend_named(const std::string& name) {
  if (name == "builtin") return std::make_unique<builtin_backend>();
  if (name == "yarp") {
#ifdef GROUNDLAB_HAVE_YARP
    return std::make_unique<yarp_backend>();
#else
    std::fprintf(stderr, "groundlab: --world yarp is not in this build: it was built without YARP; use --world builtin\n");
    return nullptr;
#endif
  }
  std::fprintf(stderr, "groundlab: unknown world \"%s\": expected builtin or yarp\n", name.c_str());
  return nullptr;
}
