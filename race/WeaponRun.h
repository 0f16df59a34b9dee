// What the weapons share over the whole run of the game, from one race to the next: the
// launch serials a net peer tells launches apart by, and the thunder clock.
#pragma once
#include <cstdint>

struct WeaponRun {
  int nSerial = 0;  // serial of the last weapon launched here (the first launch is 1)
  // The thunder clock: the wait before the next strike decision (ms), the tick of the last
  // decision, and whether the first decision tick was taken.
  int nThunderInterval = 10000;
  uint32_t dwThunderTick = 0;
  int bThunderClock = 0;

  // The game's own, which every race of this run shares.
  static WeaponRun& Game();
};
