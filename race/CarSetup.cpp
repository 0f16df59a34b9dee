// The parameter table of the cars and the set-up that turns it into the cars of a race.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ZuvLog.h"
#include "race/CarMaterial.h"
#include "race/CarParam.h"

namespace {

struct TableRow {
  int nLookAhead;
  float fBase;  // top speed: c / nDiv + fBase - 1 - k for the rivals
  int nDiv;
  float fAccel, fSkidLoss, fJitter, fSteerRate;
  int nGrid[3];
  int nDamageDiv;
  int nMissile[3];
  int nOil[3];
  int nRamMode;
  int nUpgrade[3];
};

// Record 0 is the player's: its top speed is 14 + k and its upgrades are the equipment.
const TableRow kTable[kCarParamCount] = {
    {2, 14.0f, 0, 1.5f, 0.5f, 0.5f, 0.03f, {0, 0, 0}, 5, {100, 10, 1}, {100, 2, 1}, 3, {0, 0, 0}},
    {1, 8.5f, 3, 0.9f, 0.1f, 0.5f, 0.02f, {5, 0, 0}, 3, {1000, 8, 0}, {1000, 4, 0}, 5, {1, 0, 0}},
    {2, 8.2f, 3, 0.7f, 0.5f, 0.5f, 0.03f, {-5, 0, 0}, 2, {10, 3, 0}, {10, 1, 0}, 6, {0, 1, 0}},
    {2, 8.7f, 4, 1.0f, 2.1f, 0.5f, 0.03f, {10, 0, -5}, 5, {10000, 2, 0}, {10000, 1, 0}, 6, {0, 0, 1}},
    {3, 8.8f, 5, 1.0f, 2.1f, 0.5f, 0.03f, {-10, 0, -5}, 6, {1000, 10, 1}, {1000, 5, 1}, 5, {0, 1, 0}},
    {2, 9.0f, 6, 1.1f, 3.1f, 0.5f, 0.04f, {15, 0, 5}, 8, {50, 10, 1}, {50, 5, 1}, 7, {1, 0, 0}},
    {3, 9.3f, 7, 1.7f, 2.1f, 0.5f, 0.04f, {-15, 0, 5}, 8, {100, 5, 1}, {100, 2, 1}, 10, {1, 0, 1}},
    {2, 9.5f, 7, 1.1f, 2.1f, 0.5f, 0.05f, {0, 0, -25}, 10, {10, 2, 0}, {10, 1, 0}, 20, {1, 1, 1}},
};

void SetFiles(const CarParamInput& in, int r, CarParam& rec) {
  char buf[64];
  if (in.nCarLevel <= 10) {
    std::snprintf(buf, sizeof buf, "car%d.X", r + 1);
    rec.strModel = buf;
    int sound = r + 1;
    if (r == 0 && in.nPlayerCar != 0) sound = 2;
    if (r == 1 && in.nCarRole[1] == 1) sound = 1;
    std::snprintf(buf, sizeof buf, "car%d.zwv", sound);
    rec.strSound = buf;
    return;
  }
  std::snprintf(buf, sizeof buf, "carn%d.X", r + 1);
  rec.strModel = buf;
  if (r == 1) rec.strSound = "car2.zwv";
  else {
    std::snprintf(buf, sizeof buf, "carn%d.zwv", r + 1);
    rec.strSound = buf;
  }
  if (in.nCarLevel > 20 && r <= 2) {
    static const char* const kModels[3] = {"car_pimble.X", "car_dunsel.X", "car_fossick.X"};
    rec.strModel = kModels[r];
    if (r == 0) rec.strSound = "car_pimble.zwv";
  }
}

void GiveEquipment(const CarParamInput& in, CarParam& rec) {
  for (int u = 0; u < 3; ++u) rec.nUpgrade[u] = in.nEquip[u];
  rec.nTurbo = in.nEquip[3] > 0 ? 3 : 0;
}

// The effect sounds of the local player's car, as (slot key, file), in registration order.
struct EffectSound {
  unsigned key;
  const char* file;
};
const EffectSound kEffects[] = {
    {1, "sound\\crash.zwv"},       {3, "sound\\crashcar.zwv"},     {5, "sound\\crashbroken.zwv"},
    {10, "sound\\crashthunder.zwv"}, {11, "sound\\crashoile.zwv"}, {12, "sound\\carthunder.zwv"},
    {13, "sound\\sensercar.zwv"},  {2, "sound\\tiyacarb.zwv"},     {4, "sound\\turbo.zwv"},
    {6, "sound\\EngineSnd.zwv"},   {7, "sound\\EngineIce.zwv"},    {8, "sound\\carspin.zwv"},
    {9, "sound\\EngineStart.zwv"}, {15, "sound\\jump.zwv"},
};

// Rivals' top speeds where the table alone misjudged a course, by race (0..3) and course, as
// drives by ear and with the throttle alone measured them: a careful listener wins, a driver
// who lets the walls steer does not.
float RivalSpeedAdjust(int race, int course, int personality) {
  if (race == 2 && course == 0) return 0.8f;  // wide bends: the walls alone steered to a win
  if (race == 1 && course == 6) return -0.6f;  // tight bends that cost even a careful driver
  if (race == 2 && course == 5) return -1.0f;
  // The fourth race's own rivals: the sixth runs at one and a half times its limit, the seventh
  // the first half at twice its speed; the finale fields them all.
  if (race == 3 && course == 5 && personality == 6) return -1.0f;
  if (race == 3 && course == 6 && personality == 7) return -3.0f;
  if (race == 3 && course == 7) return personality == 6 ? -2.0f : -1.0f;
  return 0.0f;
}

// What a course mode changes for the rivals. In the speed mode every car's top speed is far
// above the table's, but a rival picks up speed at its table rate. The first course of the
// first three races fields only the two rivals that a few knocks wreck: at that pace each wall held them back for most of a
// lap, and a car that only held Up and let the walls steer it won. There they pick up speed as
// their top speed has grown and run a little faster still.
struct RivalMode {
  float fAccelFactor, fTopSpeed;
};
RivalMode RivalModeAdjust(int mode, int race, int course) {
  if (mode == 4 && race < 3 && course == 0) return {3.0f, 3.0f};
  return {1.0f, 0.0f};
}

// A car that joins on the way has passed the lap's marks before its join piece: its lap counts
// from there, or it could never finish nor be ranked by the pieces it has driven.
int JoinLapPhase(int j, int g) {
  int phase = 0;
  if (g / 2 <= j) phase = 1;
  if ((g / 4) * 3 <= j) phase = 2;
  if (j >= g - 10) phase = 3;
  return phase;
}

}  // namespace

