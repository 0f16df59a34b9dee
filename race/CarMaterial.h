// One car of a race, the player's or a computer-driven rival: speed, steering, heading, the road
// piece it is on, laps, times, damage, item stocks, the running-order fields the race writes in,
// a position history and the sound slots of its engine and effects.
//
// The race owns its cars (CarList) and, once per frame and for every car, in this order:
//   car.DriveCpu(roadPieces, cars)   rivals only (returns 0 for others); 5/7: fire missile/oil
//   car.Update()
//   car.CountLap(), piece measurement (MeasureEdges), FollowRoad and collision responses
//   (CheckEdgeCross / SetDriveState(2, side) / SetDriveState(4, 0) / SetDriveState(5, kind) /
//   TakeItem).
// The player's keys: Steer(-1 / +1), Accelerate(+0.2 / -0.2). For the player's car the frame
// also calls PlaySkidSound() and UpdateListener(); the race picture calls SetCameraBehind().
// Start of the race: m_dwStartTick = m_dwEndTick = now, then SetDriveState(1, 0).
// The car reads no field of the race: everything it needs is handed in or copied into it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/Material.h"
#include "platform/math3d.h"
#include "race/CarParam.h"
#include "race/ItemKinds.h"
#include "race/RoadPiece.h"

class CCarMaterial;
using CarList = std::vector<std::unique_ptr<CCarMaterial>>;  // the race's m_arCar

// Sound slot keys of a car (registered by SetupRaceCars).
enum CarSoundSlot {
  kCarSndEngine = 0,       // every car's own engine
  kCarSndWall = 1,         // the rest only on the local player's car
  kCarSndSqueal = 2,
  kCarSndCrash = 3,
  kCarSndTurbo = 4,
  kCarSndWeaponHit = 5,
  kCarSndEngineIce = 6,    // engine on surface kind 1
  kCarSndEngine2 = 7,      // registered, never played
  kCarSndSpin = 8,
  kCarSndEngineIdle = 9,   // before the start
  kCarSndThunderHit = 10,
  kCarSndOilHit = 11,
  kCarSndThunder = 12,
  kCarSndProximity = 13,
  kCarSndJump = 15,
};

// Drive states (m_nDriveState); any non-zero value counts as started.
enum CarDriveState {
  kDriveNotStarted = 0,
  kDriveStart = 1,    // SetDriveState(1): starts, the state becomes 3
  kDriveWall = 2,     // SetDriveState(2, side): bounce off the wall of side 1 or 2
  kDriveRunning = 3,
  kDriveCrash = 4,    // SetDriveState(4, 0): rear-end crash
  kDriveSpin = 5,     // SetDriveState(5, kind): a spin of a SpinKind
};

// What spun a car out: it sets the spin's length and the sound played.
enum class SpinKind : int {
  Struck = 0,      // a weapon or a rammed car
  Unused = 1,      // the thunder-hit sound; nothing spins a car this way
  Oil = 2,
  Spinner = 3,     // the spin box or a thunder strike
  OverSteer = 4,   // the pending skid sound plays the spin
};

// Updates of held steering a car takes before it skids and loses speed.
constexpr int kSkidAfter = 10;

// Drivers (m_nDriver).
enum CarDriver { kDriverPlayer = 1, kDriverCpu = 2, kDriverPeer = 3 };

// Results of DriveCpu / ChooseCpuWeapon.
enum CpuWeapon { kCpuNotDriven = 0, kCpuNoWeapon = 1, kCpuMissile = kMissile, kCpuOil = kOil };

class CCarMaterial : public CMaterial {
 public:
  CCarMaterial();
  ~CCarMaterial() override;

  // ---- motion (one update per frame)
  void Update();
  // Displacement for n updates (0 counts as 1), with jitter and g_fSpeedFactor.
  plat::Vec3 GetVelocity(int n);
  // Previous position := position; position += GetVelocity(n).
  void MoveForward(int n);
  // Position + GetVelocity(100).
  plat::Vec3 GetAheadPos();
  // -1 left, +1 right from the keys. Returns the result of a triggered spin, else 0.
  int Steer(float input);
  // +0.2 / -0.2 from the keys, 0.1..0.2 from the computer driver.
  void Accelerate(float input);

  // ---- road and laps
  // Puts the car on road piece index (0 <= index < m_arPiece.size()); the new surface kind
  // when it changed, else -1; -1 at once without pieces.
  int MeasureEdges(int index);
  // Lap bookkeeping; returns m_nLap.
  int CountLap();
  // Pieces driven since the start: m_nLap x n + m_nPiece, where the pieces from the goal to the
  // end of the list count as the start of the lap already counted, so it never jumps by a lap.
  int GetProgress() const;
  // m_nPiece (+ nLookAhead when bLookAhead is 1) + k, wrapped once round the lap, not below 0.
  int GetPieceAhead(int bLookAhead, int k) const;
  // Carries a car that is off the road along the road centre.
  void FollowRoad();

  // ---- drive state and sounds
  // Sets m_nDriveState and runs its action (see CarDriveState); returns the previous state.
  int SetDriveState(int state, int arg);
  int GetEngineSoundNo() const;
  void RestartEngineSound();
  void PlaySkidSound();
  void UpdateListener();

  // ---- camera and texts
  // mode > -1: orbiting camera (m_fOrbitAngle grows 0.1 per call); else behind along the heading.
  void SetCameraBehind(float mode);
  // "%02d:%02d:%02d %02d" of the running time.
  std::string GetRaceTimeText() const;
  // Empty before the finish; else "%02d位　%02d番　%02d:%02d %02d" (UTF-8).
  std::string GetResultText() const;
  // Time texts for a given tick (the two above use plat::GetTickCount()).
  std::string GetRaceTimeTextAt(uint32_t now) const;

