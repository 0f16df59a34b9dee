// The car's motion, steering, throttle, road and lap bookkeeping, sounds, camera and time texts.
#include "race/CarMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/GameGlobals.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace {
constexpr float kPi = 3.1415927f;
}  // namespace

CCarMaterial::CCarMaterial() {
  m_vPos = plat::Vec3(0, 0, 0);
  m_vPrevPos = plat::Vec3(0, 0, 0);
  m_Param.nDamageDiv = 5;
  m_Param.nLookAhead = 5;
  std::fill(std::begin(m_nProgressDiff), std::end(m_nProgressDiff), -999999);
}

CCarMaterial::~CCarMaterial() = default;

// ---- motion

void CCarMaterial::Update() {
  if (m_bFrozen || m_bWaiting) return;

  // Steering counters: a steady wheel ends the sustained-steering count after a few updates.
  if (m_fSteer == m_fPrevSteer) {
    if (m_nSteadyCount > 3) m_nSteerCount = 0;
    m_nSteadyCount += 1;
    if (m_dSpeed >= 0.7 * m_Param.fTopSpeed) m_nFastCount += 1;
    else m_nFastCount = 0;
  } else {
    m_fPrevSteer = m_fSteer;
    m_nSteadyCount = 0;
    m_nFastCount = 0;
  }

  int n = 0;
  if (m_nBoost > 0) {
    n = m_nBoost / 10 + 1;
    m_nBoost -= 1;
    SetSoundFrequency(kCarSndTurbo, static_cast<float>(m_nBoost) * 10000.0f);
    if (m_nBoost == 0) StopSound(kCarSndTurbo);
  }

  if (m_nJump > 0) {
    m_nJump -= 1;
    // A jump longer than the table starts at its first entry.
    if (m_nJump > 0) m_vPos.y = static_cast<float>(m_nJumpHeight[std::clamp(15 - m_nJump / 2, 0, 14)]);
  }

  if (m_nSpin > 0) {
    m_nSpin -= 1;
    m_dSpeed *= 0.5;
    m_fModelAngle = m_nSpin > 0 ? m_fModelAngle + 1.0f : 0.0f;
  }

  m_fHeading = m_fSteer / kPi;

  // A net car far behind catches up by its place.
  if (m_bNetRace == 1 && m_nGapAhead > 5) n = m_nPlace + n;

  plat::Vec3 v = GetVelocity(n);
  m_vPrevPos = m_vPos;
  m_vPos = m_vPos + v;
  // Kept as the bits of a signed whole number, so a rewind reads back what was stored.
  m_arHistX.push_back(static_cast<uint32_t>(static_cast<int32_t>(m_vPos.x)));
  m_arHistY.push_back(static_cast<uint32_t>(static_cast<int32_t>(m_vPos.y)));
  m_arHistZ.push_back(static_cast<uint32_t>(static_cast<int32_t>(m_vPos.z)));

  static const int kPlacedSlots[] = {kCarSndWall, kCarSndSqueal, kCarSndCrash, kCarSndWeaponHit, kCarSndSpin,
                                     kCarSndThunderHit, kCarSndOilHit, kCarSndThunder, kCarSndProximity};
  SetSoundPos(GetEngineSoundNo(), m_vPos.x, m_vPos.y, m_vPos.z);
  for (int slot : kPlacedSlots) SetSoundPos(slot, m_vPos.x, m_vPos.y, m_vPos.z);

  if (m_nDriver == kDriverPlayer) SetSoundFrequency(GetEngineSoundNo(), static_cast<float>(m_dSpeed * 2000.0));
}

plat::Vec3 CCarMaterial::GetVelocity(int n) {
  int r = plat::Rand();
  float o = m_Param.fJitter * ((static_cast<float>(r) + 1.0f) / 32767.0f - 0.5f) * 0.1f;
  float s = static_cast<float>(m_dSpeed);
  if (s < 0) s = 0;
  float m = static_cast<float>(n == 0 ? 1 : n);
  float k = s * m * (1.0f + o) * g_fSpeedFactor;
  return plat::Vec3(std::sin(m_fHeading) * k, 0.0f, std::cos(m_fHeading) * k);
}

void CCarMaterial::MoveForward(int n) {
  m_vPrevPos = m_vPos;
  m_vPos = m_vPos + GetVelocity(n);
}

