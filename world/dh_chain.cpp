/*
 * Builds the transforms that joint chains are multiplied from: one for each link, plus the two
 * fixed frames a chain starts with.
 */
#include "world/dh_chain.h"

rigid dh_transform(const dh_link& link, double joint_radians) {
  return dh_transform(link, std::cos(link.alpha), std::sin(link.alpha), joint_radians);
}

rigid dh_transform(const dh_link& link, double ca, double sa, double joint_radians) {
  const double theta = joint_radians + link.offset;
  const double ct = std::cos(theta), st = std::sin(theta);
  rigid h;
  h.r[0][0] = ct;
  h.r[0][1] = -st * ca;
  h.r[0][2] = st * sa;
  h.r[1][0] = st;
  h.r[1][1] = ct * ca;
  h.r[1][2] = -ct * sa;
  h.r[2][0] = 0.0;
  h.r[2][1] = sa;
  h.r[2][2] = ca;
  // a turns with the joint while d does not: at theta 0 the origin is (a, 0, d).
  h.t = {link.a * ct, link.a * st, link.d};
  return h;
}

rigid chain_base() {
  rigid b;
  const double rows[3][3] = {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b.r[i][j] = rows[i][j];
  return b;
}

rigid root_to_world() {
  rigid m;
  // Each row makes one world axis: root z feeds world y, so root (0, 0, 1) lands at height 1.5976.
  const double rows[3][3] = {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.r[i][j] = rows[i][j];
  m.t = {0.0, 0.5976, -0.026};
  return m;
}
