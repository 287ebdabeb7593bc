#include "core/random.h"

namespace vorda {

RandomState random_state;

void seed_random(uint32_t seed) { random_state.seed = seed; }

uint32_t random_below(uint32_t n) {
  random_state.seed = random_state.seed * 134775813u + 1u;
  return static_cast<uint32_t>((static_cast<uint64_t>(random_state.seed) * n) >> 32);
}

}  // namespace vorda
