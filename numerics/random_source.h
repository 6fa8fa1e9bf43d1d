// A source of random integers 0 ... 32767, owned by whoever runs: a
// program's main keeps one for the whole session (the keys of one session
// continue one sequence), a test or a benchmark its own.
//
// It reproduces the classic Windows C library sequence so that a seed gives
// the same draws on every platform: state = state * 214013 + 2531011 (mod 2^32),
// draw = (state >> 16) & 32767.
#pragma once

#include <cstdint>
#include <optional>

constexpr int random_max = 32767;

class random_source {
 public:
  // Unseeded: the C library's state before any seeding.
  random_source() = default;
  explicit random_source(std::uint32_t seed) { this->seed(seed); }

  void seed(std::uint32_t seed);
  // The last seed given, for the record of a run; none before any.
  std::optional<std::uint32_t> seed_given() const { return seed_given_; }
  int draw();

 private:
  std::uint32_t state_ = 1;
  std::optional<std::uint32_t> seed_given_;
};
