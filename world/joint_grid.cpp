#include "world/joint_grid.h"

#include "world/body_parts.h"

#include <algorithm>

void right_arm_grid(double step, const double* around, double radius,
                    const std::function<void(const double* joints)>& visit) {
  const part_description& arm = describe(body_part::right_arm);
  double lo[4], hi[4];
  for (int j = 0; j < 4; ++j) {
    lo[j] = arm.limits[j].lo;
    hi[j] = arm.limits[j].hi;
    if (around) {
      lo[j] = std::max(lo[j], around[j] - radius);
      hi[j] = std::min(hi[j], around[j] + radius);
    }
  }
  // Each joint's values are summed step by step, as every search has
  // always made them, so that a posture found stays the same posture.
  double q[7] = {};
  for (q[0] = lo[0]; q[0] <= hi[0] + 1e-9; q[0] += step)
    for (q[1] = lo[1]; q[1] <= hi[1] + 1e-9; q[1] += step)
      for (q[2] = lo[2]; q[2] <= hi[2] + 1e-9; q[2] += step)
        for (q[3] = lo[3]; q[3] <= hi[3] + 1e-9; q[3] += step) visit(q);
}
