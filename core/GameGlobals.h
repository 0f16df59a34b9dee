// What the frame shares with the race and the screens: the program folder, the speed factor the
// frame measures at start, and the ids of the frame's timers.
#pragma once
#include <string>

// The program folder (the current folder at start), with `\` separators as the data names use.
extern std::string g_strAppFolder;
// Updates per tick relative to a 100 ms tick, measured over the first second of frames.
extern float g_fSpeedFactor;

enum : unsigned {
  TIMER_GAME = 1,
  TIMER_RACE_START = 2,
  TIMER_BESIDE_GAME = 10,
  TIMER_NET_SEND = 20,
  TIMER_CARD = 99,
  TIMER_INPUT = 9876,
  TIMER_RENDER = 9998,
};