  // ---- loading
  int LoadModel(const std::string& folder, const std::string& file);
  void AddSound(unsigned key, const std::string& file, unsigned value);

  // ---- events
  // 0 none / degenerate side; 1 the last move crossed the first side (c0-c1), 2 the second
  // (c2-c3); on 1 or 2 the car's position is put back to its previous position.
  static int CheckEdgeCross(const CMaterial& piece, CCarMaterial& car);
  // 0 degenerate / not moved; 1 nearer the first side's line, 2 otherwise.
  static int GetNearSide(const CMaterial& piece, const CCarMaterial& car);
  int BounceOffWall(int side);
  int Crash();
  int SpinOut(SpinKind kind);
  // SetDriveState(kDriveSpin, kind).
  int SpinState(SpinKind kind) { return SetDriveState(kDriveSpin, static_cast<int>(kind)); }
  // Applies the item of item.m_nKind (1 repair, 2, 3 speed, 4 speed down, 5 missile, 7 oil,
  // 8 spin) to car.
  static void TakeItem(const CMaterial& item, CCarMaterial& car);
  // n: probe steps at which a car ahead was met (0..99), -1 for none.
  void SetProximityBeep(int n);
  // One race frame of driving: a stretch without a collision forgives one counted hit.
  void HealDamage();

  // ---- computer driving
  // 0 when not driven by the computer, frozen or waiting; else 1 none, 5 missile, 7 oil.
  int DriveCpu(const std::vector<std::unique_ptr<RoadPiece>>& roadPieces, const CarList& cars);
  int ChooseCpuWeapon(const std::vector<std::unique_ptr<RoadPiece>>& roadPieces);
  // Whether the segment from `from` to `to` meets this car's mesh (RayHit within the segment);
  // the box round the mesh is tried first.
  bool SegmentHitsCar(const plat::Vec3& from, const plat::Vec3& to) const;

  // ---- fields, in order (m_bMute is CMaterial::m_bMute: while set the car neither stops nor
  //      starts its engine nor plays effect sounds; the position, previous position, heading
  //      and model turn angle are CMaterial's m_vPos, m_vPrevPos, m_fHeading, m_fModelAngle)
  int m_nDriveState = 0;
  CMaterial m_WorkPiece;                 // copy of the road piece last measured on
  CMaterial m_ScanPiece;                 // the piece a wall bounce is testing (kept: a 3D object is not cheap to make)
  std::vector<RoadPiece*> m_arPiece;     // the course's road pieces (owned by the race)
  int m_nLap = 0;
  int m_nLapPhase = 0;
  int m_nFinishState = 0;                // 3 once m_nLap reached m_nLapTarget
  int m_nLapTarget = 1;
  int m_nHitCount = 0;
  int m_nDamage = 0;
  int m_nAmmo[100] = {};                 // stock per item kind (5 missile, 6 laser, 7 oil)
  uint32_t m_dwLastShot = 0;
  int m_nSurface = 0;                    // 0 normal, 1 and 2 ice, 3 thunder, 4 wind
  int m_bPowerSteering = 0;
  int m_bStudless = 0;
  int m_bPowerBody = 0;
  int m_bTestRun = 0;
  int m_nBoost = 0;
  int m_nJump = 0;
  std::vector<uint32_t> m_arHistX, m_arHistY, m_arHistZ;  // truncated positions, one per update
  int m_nJumpHeight[15] = {2, 4, 6, 8, 10, 10, 8, 6, 4, 2, 0, 2, 4, 2, 0};
  int m_bSoundOff = 1;
  int m_bFrozen = 0;
  int m_bWaiting = 0;                    // a rival waiting at its join piece
  int m_nStartPiece = 0, m_nGoalPiece = 0;
  int m_bNetRace = 0;
  CarParam m_Param;
  uint32_t m_dwStartTick = 0, m_dwEndTick = 0;
  int m_nDriver = 0;                     // CarDriver
  int m_nCarNo = 0;                      // 0-based place in the race's car list
  int m_nGapBehind = 0, m_nGapAhead = 0;
  int m_nProgressDiff[100];              // -999999 at construction
  CCarMaterial* m_pBehind = nullptr;     // not owned
  CCarMaterial* m_pAhead = nullptr;      // not owned
  int m_nPlace = 0;
  int m_nFinishPlace = 0;
  int m_nPiece = -1;
  float m_fFrontDist = 0;
  float m_fSideOffset = 0;
  int m_nWallCount = 0;
  float m_fOrbitAngle = 0;
  int m_nSkidSound = 0;                  // 0 none, 1 tyre squeal, 2 spin
  int m_nSpin = 0;
  int m_nMoveState = 0;                  // rival special move 0..4
  uint32_t m_dwMoveTick = 0;
  int m_nOffRoad = 0;
  float m_fSteer = 0;                    // heading = m_fSteer / 3.1415927
  float m_fPrevSteer = 0;
  int m_nSteadyCount = 0;
  float m_fSteerRate = 0.03f;
  double m_dSpeedLoss = 0;
  double m_dSpeed = 0.01;
  double m_dSpeedLimit = 0;
  int m_bProximity = 0;
  int m_nSteerCount = 0;
  int m_nFastCount = 0;
  int m_nCleanFrames = 0;  // race frames since the last collision that counted for damage

 private:
  int EngineSlotIn(int driveState) const;  // the engine slot the car would use in that state
  void StopEngineSound();       // m_bSoundOff := 1 and the engine slot stops (unless already off)
  void StartEngineSound();      // m_bSoundOff := 0 and RestartEngineSound (when it was off)
  void PlayEffect(int slot);    // once, without reload, while neither muted nor sound-off
  void ApplyDamageRule();
  void RewindFive();
};
