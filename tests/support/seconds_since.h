// Wall seconds from a moment until now.
#pragma once

#include <chrono>

double seconds_since(std::chrono::steady_clock::time_point start);
