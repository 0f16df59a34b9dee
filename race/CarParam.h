// The set-up record of one car and the fixed table the race builds its cars from: the player's
// record 0 and the seven rivals' records 1..7, which depend on the car, the course, the continue
// count and the race. SetupRaceCars turns the table into the cars of one race.
//
// How the race uses it (CZuvRaceGame::SetupCars, once during loading, after the road pieces,
// the start/goal pieces and the join pieces are known):
//
//   CarSetupInput in;            // copy the race's fields into it (names as in the race)
//   in.nCourse = m_nCourse; ... in.pRoadPiece = &m_arRoadPiece; in.hWnd = m_hWnd;
//   CarSetupOutput out;
//   SetupRaceCars(in, out);      // builds the cars
//   m_nCarCount = out.nCarCount; m_nLapCount = out.nLapCount; m_nPlayerCar = out.nPlayerCar;
//   for (auto& car : out.arCar) m_arCar.push_back(std::move(car));
//   if (out.bOwnNameSet) copy out.nOwnName[0..7] into the commentary's own-name flags;
//   afterwards every car's m_arPiece is filled with the race's road pieces (race loading).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "display/ZuvDirectX.h"  // HWND

struct RoadPiece;
class CCarMaterial;

struct CarParam {
  int nLookAhead = 0;      // pieces ahead the computer driver steers for
  float fTopSpeed = 0;     // top speed
  float fAccel = 0;        // acceleration factor
  float fSkidLoss = 0;     // speed lost per update of sustained steering
  float fJitter = 0;       // amplitude of the random speed jitter
  float fSteerRate = 0;    // handed to CCarMaterial::m_fSteerRate
  int nGridX = 0, nGridY = 0, nGridZ = 0;  // start offset from the start point
  std::string strModel;    // model file under "material"
  std::string strSound;    // engine sound file under "sound\"
  int nGuard = 0;          // collisions absorbed
  int nTurbo = 0;          // turbo stock
  int nDamageDiv = 0;      // hits per damage level
  int nMissileWindow = 0, nMissileGap = 0, nMissileAny = 0;  // computer driver's missile rule
  int nOilWindow = 0, nOilGap = 0, nOilAny = 0;              // computer driver's oil rule
  int nRamMode = 0;        // 100: the car rams
  int nUpgrade[50] = {};   // [0] studless tyres, [1] power steering, [2] power body
  int nPersonality = 0;    // rival personality 0..7
};

// Number of records in the table (the player plus seven rivals).
constexpr int kCarParamCount = 8;

// What the table depends on.
struct CarParamInput {
  int nCourse = 0;      // c, 0..7
  int nRace = 0;        // 0..3
  int nContinue = 0;    // k
  int nEquip[10] = {};  // the player's equipment flags: [0..2] upgrades, [3] turbo
  int bNetMatch = 0;
  int nPlayerCar = 0;   // in a net match the record that gets the player's equipment
  int nCarLevel = 0;    // 0..10 in this program
  int nCarRole[8] = {}; // 1 the local player's slot, 2 computer, 3 peer
  int nCourseMode = 0;  // 0 normal, 1 surfaces, 2 items, 3 all of these, 4 speed
};

// The eight records: table values, the player's equipment, net-match values, personalities of
// the fourth race and their extras. Fills nOwnName with the cars that the commentary calls by
// their own names (fourth race only).
void BuildCarParamTable(const CarParamInput& in, CarParam (&rec)[kCarParamCount], int (&nOwnName)[8]);

// Number of cars and laps of a race.
int CarCountFor(const CarParamInput& in, int nMaxCars, int bTestRun, int bEndurance);
int LapCountFor(int nLoopCount, int nLapOverride, int bEndurance);

// Everything of the race that the set-up reads.
struct CarSetupInput : CarParamInput {
  int bTestRun = 0;
  int bEndurance = 0;
  int nMaxCars = 8;
  int nLapOverride = 0;
  int nLoopCount = 1;         // the course file's lap count
  float fSpeedBonus = 1.0f;   // 1.0 normally, 50.0 in the speed course mode
  int nStartPiece = 0;
  int nGoalPiece = 0;
  std::vector<int> arJoinPiece;
  const std::vector<std::unique_ptr<RoadPiece>>* pRoadPiece = nullptr;  // the race's road pieces
  HWND hWnd = nullptr;        // the race's window (the cars' 3D sound device)
  int bHide = 0;              // the race's display-off switch for its objects
  int bMute = 0;              // the race's sound-off switch for its objects
  int nGameVolume = 0;        // g_nSoundVol[1], the game-sound volume the cars are fixed to
  int bLoadModels = 1;        // 0 skips the meshes and sound devices (tools and tests)
};

// What the set-up writes back into the race.
struct CarSetupOutput {
  int nCarCount = 0;
  int nLapCount = 0;
  int nPlayerCar = 0;
  int nOwnName[8] = {};
  int bOwnNameSet = 0;  // 1 in the fourth race: the flags above replace the commentary's
  std::vector<std::unique_ptr<CCarMaterial>> arCar;  // in car-number order
};

// Builds the cars of a race. 0 when the start piece or the piece after it (or a joining car's
// join piece or the piece after that) does not exist: no car is built then.
int SetupRaceCars(const CarSetupInput& in, CarSetupOutput& out);