plat::Vec3 CCarMaterial::GetAheadPos() { return m_vPos + GetVelocity(100); }

int CCarMaterial::Steer(float input) {
  if (m_nSpin > 0) return 0;
  float rate = m_fSteerRate;
  if (m_nSurface == 2) rate /= 5.0f;
  if (m_bStudless == 1) rate *= 2.0f;
  float loss = m_Param.fSkidLoss;
  if (m_nSurface == 1) loss *= 5.0f;
  if (!m_bPowerSteering) loss /= 3.0f;

  float d = input * 0.6f;
  m_fSteer += rate * d;
  if (m_fSteer > 100000.0f || m_fSteer < -100000.0f) m_fSteer = 0;

  if (d != 0 && (m_dSpeed >= 0.7 * m_Param.fTopSpeed || m_nSurface == 1 || m_nSurface == 2)) m_nSteerCount += 1;
  else m_nSteerCount = 0;

  if (m_nSteerCount > kSkidAfter) {
    if (m_nSteerCount % 10 == 1) m_nSkidSound = 1;
    if (m_dSpeed - loss >= 0) m_dSpeed -= loss;
  }

  if ((m_nSurface == 0 && !m_bPowerSteering && m_nSteerCount > 70) ||
      (m_nSurface == 1 && !m_bPowerSteering && m_nSteerCount > 60) ||
      (m_nSurface == 2 && !m_bStudless && m_nSteerCount > 80)) {
    m_nSkidSound = 2;
    m_nSteerCount = 0;
    return SpinOut(SpinKind::OverSteer);
  }
  return 0;
}

void CCarMaterial::Accelerate(float input) {
  if (m_nDriveState == kDriveNotStarted || m_nSpin > 0) return;
  m_dSpeed += m_Param.fAccel * input;
  // A car never moves backwards: braking ends at a standstill, with nothing owed to climb out of.
  if (m_dSpeed < 0) m_dSpeed = 0;

  int u = (m_bStudless == 1) + (m_bPowerSteering == 1) + (m_bPowerBody == 1);
  float lim = m_Param.fTopSpeed;
  if (u >= 2) lim = m_Param.fTopSpeed * 0.9f * static_cast<float>(u - 1);
  if (m_nSurface == 1) lim *= 0.8f;
  auto limitOf = [this](float l) {
    double t = static_cast<double>(static_cast<float>(l - static_cast<float>(m_nDamage) * l / 10.0f)) - m_dSpeedLoss;
    if (t < 4) t = 4;
    return t + m_nPlace * 0.5 + m_nGapAhead / 10;
  };
  const double own = limitOf(lim);
  m_dSpeedLimit = m_nSurface == 2 ? limitOf(lim * 2.0f) : own;

  // The limit holds the car itself back too: damage, speed boxes, surfaces and equipment
  // would otherwise only be heard in the commentary. The ice's doubled figure stays a
  // reference for the rivals' rules: as the car's own limit it undid the damage, and a
  // wrecked car ran its full top speed on every stretch of ice.
  if (m_dSpeed > m_Param.fTopSpeed) m_dSpeed = m_Param.fTopSpeed;
  if (m_dSpeed > own) m_dSpeed = own;
  if (m_nDriver == kDriverPlayer) SetSoundFrequency(GetEngineSoundNo(), static_cast<float>(m_dSpeed * 2000.0));
  // The engine's velocity, for the Doppler shift of a car passing the listener.
  if (m_Sound.Has3DBuffer(kCarSndEngine)) {
    const float v = static_cast<float>(m_dSpeed);
    SetSoundVelocity(kCarSndEngine, std::sin(m_fHeading) * v, 0.0f, std::cos(m_fHeading) * v);
  }
}

// ---- road and laps

