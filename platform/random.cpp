#include "platform/random.h"

#include <cstdlib>

#include "platform/platform.h"

namespace plat {

namespace {
uint32_t g_state = 1;
}

void Srand(uint32_t seed) {
  // A fixed seed from the harness replaces every seed the game sets, so runs repeat.
  static const std::string forced = Env("TARVEL_SEED");
  if (!forced.empty()) seed = static_cast<uint32_t>(std::strtoul(forced.c_str(), nullptr, 10));
  g_state = seed;
}

int Rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

}  // namespace plat
