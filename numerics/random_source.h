// The one process-wide source of random integers 0 ... 32767.
//
// It reproduces the classic Windows C library sequence so that a seed gives
// the same draws on every platform: state = state * 214013 + 2531011 (mod 2^32),
// draw = (state >> 16) & 32767.
#pragma once

#include <cstdint>
#include <optional>

constexpr int random_max = 32767;

void random_seed(std::uint32_t seed);
// The last seed given, for the record of a run; none before any.
std::optional<std::uint32_t> random_seed_given();
int random_draw();