int CCarMaterial::MeasureEdges(int index) {
  m_nOffRoad = 0;
  if (m_arPiece.empty()) return -1;
  if (index < 0 || index >= static_cast<int>(m_arPiece.size()) || !m_arPiece[index]) return -1;

  m_WorkPiece.SetRoadPiece(*m_arPiece[index]);
  int result = -1;
  int kind = m_WorkPiece.m_nCornerValue[0];
  if (kind != m_nSurface) {
    if (!m_bMute) StopEngineSound();
    m_nSurface = kind;
    if (!m_bMute) StartEngineSound();
    result = kind;
  }
  m_nPiece = index;

  const QuadVertex* q = m_WorkPiece.m_Quad;
  plat::Vec3 c0(q[0].x, q[0].y, q[0].z), c1(q[1].x, q[1].y, q[1].z), c2(q[2].x, q[2].y, q[2].z),
      c3(q[3].x, q[3].y, q[3].z);
  const CInterSect& is = m_WorkPiece.m_InterSect;
  m_fFrontDist = is.PointLineDistance(c1, c2, m_vPos);
  float e = is.PointLineDistance(c0, c1, m_vPos);
  float f = is.PointLineDistance(c2, c3, m_vPos);
  m_fSideOffset = e > f ? -e : f;
  return result;
}

int CCarMaterial::CountLap() {
  const int g = m_nGoalPiece, p = m_nPiece;
  if (m_nLapPhase == 0 && g / 2 <= p && p < (g / 4) * 3) m_nLapPhase = 1;
  if (m_nLapPhase == 1 && (g / 4) * 3 <= p && p < g - 2) m_nLapPhase = 2;
  if (m_nLapPhase == 2 && p >= g - 10) m_nLapPhase = 3;
  if (m_nLapPhase == 3 && (p >= g || p < m_nStartPiece + 10)) {
    m_nLap += 1;
    m_nLapPhase = 0;
  }
  if (m_nLap >= m_nLapTarget) m_nFinishState = 3;
  return m_nLap;
}

int CCarMaterial::GetProgress() const {
  const int n = static_cast<int>(m_arPiece.size());
  int p = m_nPiece;
  // The lap is counted on reaching the goal piece, while the car is still on the pieces from
  // the goal to the end of the list: until it wraps to the first piece they count as the start
  // of the new lap. A new lap only comes back to them after its half-way marks (phase 1 and up).
  if (m_nLapPhase == 0 && m_nGoalPiece > 0 && p >= m_nGoalPiece) p -= n;
  return m_nLap * n + p;
}

int CCarMaterial::GetPieceAhead(int bLookAhead, int k) const {
  const int n = static_cast<int>(m_arPiece.size());
  int p = m_nPiece + (bLookAhead == 1 ? m_Param.nLookAhead : 0) + k;
  if (p > n - 1) p -= n;
  if (p < 0) p = 0;
  return p;
}

void CCarMaterial::FollowRoad() {
  const int n = static_cast<int>(m_arPiece.size());
  if (m_nOffRoad <= 2 || m_nPiece >= n - 10) return;
  if (m_nOffRoad % 6 == 0) m_nPiece += 1;
  // A car never measured on a piece has nowhere to be carried to.
  if (m_nPiece < 0 || !m_arPiece[m_nPiece]) return;
  m_WorkPiece.SetRoadPiece(*m_arPiece[m_nPiece]);
  m_vPos = m_WorkPiece.GetLanePos(0);
  const QuadVertex* q = m_WorkPiece.m_Quad;
  m_fHeading = std::atan2(q[1].z - q[0].z, q[1].x - q[0].x);
  Update();
}

// ---- drive state and sounds

int CCarMaterial::EngineSlotIn(int driveState) const {
  if (m_nDriver != kDriverPlayer) return kCarSndEngine;
  if (driveState == kDriveNotStarted) return kCarSndEngineIdle;
  return m_nSurface == 1 ? kCarSndEngineIce : kCarSndEngine;
}

int CCarMaterial::GetEngineSoundNo() const { return EngineSlotIn(m_nDriveState); }

void CCarMaterial::RestartEngineSound() {
  if (m_bSoundOff) return;
  PlaySound(GetEngineSoundNo(), 1, 0);
}

void CCarMaterial::StopEngineSound() {
  if (m_bSoundOff == 1) return;
  m_bSoundOff = 1;
  StopSound(GetEngineSoundNo());
}

void CCarMaterial::StartEngineSound() {
  if (!m_bSoundOff) return;
  m_bSoundOff = 0;
  RestartEngineSound();
}

