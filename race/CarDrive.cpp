// The computer driver: throttle, lane steering, dodging, the rubber band and the special moves
// of the rival personalities, and the choice of a weapon.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/clock.h"
#include "platform/random.h"
#include "race/CarMaterial.h"

namespace {
double Chance() { return (plat::Rand() + 1) / 32767.0; }
}  // namespace

int CCarMaterial::ChooseCpuWeapon(const std::vector<std::unique_ptr<RoadPiece>>& roadPieces) {
  const uint32_t now = plat::GetTickCount();
  // The distance either way round the tick counter.
  const int64_t since = static_cast<int32_t>(now - m_dwLastShot);
  if ((since < 0 ? -since : since) <= 5000) return kCpuNoWeapon;
  const int n = static_cast<int>(roadPieces.size());
  const CarParam& p = m_Param;
  int choice = kCpuNoWeapon;
  if (m_nAmmo[kMissile] > 0 && m_nPlace >= 2 && m_pAhead &&
      (p.nMissileAny == 1 || (p.nMissileAny == 0 && m_pAhead->m_nDriver == kDriverPlayer)) && p.nMissileWindow > 0 &&
      n - p.nMissileWindow < m_nPiece && m_nGapAhead == p.nMissileGap)
    choice = kCpuMissile;
  if (m_nAmmo[kOil] > 0 && m_pBehind &&
      (p.nOilAny == 1 || (p.nOilAny == 0 && m_pBehind->m_nDriver == kDriverPlayer)) && p.nOilWindow > 0 &&
      n - p.nOilWindow < m_nPiece && m_nGapBehind == p.nOilGap) {
    m_dwLastShot = now;
    return kCpuOil;
  }
  if (choice == kCpuMissile) m_dwLastShot = now;
  return choice;
}

bool CCarMaterial::SegmentHitsCar(const plat::Vec3& from, const plat::Vec3& to) const {
  // The mesh is tested triangle by triangle, unturned at the car's position; a segment that
  // misses the box round all its vertices cannot meet any of its triangles.
  const plat::Vec3 lo = m_Box.vMin, hi = m_Box.vMax;
  if (lo.x < hi.x || lo.y < hi.y || lo.z < hi.z) {
    const plat::Vec3 o = from - m_vPos, d = to - from;
    const float og[3] = {o.x, o.y, o.z}, dg[3] = {d.x, d.y, d.z};
    const float lg[3] = {lo.x, lo.y, lo.z}, hg[3] = {hi.x, hi.y, hi.z};
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
      // A little slack, so that rounding at a face never loses a hit the triangles would give.
      const float slack = 1e-3f * (1.0f + std::fabs(lg[k]) + std::fabs(hg[k]));
      const float l = lg[k] - slack, h = hg[k] + slack;
      if (dg[k] == 0) {
        if (og[k] < l || og[k] > h) return false;
        continue;
      }
      float a = (l - og[k]) / dg[k], b = (h - og[k]) / dg[k];
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      if (t0 > t1) return false;
    }
  }
  float dist = 0;
  return RayHit(from, to, dist) && dist >= 0 && dist <= 1.0f;
}

