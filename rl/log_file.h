// An owned C stream, closed when its owner goes.
#pragma once

#include <cstdio>
#include <memory>

struct file_closer {
  void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using file_owner = std::unique_ptr<FILE, file_closer>;