void BuildCarParamTable(const CarParamInput& in, CarParam (&rec)[kCarParamCount], int (&nOwnName)[8]) {
  const int c = in.nCourse, k = in.nContinue;
  std::fill(std::begin(nOwnName), std::end(nOwnName), 0);
  for (int r = 0; r < kCarParamCount; ++r) {
    const TableRow& t = kTable[r];
    CarParam p;
    p.nLookAhead = t.nLookAhead;
    // The rivals run at their table speeds without the unit they used to give away: with the
    // speed limit holding the player's car, a driver who only holds the throttle and lets the
    // walls turn it would otherwise still win the first courses.
    p.fTopSpeed = r == 0 ? t.fBase + static_cast<float>(k)
                         : static_cast<float>(c / t.nDiv) + t.fBase - static_cast<float>(k);
    p.fAccel = t.fAccel;
    p.fSkidLoss = t.fSkidLoss;
    p.fJitter = t.fJitter;
    p.fSteerRate = t.fSteerRate;
    p.nGridX = t.nGrid[0];
    p.nGridY = t.nGrid[1];
    p.nGridZ = t.nGrid[2];
    p.nGuard = 0;
    p.nTurbo = r == 0 ? 0 : 1;
    p.nDamageDiv = t.nDamageDiv;
    p.nMissileWindow = t.nMissile[0];
    p.nMissileGap = t.nMissile[1];
    p.nMissileAny = t.nMissile[2];
    p.nOilWindow = t.nOil[0];
    p.nOilGap = t.nOil[1];
    p.nOilAny = t.nOil[2];
    p.nRamMode = t.nRamMode;
    for (int u = 0; u < 3; ++u) p.nUpgrade[u] = t.nUpgrade[u];
    p.nPersonality = 0;
    SetFiles(in, r, p);
    if (r == 0 && !in.bNetMatch) GiveEquipment(in, p);
    rec[r] = p;
  }

  if (in.bNetMatch) {
    for (CarParam& p : rec) {
      p.nLookAhead = 2;
      p.fTopSpeed = 10.0f;
      p.fAccel = 0.8f;
      p.fSkidLoss = 1.1f;
      p.fJitter = 0.5f;
      p.fSteerRate = 0.03f;
      p.nTurbo = 0;
      p.nRamMode = 5;
      p.nUpgrade[0] = p.nUpgrade[1] = p.nUpgrade[2] = 0;
    }
    if (in.nPlayerCar >= 0 && in.nPlayerCar < kCarParamCount) GiveEquipment(in, rec[in.nPlayerCar]);
  } else if (in.nRace == 3) {
    nOwnName[0] = 1;
    if (c == 7) {
      for (int r = 1; r < kCarParamCount; ++r) {
        rec[r].nPersonality = r;
        nOwnName[r] = 1;
      }
    } else if (c >= 0 && c + 1 < kCarParamCount) {
      rec[c + 1].nPersonality = c + 1;
      nOwnName[c + 1] = 1;
    }
  }

  if (!in.bNetMatch)
    for (int r = 1; r < kCarParamCount; ++r) rec[r].fTopSpeed += RivalSpeedAdjust(in.nRace, c, rec[r].nPersonality);
  if (!in.bNetMatch)
    for (int r = 1; r < kCarParamCount; ++r) {
      const RivalMode m = RivalModeAdjust(in.nCourseMode, in.nRace, c);
      rec[r].fAccel *= m.fAccelFactor;
      rec[r].fTopSpeed += m.fTopSpeed;
    }

  for (CarParam& p : rec) {
    if (p.nPersonality > 0) {
      p.nTurbo = 100;
      p.fAccel += 0.2f;
      p.fSteerRate += 0.02f;
    }
  }
}