int CCarMaterial::DriveCpu(const std::vector<std::unique_ptr<RoadPiece>>& roadPieces, const CarList& cars) {
  if (m_bFrozen || m_bWaiting || m_nDriver != kDriverCpu) return kCpuNotDriven;
  const int w = ChooseCpuWeapon(roadPieces);
  const int look = m_Param.nLookAhead;
  const int personality = m_Param.nPersonality;

  // Steer for the lane of a piece a few pieces ahead.
  const int n = static_cast<int>(roadPieces.size());
  int t = m_nPiece + look;
  if (t > n - 1) t -= n;
  if (t < 0) t = 0;
  float sv = 0;
  Accelerate(static_cast<float>(0.1 + 0.1 * Chance()));
  if (t < n && roadPieces[t]) {
    CMaterial target;
    target.SetRoadPiece(*roadPieces[t]);
    plat::Vec3 a = m_vPos + GetVelocity(look);
    float dist = 0;
    sv = static_cast<float>(-target.GetNearLane(m_vPos, a, dist));
  }
  // On ice the wheel turns the car a fifth as much: a rival that knows the road steers that
  // much harder there, or it takes no bend and bounces from wall to wall as a car that only
  // holds the throttle does. On either slippery kind it lets go for an update before held
  // steering turns into a skid, as a player taps the keys: a skid there costs speed at any
  // speed, more a frame than a rival's throttle gives back, and it crawled along the walls.
  if (m_nSurface == 2) sv *= 5.0f;
  if ((m_nSurface == 1 || m_nSurface == 2) && m_nSteerCount >= kSkidAfter) sv = 0;
  Steer(sv);

  // Steer round a car in the way; a turn made here is this frame's whole driving.
  static const float kDodge[10] = {2, -2, 4, -4, 6, -6, 8, -8, 10, -10};
  CCarMaterial* player = nullptr;
  for (const auto& other : cars) {
    if (!other || other.get() == this) continue;
    if (other->m_nDriver == kDriverPlayer) player = other.get();
    if (personality == 3 || personality == 5) break;
    const float s0 = m_fSteer;
    for (int i = 0; i < 10; ++i) {
      plat::Vec3 a = m_vPos + GetVelocity(look);
      if (!other->SegmentHitsCar(m_vPos, a)) break;
      if (other->m_fSideOffset == 0) {
        Steer(0);
        continue;
      }
      m_vPos = m_vPrevPos;
      m_fSteer = s0;
      Steer(kDodge[i]);
      Update();
    }
    if (m_fSteer != s0) return w;
  }
  if (!player) return w;

  // Rubber band and special moves, against the player.
  const int d = player->m_nPiece - m_nPiece;
  const int p = player->m_nLapPhase;
  const uint32_t now = plat::GetTickCount();
  auto boost = [this] { m_nBoost = 10; };
  // Waiting for the player slows a rival, but never to a crawl: halved every frame it would
  // stand still on an open road.
  auto halve = [this] { m_dSpeed = std::max(m_dSpeed * 0.5, std::min(m_dSpeed, m_dSpeedLimit * 0.5)); };
  auto stamp = [this, now](int state) {
    m_nMoveState = state;
    m_dwMoveTick = now;
  };
  const uint32_t sinceMove = now - m_dwMoveTick;
  switch (personality) {
    case 1:
      if (p == 2) {
        if (d > 10) boost();
        if (-d > 2) halve();
        if (m_nMoveState == 2 && sinceMove > 10000 && d >= 1 && d <= 19) stamp(3);
        if (m_nMoveState == 0 && m_nBoost == 10) stamp(1);
      }
      break;
    case 2:
      if (p > 1) {
        if (d > 5) boost();
        if (d != 0) halve();
      }
      if (p < 2 && d > 2) boost();
      if (p > 1) {
        if (m_nMoveState == 2 && sinceMove > 10000 && d < 0) stamp(3);
        if (m_nMoveState == 0 && d >= 1 && d <= 19) stamp(1);
      }
      break;
    case 3:
      m_Param.nGuard = 100;
      if (p < 3 && d > 2) {
        if (d > 5) m_dSpeed *= 3;
        Steer(sv);
        Steer(sv);
        m_Param.nDamageDiv = 100;
      }
      break;
    case 4:
      if (d > 3) m_dSpeed *= 2;
      if (-d > 5) m_dSpeed *= 1.5;
      Steer(sv);
      break;
    case 5:
      if (p < 3 && d > 2) m_dSpeed = player->m_dSpeed * 1.2;
      m_Param.nRamMode = 100;
      break;
    case 6:
      if (p < 3) m_dSpeed = m_dSpeedLimit * 1.5;
      break;
    case 7:
      if (m_nLapPhase < 2) {
        boost();
      } else {
        m_dSpeed = m_dSpeedLimit * 0.7;
        Steer(sv);
        Steer(sv);
        Steer(sv);
        m_Param.nDamageDiv = 100;
      }
      break;
    default:
      break;
  }
  if (personality == 0) {
    if (d > 20) m_dSpeed *= 1.3;
  } else if (d > 5 && Chance() * 100 > 95) {
    boost();
  }
  if (-d > 15 && personality != 2 && m_dSpeed > m_dSpeedLimit * 0.7) m_dSpeed = m_dSpeedLimit * 0.7;
  return w;
}
