// The endurance race: the player alone for ten minutes on a course with a lap target it never
// reaches, scored by the road pieces driven. The main window calls EnduranceTick in place of
// the race frame and, once it returns 1, reads GetDistance.
#pragma once
#include "race/ZuvRaceGame.h"

class CZuvRaceGameTaikyu : public CZuvRaceGame {
 public:
  static constexpr uint32_t kTimeLimit = 600000;  // ms from the player's start

  CZuvRaceGameTaikyu() { m_bEndurance = 1; }
  ~CZuvRaceGameTaikyu() override = default;

  // 1 when the time is up (the exit request then says which course it was; the frame does not
  // run), else runs the race frame and gives 0.
  int EnduranceTick();
  // Road pieces driven since the start: laps times the lap length plus the current piece.
  int GetDistance() const;
};
