/*
 * Carries a launched object along: Launch copies the car's place and heading and records the start
 * point and tick, and Move tests range and lifetime against those two.
 */
#include "race/ObjectMaterial.h"

#include <cmath>

#include "core/GameGlobals.h"
#include "platform/clock.h"


namespace {
constexpr float kPi = 3.1415927f;
}  // namespace

CObjectMaterial::CObjectMaterial() {
  m_nMode = 1;
  m_nKind = 0;
}

CObjectMaterial::~CObjectMaterial() = default;

void CObjectMaterial::PlaceSounds() {
  for (int slot = 0; slot <= 2; ++slot) SetSoundPos(slot, m_vPos.x, m_vPos.y, m_vPos.z);
}

void CObjectMaterial::Launch(const CMaterial& car) {
  m_vLaunch = car.m_vPos;
  m_dwLaunchTick = plat::GetTickCount();
  car.CopyQuad(*this);
  m_vPos = car.m_vPos;
  m_fHeading = car.m_fHeading;
  PlaceSounds();
}

plat::Vec3 CObjectMaterial::GetVelocity(int factor) const {
  const float f = factor == 0 ? 1.0f : static_cast<float>(factor);
  // The added 1 keeps an object moving when it is fired from a standing car, whose speed is 0.
  const float k = (m_fSpeed + 1.0f) * f * g_fSpeedFactor;
  return plat::Vec3(std::sin(m_fHeading) * k, 0, std::cos(m_fHeading) * k);
}

void CObjectMaterial::Move() {
  if (m_bMoving) m_vPos = m_vPos + GetVelocity(m_nSpeedFactor);
  PlaceSounds();
  if (m_nRange > 0) {
    const plat::Vec3 d = m_vPos - m_vLaunch;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > static_cast<float>(m_nRange)) m_bOver = 1;
  }
  if (m_nLifetime > 0 && plat::GetTickCount() - m_dwLaunchTick > static_cast<uint32_t>(m_nLifetime)) m_bOver = 1;
}

void CObjectMaterial::FaceTo(const CMaterial& target) {
  // Heading 0 points along +z and pi/2 along +x. With the target 10 units away on +x, atan2(0,
  // -10) is pi, so the result is pi/2 - pi + pi = pi/2.
  m_fHeading = kPi / 2 - std::atan2(m_vPos.z - target.m_vPos.z, m_vPos.x - target.m_vPos.x) + kPi;
}

void CObjectMaterial::SetSoundOff(int off) {
  if (off == m_bSoundOff) return;
  m_bSoundOff = off;
  if (off == 0) PlaySound(1, 1, 0);
  else StopSound(1);  // also clears m_bPlaying
}
