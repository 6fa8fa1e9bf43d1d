// The grid of right-arm postures that the posture searches walk: the first
// four joints (degrees), each from its lower limit to its upper one in
// steps of `step`, or only within `radius` of `around` when that is given;
// joints 4 to 6 stay at 0. Joint 0 varies slowest, joint 3 fastest.
#pragma once

#include <functional>

void right_arm_grid(double step, const double* around, double radius,
                    const std::function<void(const double* joints)>& visit);
