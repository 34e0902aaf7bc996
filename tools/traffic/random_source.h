#pragma once
// Seeded random numbers that come out the same with every compiler and standard
// library (the distributions of <random> are not fixed by the standard).

#include <cstdint>
#include <random>

class random_source {
 public:
  explicit random_source(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, 1).
  double unit() {
    constexpr double kTwoToMinus53 = 1.0 / 9007199254740992.0;
    return static_cast<double>(engine_() >> 11) * kTwoToMinus53;
  }
  // Uniform in [low, high).
  double between(double low, double high) { return low + (high - low) * unit(); }
  // Uniform integer in [0, count).
  std::uint64_t below(std::uint64_t count) { return engine_() % count; }
  bool chance(double probability) { return unit() < probability; }

 private:
  std::mt19937_64 engine_;  // its sequence is fixed by the standard
};
