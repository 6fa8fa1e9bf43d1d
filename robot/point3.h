// A position in the simulator's world (metres; y is height).
#pragma once

struct point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Euclidean distance of two positions.
double distance(const point3& p, const point3& q);
