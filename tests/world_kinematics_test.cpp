// The arm's and the eye's forward kinematics against an independent product
// of elementary matrices and against known facts of the robot's geometry.
#include "world/arm_kinematics.h"
#include "world/camera_render.h"
#include "world/eye_kinematics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mat4 = std::array<std::array<double, 4>, 4>;

mat4 identity() {
  mat4 m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
  return m;
}

mat4 mul(const mat4& a, const mat4& b) {
  mat4 c{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

mat4 rot_z(double t) {
  mat4 m = identity();
  m[0][0] = std::cos(t), m[0][1] = -std::sin(t), m[1][0] = std::sin(t), m[1][1] = std::cos(t);
  return m;
}
mat4 rot_x(double t) {
  mat4 m = identity();
  m[1][1] = std::cos(t), m[1][2] = -std::sin(t), m[2][1] = std::sin(t), m[2][2] = std::cos(t);
  return m;
}
mat4 trans(double x, double y, double z) {
  mat4 m = identity();
  m[0][3] = x, m[1][3] = y, m[2][3] = z;
  return m;
}

// The published right-arm table as rows of a, d, alpha, offset (degrees).
const double arm_table[10][4] = {{0.032, 0, 90, 0},          {0, -0.0055, 90, -90},     {-0.0233647, -0.1433, 90, -105},
                                 {0, -0.10774, 90, -90},      {0, 0, -90, -90},          {-0.015, -0.15228, -90, -105},
                                 {0.015, 0, 90, 0},           {0, -0.1373, 90, -90},     {0, 0, 90, 90},
                                 {0.0625, 0.016, 0, 180}};

// Palm centre by RotZ . TransZ . TransX . RotX per link from the base rows,
// then x_w = -y_r, y_w = z_r + 0.5976, z_w = -x_r - 0.026.
vec3 palm_by_matrices(const double* torso, const double* arm) {
  const double d2r = M_PI / 180.0;
  double joints[10] = {torso[2], torso[1], torso[0]};
  for (int i = 0; i < 7; ++i) joints[3 + i] = arm[i];
  mat4 t = {{{0, -1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
  for (int i = 0; i < 10; ++i) {
    const double* l = arm_table[i];
    t = mul(t, mul(mul(mul(rot_z((joints[i] + l[3]) * d2r), trans(0, 0, l[1])), trans(l[0], 0, 0)), rot_x(l[2] * d2r)));
  }
  return {-t[1][3], t[2][3] + 0.5976, -t[0][3] - 0.026};
}

TEST(ArmKinematics, PalmCentreMatchesTheDenavitHartenbergProduct) {
  const double postures[][10] = {
      // torso yaw, roll, pitch, then arm joints 0 to 6
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 20, 25, 10, -12, 106, 0, 0, 0},
      {10, -5, 30, -60, 40, 20, 50, 30, -45, 10},
  };
  for (const auto& p : postures) {
    vec3 mine = right_palm_centre(p, p + 3);
    vec3 theirs = palm_by_matrices(p, p + 3);
    EXPECT_NEAR(mine.x, theirs.x, 1e-12);
    EXPECT_NEAR(mine.y, theirs.y, 1e-12);
    EXPECT_NEAR(mine.z, theirs.z, 1e-12);
  }
  // All joints at zero, worked out by hand from the table: the arm hangs
  // down beside the body, the palm 42 cm above the floor.
  const double zero[7] = {};
  vec3 p = right_palm_centre(zero, zero);
  EXPECT_NEAR(p.x, -0.0941, 5e-4);
  EXPECT_NEAR(p.y, 0.4208, 5e-4);
  EXPECT_NEAR(p.z, -0.0152, 5e-4);
}

TEST(ArmKinematics, TorsoJointsTurnAndLeanTheWholeArm) {
  const double arm[7] = {25, 10, -12, 106, 0, 0, 0};
  const double upright[3] = {0, 0, 0}, turned[3] = {30, 0, 0}, leaning[3] = {0, 0, 30};
  vec3 a = right_palm_centre(upright, arm), b = right_palm_centre(turned, arm), c = right_palm_centre(leaning, arm);
  // Yaw (board joint 0) turns about the vertical: the height stays.
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_GT(std::hypot(a.x - b.x, a.z - b.z), 0.01);
  // Pitch (board joint 2) leans forward about the hip: the hand goes lower
  // and the shoulder, high above the hip, ahead.
  EXPECT_LT(c.y, a.y - 0.02);
  EXPECT_GT(right_arm_frames(leaning, arm).after[3].t.z, right_arm_frames(upright, arm).after[3].t.z + 0.05);
}

TEST(EyeKinematics, LooksAheadUprightAndSeesTheTableLocations) {
  const double zero[6] = {};
  rigid eye = right_eye_pose(zero, zero);
  EXPECT_GT(eye.axis(2).z, 0.99);   // looks forward
  EXPECT_LT(eye.axis(1).y, -0.99);  // picture's y runs down
  EXPECT_GT(eye.t.y, 0.9);          // about a metre up
  // At the scene posture the three objects' centres, resting on the table,
  // fall near the points the real camera shows them at.
  const double torso[3] = {0, 0, 20}, head[6] = {0, 0, 0, -30, 8, 0};
  eye = right_eye_pose(torso, head);
  const vec3 centres[3] = {{0.04, 0.4745, 0.338}, {-0.102, 0.4695, 0.368}, {-0.244, 0.477, 0.338}};
  const double expected[3][2] = {{79, 196}, {161, 178}, {241, 189}};
  for (int i = 0; i < 3; ++i) {
    double u, v;
    ASSERT_TRUE(project_point(eye, pinhole{}, centres[i], u, v));
    EXPECT_NEAR(u, expected[i][0], 2.0) << i;
    EXPECT_NEAR(v, expected[i][1], 2.0) << i;
  }
}

}  // namespace
