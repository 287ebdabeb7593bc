// The program's random generator: a 32-bit linear congruential sequence,
// seeded from the clock at start-up so that a recorded run repeats exactly.
#pragma once
#include <cstdint>

namespace vorda {

struct RandomState {
  uint32_t seed = 0;
  void reset() { *this = RandomState{}; }
};
extern RandomState random_state;

void seed_random(uint32_t seed);
// 0 .. n - 1.
uint32_t random_below(uint32_t n);

}  // namespace vorda
