// The driving school's script: eight phases of spoken steps, each setting the cars up for what
// its sentence explains.
#include "race/ZuvRaceGameSchool.h"

#include <cmath>

#include "core/GameGlobals.h"
#include "platform/clock.h"
#include "platform/loop.h"

namespace {

// The last step of phases 0 to 6; the step after it ends the phase. Phase 7 runs out by itself.
constexpr int kPhaseLast[7] = {3, 5, 10, 13, 6, 16, 20};
constexpr int kLastPhase = 7;
// How long a step that asks for an action waits for it, and when it asks again.
constexpr uint32_t kAwaitMs = 30000;
constexpr uint32_t kRemindMs = 15000;

}  // namespace

CZuvRaceGameSchool::CZuvRaceGameSchool() { m_bLesson = 1; }

CZuvRaceGameSchool::~CZuvRaceGameSchool() { ClearLessonObjects(); }

CCarMaterial* CZuvRaceGameSchool::Car(int i) const {
  if (i < 0 || i >= static_cast<int>(m_arCar.size())) return nullptr;
  return m_arCar[static_cast<size_t>(i)].get();
}

plat::Vec3 CZuvRaceGameSchool::LanePoint(int piece, int lane) {
  if (piece < 0 || piece >= static_cast<int>(m_arRoadPiece.size())) return m_vOrigin;
  m_TestPiece.SetRoadPiece(*m_arRoadPiece[static_cast<size_t>(piece)]);
  return m_TestPiece.GetLanePos(lane);
}

void CZuvRaceGameSchool::StartCar(CCarMaterial& car) { car.SetDriveState(kDriveStart, 0); }

void CZuvRaceGameSchool::StartLesson() {
  const uint32_t now = plat::GetTickCount();
  // The script uses road pieces 0 to 6 and three cars; a school course without them has no
  // lesson (Esc still leads out).
  if (m_arMapPoint.empty() || m_arRoadPiece.size() < 7 || m_arCar.size() < 3) return;
  m_nCountdownStep = 0;
  m_vOrigin = LanePoint(2, 0);
  const plat::Vec3 toward = LanePoint(4, 0);
  const double theta = std::atan2(static_cast<double>(toward.z - m_vOrigin.z), static_cast<double>(toward.x - m_vOrigin.x));
  m_dAngle = (1.5707963 - theta) * 3.1415927;
  for (auto& car : m_arCar) {
    car->m_Param.fTopSpeed = 5.0f;
    car->m_dwStartTick = car->m_dwEndTick = now;
    car->m_nPiece = 0;
    car->m_bHide = 0;
    car->m_bMute = 0;
    car->m_fSteer = static_cast<float>(m_dAngle);
    car->Update();
  }
  m_nRaceState = kRaceRunning;
  m_nPhase = 0;
  m_nStep = 0;
  m_bGimmicks = 0;
  m_bItems = 0;
  // What happens in the lesson is told as in a race; the race's own remarks stay silent.
  m_Talk.m_nCommentPhase = 3;
  SetupMessageArea();
  LessonStep();
  plat::SetTimer(TIMER_RACE_START, 4000);
}

void CZuvRaceGameSchool::PlaceLessonCars() {
  CCarMaterial* player = Car(0);
  CCarMaterial* left = Car(1);
  CCarMaterial* right = Car(2);
  if (!player || !left || !right) return;
  player->m_Param.fTopSpeed = 5.0f;
  player->m_nPiece = 2;
  player->m_vPos = m_vOrigin;
  player->m_bHide = 0;
  player->m_fSteer = static_cast<float>(m_dAngle);
  player->m_bMute = 0;
  player->m_bFrozen = 0;
  player->Update();
  // The two standing cars are muted, so their engine sounds stay as they were.
  left->m_bHide = 1;
  left->m_bMute = 1;
  left->m_bFrozen = 1;
  left->m_vPos = LanePoint(1, 1);
  left->m_vPos.x -= 10.0f;
  right->m_bHide = 1;
  right->m_bMute = 1;
  right->m_bFrozen = 1;
  right->m_vPos = LanePoint(3, -1);
  right->m_vPos.x += 10.0f;
  m_bPause = 0;
}