int CCarMaterial::SetDriveState(int state, int arg) {
  int prev = m_nDriveState;
  m_nDriveState = state;
  switch (state) {
    case kDriveNotStarted:
      if (!m_bMute) RestartEngineSound();
      break;
    case kDriveStart:
      // The idle sound of the waiting car gives way to its running engine.
      if (!m_bMute && m_bSoundOff != 1) {
        m_bSoundOff = 1;
        StopSound(EngineSlotIn(kDriveNotStarted));
      }
      m_nDriveState = kDriveRunning;
      if (!m_bMute) StartEngineSound();
      break;
    case kDriveWall:
      BounceOffWall(arg);
      break;
    case kDriveCrash:
      Crash();
      break;
    case kDriveSpin:
      SpinOut(static_cast<SpinKind>(arg));
      break;
    default:
      break;
  }
  return prev;
}

void CCarMaterial::PlayEffect(int slot) {
  if (m_bMute || m_bSoundOff) return;
  PlaySound(slot, 0, 0);
}

void CCarMaterial::PlaySkidSound() {
  if (!m_nSkidSound || m_bSoundOff) return;
  PlaySound(m_nSkidSound == 1 ? kCarSndSqueal : kCarSndSpin, 0, 0);
  m_nSkidSound = 0;
}

void CCarMaterial::UpdateListener() {
  plat::Vec3 f = GetVelocity(10);
  // A standing car still faces somewhere: along its heading.
  if (f.x == 0 && f.z == 0) f = plat::Vec3(std::sin(m_fHeading), 0, std::cos(m_fHeading));
  // The car's velocity as its engine is given it, so Doppler follows the speed between cars.
  const float v = static_cast<float>(m_dSpeed);
  const float vx = std::sin(m_fHeading) * v, vz = std::cos(m_fHeading) * v;
  m_Sound.SetListener(m_vPos.x, m_vPos.y, m_vPos.z, f.x, f.y, f.z, vx, 0.0f, vz);
  // The own engine rides with the listener: it keeps its pitch between throttle presses.
  if (m_Sound.Has3DBuffer(GetEngineSoundNo())) SetSoundVelocity(GetEngineSoundNo(), vx, 0.0f, vz);
}

// ---- camera and texts

void CCarMaterial::SetCameraBehind(float mode) {
  float a = m_fHeading;
  if (mode > -1) {
    a = m_fOrbitAngle;
    m_fOrbitAngle += 0.1f;
  }
  const float x = m_vPos.x, y = m_vPos.y, z = m_vPos.z;
  // A wide view from a little behind and above: the own car takes a small part of the
  // picture and the road is seen far ahead, bends in time to steer for them. The eye stays
  // above a car's roof, so a car on the grid behind never fills the picture.
  constexpr float kEyeBehind = 14.0f, kEyeHeight = 4.5f, kLookAhead = 5.0f;
  constexpr float kFieldOfView = 0.8f;  // about 46 degrees from top to bottom
  SetCamera(x - kEyeBehind * std::sin(a), y + kEyeHeight, z - kEyeBehind * std::cos(a), x + kLookAhead * std::sin(a),
            y + 1, z + kLookAhead * std::cos(a), kFieldOfView);
}

std::string CCarMaterial::GetRaceTimeTextAt(uint32_t now) const {
  uint32_t t = now - m_dwStartTick;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %02d", static_cast<int>(t / 3600000), static_cast<int>(t / 60000 % 60),
                static_cast<int>(t / 1000 % 60), static_cast<int>(t % 1000 / 10));
  return buf;
}

std::string CCarMaterial::GetRaceTimeText() const { return GetRaceTimeTextAt(plat::GetTickCount()); }

std::string CCarMaterial::GetResultText() const {
  if (m_dwEndTick == m_dwStartTick) return std::string();
  uint32_t t = m_dwEndTick - m_dwStartTick;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02d位　%02d番　%02d:%02d %02d", m_nFinishPlace, m_nCarNo + 1,
                static_cast<int>(t / 60000 % 60), static_cast<int>(t / 1000 % 60), static_cast<int>(t % 1000 / 10));
  return buf;
}

// ---- loading

int CCarMaterial::LoadModel(const std::string& folder, const std::string& file) {
  return LoadMesh(folder, file, std::string());
}

void CCarMaterial::AddSound(unsigned key, const std::string& file, unsigned value) {
  CMaterial::AddSound(key, file, value);
}
