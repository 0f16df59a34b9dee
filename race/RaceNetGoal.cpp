#include "race/RaceNetGoal.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "race/ZuvRaceGame.h"

namespace net_goal {

int Winner(const int (&goal)[2], const int (&reached)[2], const bool (&gone)[2]) {
  if (goal[0] > 0 && goal[1] > 0) return goal[1] < goal[0] ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    const int j = 1 - i;
    if (goal[i] <= 0 || goal[j] > 0) continue;
    // Car j can still only reach its goal later than car i (or tie, which the host wins).
    if (gone[j] || reached[j] > goal[i] || (reached[j] == goal[i] && i == 0)) return i;
  }
  return -1;
}

}  // namespace net_goal

namespace {
// A peer that stops reporting without its link being seen to go would hold our result for
// ever: after this long past our goal it counts as not having finished before us.
constexpr uint32_t kPeerGoalWait = 5000;
}  // namespace

bool CZuvRaceGame::NetOrder() const {
  return m_bNetMatch == 1 && m_arCar.size() == 2 && (m_nPlayerCar == 0 || m_nPlayerCar == 1);
}

int CZuvRaceGame::OwnRaceMs() const {
  const CCarMaterial* own = PlayerCar();
  if (!own || (m_nRaceState != kRaceRunning && m_nRaceState != kRaceOver)) return 0;
  if (own->m_nFinishState == 3 && own->m_dwEndTick != own->m_dwStartTick)
    return static_cast<int>(own->m_dwEndTick - own->m_dwStartTick);
  return static_cast<int>(plat::GetTickCount() - own->m_dwStartTick);
}

int CZuvRaceGame::OwnGoalMs() const {
  const CCarMaterial* own = PlayerCar();
  if (!own || own->m_nFinishState != 3 || own->m_dwEndTick == own->m_dwStartTick) return 0;
  return static_cast<int>(own->m_dwEndTick - own->m_dwStartTick);
}

void CZuvRaceGame::TakePeerTimes(int raceMs, int goalMs, bool atGoal) {
  // A day of racing is more than any race; anything outside is not a race time.
  constexpr int kMaxRaceMs = 24 * 3600 * 1000;
  if (raceMs < 0 || raceMs > kMaxRaceMs) return;
  m_nPeerRaceMs = std::max(m_nPeerRaceMs, raceMs);
  // The goal is taken once, with the car over the line, and never later than the time reached.
  if (m_nPeerGoalMs == 0 && atGoal && goalMs > 0 && goalMs <= raceMs) m_nPeerGoalMs = goalMs;
}

void CZuvRaceGame::ResolveNetFinish() {
  if (!NetOrder()) return;
  const int own = m_nPlayerCar, peer = 1 - own;
  const CCarMaterial& ownCar = *m_arCar[static_cast<size_t>(own)];
  int goal[2] = {}, reached[2] = {};
  bool gone[2] = {};
  goal[own] = OwnGoalMs();
  reached[own] = OwnRaceMs();
  goal[peer] = m_nPeerGoalMs;
  reached[peer] = m_nPeerRaceMs;
  gone[peer] = m_bPeerGone != 0;
  int winner = net_goal::Winner(goal, reached, gone);
  if (winner < 0 && goal[own] > 0 && plat::GetTickCount() - ownCar.m_dwEndTick >= kPeerGoalWait) winner = own;
  if (winner < 0) return;
  for (int i : {winner, 1 - winner}) {
    CCarMaterial& car = *m_arCar[static_cast<size_t>(i)];
    if (car.m_nFinishState != 3 || car.m_dwEndTick == car.m_dwStartTick || car.m_nFinishPlace != 0) continue;
    car.m_nFinishPlace = i == winner ? 1 : 2;
    PlaceFinishedCar(car);
  }
  // The result lines list the cars by their places.
  std::stable_sort(m_arFinishOrder.begin(), m_arFinishOrder.end(), [&](int a, int b) {
    auto place = [&](int c) {
      const int p = c >= 0 && c < 2 ? m_arCar[static_cast<size_t>(c)]->m_nFinishPlace : 0;
      return p == 0 ? 3 : p;
    };
    return place(a) < place(b);
  });
}

namespace {
// How far a car can go in 100 ms, as a multiple of its top speed: turbo (up to 5 times) with
// the net catch-up by place (up to 2 more) and the jitter. A slower machine's larger steps come
// fewer to the second, so the distance in a time stays the same.
constexpr float kPeerStepFactor = 8.0f;
constexpr float kPeerSlack = 50.0f;
// How far off the middle of its nearest road piece a car can be: beyond the road's edge into
// the grass and up in a jump.
constexpr float kNearRoadMargin = 150.0f;
constexpr float kNearRoadHeight = 300.0f;
}  // namespace

bool CZuvRaceGame::CheckPeerState(const CCarMaterial& car, const plat::Vec3& pos, double& speed, int& lap) {
  if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z) || !std::isfinite(speed)) return false;
  const float top = std::max(car.m_Param.fTopSpeed, 10.0f);
  // On or near the course: within its nearest road piece's reach.
  if (!m_arRoadPiece.empty()) {
    bool near = false;
    for (const auto& rp : m_arRoadPiece) {
      if (!rp) continue;
      float reach = 0;
      for (int i = 0; i < 4; ++i)
        reach = std::max(reach, std::hypot(rp->vtx[i].x - rp->x, rp->vtx[i].z - rp->z));
      reach += kNearRoadMargin;
      if (std::hypot(pos.x - rp->x, pos.z - rp->z) <= reach && std::abs(pos.y - rp->y) <= kNearRoadHeight) {
        near = true;
        break;
      }
    }
    if (!near) return false;
  }
  // No further from where it was last seen than a car drives in the time since (and a tick more,
  // for packets that come bunched).
  const uint32_t now = plat::GetTickCount();
  const plat::Vec3 from = m_bPeerSeen ? m_vPeerSeen : car.m_vPos;
  const float ticks = static_cast<float>((m_bPeerSeen ? now - m_dwPeerSeenTick : 0) + 100) / 100.0f;
  const float dx = pos.x - from.x, dy = pos.y - from.y, dz = pos.z - from.z;
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > ticks * top * kPeerStepFactor + kPeerSlack) return false;
  m_bPeerSeen = 1;
  m_vPeerSeen = pos;
  m_dwPeerSeenTick = now;
  // Within what the car's engine gives (reversing included); the limit is the car's own.
  speed = std::clamp(speed, -2.0 * top, 2.0 * top);
  // Laps never go back, and forward only by one, over the line after the lap's last quarter.
  if (lap != car.m_nLap && !(lap == car.m_nLap + 1 && car.m_nLapPhase >= 2)) lap = car.m_nLap;
  return true;
}