int CarCountFor(const CarParamInput& in, int nMaxCars, int bTestRun, int bEndurance) {
  int count = std::min(in.nCourse * 2 + 3, nMaxCars);
  if (bTestRun || bEndurance) count = 1;
  if (in.bNetMatch) count = 2;
  // The fourth race fields every car, but a test run or an endurance race still drives alone,
  // and the start comment tells the player how many cars race.
  else if (in.nRace == 3 && !bTestRun && !bEndurance) count = nMaxCars;
  return std::clamp(count, 0, kCarParamCount);
}

int LapCountFor(int nLoopCount, int nLapOverride, int bEndurance) {
  int laps = nLoopCount;
  if (nLapOverride > 0) laps = nLapOverride;
  if (bEndurance) laps = 1000;
  return laps;
}

int SetupRaceCars(const CarSetupInput& in, CarSetupOutput& out) {
  out = CarSetupOutput();
  out.nPlayerCar = in.nPlayerCar;
  CarParam rec[kCarParamCount];
  BuildCarParamTable(in, rec, out.nOwnName);
  out.bOwnNameSet = !in.bNetMatch && in.nRace == 3;

  static const std::vector<std::unique_ptr<RoadPiece>> kNone;
  const auto& pieces = in.pRoadPiece ? *in.pRoadPiece : kNone;
  const int N = static_cast<int>(pieces.size());
  auto exists = [&](int i) { return i >= 0 && i < N && pieces[i]; };
  if (!exists(in.nStartPiece) || !exists(in.nStartPiece + 1)) return 0;

  out.nCarCount = CarCountFor(in, in.nMaxCars, in.bTestRun, in.bEndurance);
  out.nLapCount = LapCountFor(in.nLoopCount, in.nLapOverride, in.bEndurance);
  const bool onlyPlayer = in.bTestRun || in.bEndurance;

  for (int i = 0; i < out.nCarCount; ++i) {
    if (onlyPlayer && i != in.nPlayerCar) continue;
    CarParam copy = rec[i];
    copy.fTopSpeed += in.fSpeedBonus;

    auto car = std::make_unique<CCarMaterial>();
    car->m_bHide = in.bHide;
    car->m_bMute = in.bMute;
    car->m_nPiece = in.nStartPiece;
    car->m_nStartPiece = in.nStartPiece;
    car->m_nGoalPiece = in.nGoalPiece;
    car->m_bFixedVolume = 1;
    car->m_nFixedVolume = in.nGameVolume;
    if (in.bNetMatch) car->m_bNetRace = 1;

    int a = in.nStartPiece;
    // A joining car whose join piece is missing starts on the grid instead.
    if (!in.arJoinPiece.empty() && i >= 2 && !in.bNetMatch && i - 2 < static_cast<int>(in.arJoinPiece.size())) {
      const int j = in.arJoinPiece[i - 2];
      if (exists(j) && exists(j + 1)) {
        a = j;
        car->m_bWaiting = 1;
        car->m_nPiece = j;
        car->m_nLapPhase = JoinLapPhase(j, in.nGoalPiece);
        copy.nGridX = copy.nGridY = copy.nGridZ = 0;
      }
    }
    CMaterial pieceA, pieceB;
    pieceA.SetRoadPiece(*pieces[a]);
    pieceB.SetRoadPiece(*pieces[a + 1]);
    const plat::Vec3 pa = pieceA.GetLanePos(0), pb = pieceB.GetLanePos(0);
    const float theta = std::atan2(pb.z - pa.z, pb.x - pa.x);
    car->m_fSteer = (1.5707963f - theta) * 3.1415927f;
    if (-0.7853982f < theta && theta < 0.7853982f) {
      std::swap(copy.nGridX, copy.nGridZ);
      copy.nGridY = 0;
    }

    if (in.bLoadModels) car->InitSound(in.hWnd, std::string());

    car->m_vPos = plat::Vec3(pa.x + static_cast<float>(copy.nGridX), pa.y + static_cast<float>(copy.nGridY),
                             pa.z + static_cast<float>(copy.nGridZ));
    // A car stands where it was put: a rival waiting at its join piece does not move before it
    // joins, and a previous position left at the origin would read as a move across the map.
    car->m_vPrevPos = car->m_vPos;
    char line[64];
    std::snprintf(line, sizeof line, "%2.1f- %2.1f", car->m_vPos.x, car->m_vPos.z);
    g_Log.Write(line);

    car->m_bTestRun = in.bTestRun;
    car->m_nLapTarget = out.nLapCount;

    car->m_bStudless = copy.nUpgrade[0];
    car->m_bPowerSteering = copy.nUpgrade[1];
    car->m_bPowerBody = copy.nUpgrade[2];
    if (car->m_bPowerBody == 1) copy.nDamageDiv *= 2;

    car->m_nDriveState = kDriveNotStarted;

    const int role = i < 8 ? in.nCarRole[i] : 0;
    if (role == kDriverPlayer) {
      out.nPlayerCar = i;
      car->m_bSoundOff = 0;
      for (const EffectSound& e : kEffects) car->AddSound(e.key, e.file, 0);
    }
    car->m_nDriver = role;
    car->AddSound(0, "sound\\" + copy.strSound, 0);

    car->m_fSteerRate = copy.fSteerRate;
    if (in.bLoadModels) car->LoadModel("material", copy.strModel);

    car->m_nCarNo = i;
    car->m_Param = copy;
    car->m_nId = static_cast<int>(out.arCar.size());
    out.arCar.push_back(std::move(car));
  }
  return 1;
}
