// What happens to a car on the road: crossing a side edge, wall bounces, rear-end crashes,
// spins, item pick-ups, the proximity beep and the damage all collisions feed.
#include <cmath>
#include <cstdlib>

#include "race/CarMaterial.h"

namespace {

plat::Vec3 Corner(const CMaterial& m, int i) { return plat::Vec3(m.m_Quad[i].x, m.m_Quad[i].y, m.m_Quad[i].z); }

bool SameInPlane(const QuadVertex& a, const QuadVertex& b) { return a.x == b.x && a.z == b.z; }

// Which side of the line a-b the point p lies on (sign), in the ground plane.
float SideValue(const QuadVertex& a, const QuadVertex& b, const plat::Vec3& p) {
  return (a.z - b.z) * (a.x - p.x) + (a.x - b.x) * (p.z - a.z);
}

bool Crosses(const QuadVertex& a, const QuadVertex& b, const plat::Vec3& from, const plat::Vec3& to) {
  return SideValue(a, b, from) * SideValue(a, b, to) <= 0;
}

}  // namespace

int CCarMaterial::CheckEdgeCross(const CMaterial& piece, CCarMaterial& car) {
  const QuadVertex* q = piece.m_Quad;
  if (SameInPlane(q[0], q[1]) || SameInPlane(q[2], q[3])) return 0;
  int side = 0;
  if (Crosses(q[0], q[1], car.m_vPrevPos, car.m_vPos)) side = 1;
  else if (Crosses(q[2], q[3], car.m_vPrevPos, car.m_vPos)) side = 2;
  if (side) car.m_vPos = car.m_vPrevPos;
  return side;
}

int CCarMaterial::GetNearSide(const CMaterial& piece, const CCarMaterial& car) {
  const QuadVertex* q = piece.m_Quad;
  if (SameInPlane(q[0], q[1]) || SameInPlane(q[2], q[3])) return 0;
  const plat::Vec3 &p = car.m_vPos, &o = car.m_vPrevPos;
  if (p.x == o.x && p.y == o.y && p.z == o.z) return 0;
  float e = piece.m_InterSect.PointLineDistance(Corner(piece, 0), Corner(piece, 1), p);
  float f = piece.m_InterSect.PointLineDistance(Corner(piece, 2), Corner(piece, 3), p);
  return e < f ? 1 : 2;
}

void CCarMaterial::ApplyDamageRule() {
  if (m_bTestRun) return;
  m_nCleanFrames = 0;
  m_nHitCount += 1;
  const int div = m_Param.nDamageDiv > 0 ? m_Param.nDamageDiv : 1;
  if (m_nHitCount / div < 6) m_nDamage = m_nHitCount / div;
}

void CCarMaterial::HealDamage() {
  // Damage fades with clean driving, so a few knocks early on do not decide the whole race;
  // a car that keeps hitting the walls stays wrecked.
  constexpr int kFramesPerHit = 40;
  if (m_nHitCount <= 0 || ++m_nCleanFrames < kFramesPerHit) return;
  m_nCleanFrames = 0;
  m_nHitCount -= 1;
  const int div = m_Param.nDamageDiv > 0 ? m_Param.nDamageDiv : 1;
  if (m_nHitCount / div < 6) m_nDamage = m_nHitCount / div;
}

