// The C-library generator of the game's formulas: range 0..32767,
// s = s * 214013 + 2531011, value (s >> 16) & 0x7FFF. TARVEL_SEED replaces every seed.
#pragma once
#include <cstdint>

namespace plat {
constexpr int RAND_MAX_GAME = 32767;
void Srand(uint32_t seed);
int Rand();
}  // namespace plat
