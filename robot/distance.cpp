/*
 * Straight-line distance between two points: differences of 3, 4 and 0 give 5.
 */
#include "robot/point3.h"

#include <cmath>

double distance(const point3& p, const point3& q) {
  const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
