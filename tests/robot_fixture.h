// A robot connected to the scripted fake simulator, shared by the robot tests.
#pragma once

#include "numerics/gsl_owners.h"
#include "robot/sim_robot.h"
#include "tests/fake_backend.h"
#include "tests/support/count_of.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Turns number lists into GSL vectors and back for comparison, and gives each test its own fake
// world, on which SetUp builds the robot before the test body runs.
inline vector_owner vector_of(std::initializer_list<double> values) {
  vector_owner v = make_vector(values.size());
  std::size_t i = 0;
  for (double x : values) gsl_vector_set(v.get(), i++, x);
  return v;
}

inline std::vector<double> values_of(const gsl_vector* v) {
  std::vector<double> out;
  for (std::size_t i = 0; i < v->size; ++i) out.push_back(gsl_vector_get(v, i));
  return out;
}

class robot_test : public testing::Test {
 protected:
  void SetUp() override { robot = std::make_unique<sim_robot>(world); }
  fake_board& head() { return *world.boards[0]; }
  fake_board& torso() { return *world.boards[1]; }
  fake_board& arm() { return *world.boards[3]; }
  std::size_t moves_in_all() {
    std::size_t n = 0;
    // A slot may be null and is skipped: boards with 2 and 3 moves beside a null slot give 5.
    for (fake_board* b : world.boards)
      if (b) n += b->moves.size();
    return n;
  }

  // Declared before robot, so it outlives it: members are destroyed in reverse order.
  fake_backend world;
  std::unique_ptr<sim_robot> robot;
};
