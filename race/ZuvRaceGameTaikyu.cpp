#include "race/ZuvRaceGameTaikyu.h"

#include "platform/clock.h"

int CZuvRaceGameTaikyu::EnduranceTick() {
  const CCarMaterial* player = PlayerCar();
  // A race whose cars failed to load has no start to count from: it only runs its frame.
  if (player && plat::GetTickCount() - player->m_dwStartTick >= kTimeLimit) {
    m_nExitRequest = m_nCourse >= m_nLastCourse ? kExitLastCourse : kExitFinished;
    return 1;
  }
  // The race's fixed frames as real time passes: under load a timer event comes late, and one
  // frame for each would shrink the distance driven in the ten minutes.
  RunDueFrames();
  return 0;
}

int CZuvRaceGameTaikyu::GetDistance() const {
  const CCarMaterial* player = PlayerCar();
  if (!player) return 0;
  return player->m_nLap * static_cast<int>(player->m_arPiece.size()) + player->m_nPiece;
}