bool CZuvRaceGameSchool::PlayerShotInFlight() const {
  const CCarMaterial* player = Car(0);
  if (!player) return false;
  for (const auto& p : m_Weapons.m_arProjectile)
    if (p->m_nShooter == player->m_nCarNo && !p->m_bOver) return true;
  return false;
}

bool CZuvRaceGameSchool::AwaitedDone() const {
  const CCarMaterial* player = Car(0);
  if (!player) return true;
  switch (m_nAwait) {
    case kAwaitHeading: return std::fabs(player->m_fSteer - m_dAngle) <= 0.05;
    case kAwaitBox: return m_Weapons.m_arItemBox.empty() || m_Weapons.m_arItemBox.front()->m_bOver != 0;
    case kAwaitFire: return player->m_nAmmo[kMissile] < m_nAwaitAmmo;
    default: return true;
  }
}

void CZuvRaceGameSchool::LessonStep() {
  if (m_nAwait != kAwaitNone && !AwaitedDone()) {
    const uint32_t waited = plat::GetTickCount() - m_dwAwaitSince;
    if (waited < kAwaitMs) {
      if (!m_bReminded && waited >= kRemindMs) {
        m_bReminded = 1;
        m_Talk.m_strComment = SayLessonLines({m_AwaitLine});
        m_MessagePanel.SetText(m_Talk.m_strComment);
      }
      return;
    }
  }
  // The question after the shot waits until the missile has struck or gone, so that what came
  // of it is told first.
  if (m_nPhase == 6 && m_nStep == 15 && PlayerShotInFlight() && plat::GetTickCount() - m_dwAwaitSince < 2 * kAwaitMs)
    return;
  m_nAwait = kAwaitNone;
  m_nStep += 1;
  std::vector<std::pair<int, int>> said;
  for (int phase = 0; phase <= kLastPhase; ++phase)
    if (m_nPhase == phase) RunPhase(phase, said);
  // The question left out: the lesson goes on with the next sentence at once.
  if (said.empty() && m_nPhase == 6 && m_nStep == 16) {
    m_nStep += 1;
    RunPhase(6, said);
  }
  if (said.empty()) return;
  // The steps that ask the player to steer, take a box or fire.
  for (const auto& line : said) {
    int await = kAwaitNone;
    if (line == std::make_pair(3, 1)) await = kAwaitHeading;
    if (line == std::make_pair(6, 4) || line == std::make_pair(6, 10)) await = kAwaitBox;
    if (line == std::make_pair(6, 15)) await = kAwaitFire;
    if (await == kAwaitNone) continue;
    m_nAwait = await;
    m_AwaitLine = line;
    m_dwAwaitSince = plat::GetTickCount();
    m_bReminded = 0;
    if (const CCarMaterial* player = Car(0)) m_nAwaitAmmo = player->m_nAmmo[kMissile];
    m_nHitsBeforeShot = PlayerHits();
  }
  // A step that ends a phase says the next phase's first sentence too: both go out as one
  // phrase, one after the other, so that the first is not cut off by the second.
  m_Talk.m_strComment = SayLessonLines(said);
  m_MessagePanel.SetText(m_Talk.m_strComment);
}

void CZuvRaceGameSchool::RunPhase(int phase, std::vector<std::pair<int, int>>& said) {
  PhaseActions(phase, m_nStep);
  int item = m_nStep;
  // The sentence that explains the other guide sound setting.
  if (phase == 2 && m_nStep == 3 && m_bGuideReverse == 0) item = 100;
  // "Did it hit?" only follows a hit; a miss has been told as it happened, and no shot at all
  // leaves nothing to ask about.
  const bool unasked = phase == 6 && m_nStep == 16 && PlayerHits() <= m_nHitsBeforeShot;
  if (!unasked) said.emplace_back(phase, item);
  if (phase < kLastPhase && m_nStep > kPhaseLast[phase]) {
    m_nPhase += 1;
    m_nStep = 0;
  }
}