int CCarMaterial::BounceOffWall(int side) {
  const float s = side == 1 ? 1.0f : -1.0f;
  const QuadVertex* q = m_WorkPiece.m_Quad;
  float wall = std::atan2(q[1].z - q[0].z, q[1].x - q[0].x);
  plat::Vec3 a = GetAheadPos();
  float course = std::atan2(a.z - m_vPos.z, a.x - m_vPos.x);
  float t = s * std::fabs(wall - course);
  const float step = s * 0.1f;

  m_vPos = m_vPrevPos;
  const int n = static_cast<int>(m_arPiece.size());
  for (int attempt = 0; attempt < 50; ++attempt) {
    t += step;
    m_fSteer = (t + m_fHeading) * 3.1415927f;
    Update();
    const plat::Vec3 moved = m_vPos;
    bool scanned = false, found = false, lastHeldButCrossed = false;
    for (int i = m_nPiece - 2; i <= m_nPiece + 2; ++i) {
      if (i < 0 || i >= n || !m_arPiece[i]) continue;
      scanned = true;
      CMaterial& piece = m_ScanPiece;
      piece.SetRoadPiece(*m_arPiece[i]);
      m_vPos = moved;  // every piece is asked about the same new point
      bool held = piece.IsOnBoard(moved.x, moved.z) != 0;
      int cross = held ? CheckEdgeCross(piece, *this) : 0;
      lastHeldButCrossed = held && cross != 0;
      if (held && cross == 0) {
        found = true;
        break;
      }
    }
    m_vPos = m_vPrevPos;
    if (found || lastHeldButCrossed || !scanned) break;
  }

  m_dSpeed /= 3;
  m_nWallCount = 10;
  PlayEffect(kCarSndWall);
  ApplyDamageRule();
  return 0;
}

void CCarMaterial::RewindFive() {
  const size_t k = m_arHistX.size() - 5;
  // Stored as the bits of signed whole numbers (Update), read back the same way.
  m_vPos = plat::Vec3(static_cast<float>(static_cast<int32_t>(m_arHistX[k])),
                      static_cast<float>(static_cast<int32_t>(m_arHistY[k])),
                      static_cast<float>(static_cast<int32_t>(m_arHistZ[k])));
}

int CCarMaterial::Crash() {
  if (m_arHistX.size() < 5) return 0;
  RewindFive();
  m_dSpeed /= 2;
  PlayEffect(kCarSndCrash);
  ApplyDamageRule();
  return 0;
}

int CCarMaterial::SpinOut(SpinKind kind) {
  if (m_arHistX.size() < 5) return 0;
  RewindFive();
  m_dSpeed /= 5;
  if (m_nDriver == kDriverPlayer) SetSoundFrequency(GetEngineSoundNo(), static_cast<float>(m_dSpeed * 10000.0));
  m_nSpin = kind == SpinKind::Oil ? 15 : kind == SpinKind::Spinner ? 10 : 20;
  switch (kind) {
    case SpinKind::Struck: PlayEffect(kCarSndWeaponHit); break;
    case SpinKind::Unused: PlayEffect(kCarSndThunderHit); break;
    case SpinKind::Oil: PlayEffect(kCarSndOilHit); break;
    case SpinKind::Spinner: PlayEffect(kCarSndSpin); break;
    case SpinKind::OverSteer: break;  // the pending skid sound plays the spin
  }
  ApplyDamageRule();
  return 0;
}

void CCarMaterial::TakeItem(const CMaterial& item, CCarMaterial& car) {
  const int k = item.m_nKind;
  const int div = car.m_Param.nDamageDiv > 0 ? car.m_Param.nDamageDiv : 1;
  if (k >= 0 && k < 100) car.m_nAmmo[k] += 1;
  // The speed box raises the car's top speed and the speed-down box lowers it, as their names,
  // pictures and sounds tell the player.
  if (k == kSpeedUpBox) car.m_dSpeedLoss -= 0.5;
  if (k == kSpeedDownBox) car.m_dSpeedLoss += 0.5;
  if (k == kRepairBox) {
    car.m_nHitCount -= div;
    if (car.m_nHitCount < 0) car.m_nHitCount = 0;
    car.m_nDamage = car.m_nHitCount / div;
  }
  if (k == kSpeedDownBox) {
    car.m_nHitCount += div;
    car.m_nDamage = car.m_nHitCount / div;
  }
  if (k == kSpinBox) car.SpinOut(SpinKind::Spinner);
  if (car.m_nDamage < 0) car.m_nDamage = 0;
}

void CCarMaterial::SetProximityBeep(int n) {
  if (n < 0) {
    m_bProximity = 0;
    StopSound(kCarSndProximity);
    return;
  }
  SetSoundFrequency(kCarSndProximity, static_cast<float>((100 - n) * 500));
  PlayEffect(kCarSndProximity);
  m_bProximity = 1;
}