void CZuvRaceGameSchool::PhaseActions(int phase, int step) {
  CCarMaterial* player = Car(0);
  CCarMaterial* rival = Car(1);
  if (!player || !rival) return;
  auto surfaces = [this](int kind) {
    for (auto& piece : m_arRoadPiece) piece->nCornerValue[0] = kind;
  };
  switch (phase) {
    case 0:
      PlaceLessonCars();
      break;
    case 1:
      if (step == 1) {
        PlaceLessonCars();
        StartCar(*player);
        m_bPause = 0;
      }
      break;
    case 2:
      if (step == 1) {
        PlaceLessonCars();
        StartCar(*player);
      }
      break;
    case 3:
      if (step == 1) {
        PlaceLessonCars();
        StartCar(*player);
        // A slightly wrong heading for the player to correct.
        player->m_fSteer += 0.1f;
        player->m_bFrozen = 0;
        m_bPause = 0;
      }
      break;
    case 4:
      if (step == 1) {
        PlaceLessonCars();
        player->m_bFrozen = 1;
      } else if (step == 4) {
        PlaceLessonCars();
        // Car 1 drives off as a computer car while the player listens.
        rival->m_bHide = 0;
        rival->m_bMute = 0;
        rival->m_bFrozen = 0;
        StartCar(*rival);
        player->m_bFrozen = 1;
        plat::SetTimer(TIMER_RACE_START, 10000);
      } else if (step == 5 || step == 6) {
        PlaceLessonCars();
        // A standing car with its engine running, ahead of the player.
        rival->m_bHide = 0;
        rival->m_bMute = 0;
        rival->m_vPos = LanePoint(4, 0);
        if (step == 5) rival->m_vPos.x += 5.0f;
        rival->m_dSpeed = 0;
        rival->Update();
        rival->m_bFrozen = 1;
        StartCar(*rival);
        player->m_dSpeed = 3.0;
        StartCar(*player);
        player->m_bFrozen = 0;
        if (step == 6) plat::SetTimer(TIMER_RACE_START, 10000);
      }
      break;
    case 5:
      m_bGimmicks = 1;
      plat::SetTimer(TIMER_RACE_START, 5000);
      if (step == 1) {
        PlaceLessonCars();
        StartCar(*player);
      } else if (step == 4 || step == 8 || step == 12) {
        surfaces(step / 4);
        PlaceLessonCars();
        StartCar(*player);
      }
      break;
    case 6:
      m_bItems = 1;
      plat::SetTimer(TIMER_RACE_START, 5000);
      if (step == 1) {
        surfaces(0);
        PlaceLessonCars();
        player->m_bFrozen = 1;
      } else if (step == 4) {
        m_bPause = 0;
        player->m_bFrozen = 0;
        SetLessonObject(1);  // repair box
      } else if (step == 6) {
        PlaceLessonCars();
        player->m_bFrozen = 0;
        SetLessonObject(2);
      } else if (step == 10) {
        // The player drives to the missile box ahead; the next step waits until it is taken.
        PlaceLessonCars();
        StartCar(*player);
        rival->m_bFrozen = 0;
        SetLessonObject(5);  // missile box
      } else if (step == 11) {
        // Taken: the car stands while the weapons are explained.
        player->m_dSpeed = 0;
        player->m_bFrozen = 1;
      } else if (step == 15) {
        // The player, one missile more, behind car 1: fire at the car ahead.
        PlaceLessonCars();
        player->m_bFrozen = 0;
        StartCar(*player);
        player->m_nAmmo[kMissile] += 1;
        player->m_nPlace = 2;
        player->m_nPiece = 0;
        rival->m_vPos = LanePoint(6, 0);
        rival->m_bHide = 0;
        rival->m_bMute = 0;
        rival->m_dSpeed = 0.01;
        StartCar(*rival);
        rival->m_nPlace = 1;
        rival->m_nPiece = 6;
        rival->m_bFrozen = 0;
        rival->Update();
        // It stands there with its engine running: a computer car driving off as fast as the
        // player's lesson speed would outrun the missile, and the shot would never land.
        rival->m_bFrozen = 1;
        m_bPause = 0;
      } else if (step == 18) {
        PlaceLessonCars();
        player->m_dSpeed = 0;
        player->m_bFrozen = 1;
        if (!player->m_bMute && !player->m_bSoundOff) player->PlaySound(player->GetEngineSoundNo(), 1, 0);
        player->m_nDriveState = kDriveNotStarted;
        SetLessonObject(7);  // oil box
      }
      break;
    case 7:
      if (step == 2) plat::KillTimer(TIMER_RACE_START);  // the end of the script
      break;
    default:
      break;
  }
}
