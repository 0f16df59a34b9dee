// The driving school's spoken script and the endurance race's time limit, through the main
// window on the built data set (virtual time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/DialogBase.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "core/GameGlobals.h"
#include "platform/clock.h"
#include "platform/loop.h"
#include "race/ZuvRaceGameSchool.h"
#include "race/ZuvRaceGameTaikyu.h"
#include "race/VoiceAnnouncement.h"
#include "screens/ZuvRaceMenuNet.h"

namespace fs = std::filesystem;

namespace {

void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

class ModeScene : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(std::string(TARVEL_BUILD_DIR) + "/data");
    dlg_.m_strCurDir = fs::current_path().string();
    dlg_.m_strDataFolder = (fs::temp_directory_path() / "tarvel_mode_scene").string();
    fs::create_directories(fs::path(dlg_.m_strDataFolder) / "temp");
    guide_ = g_Ini.gaidance_road;
    voice_.LoadVoiceList();
  }
  void TearDown() override {
    dlg_.DeleteScenes();
    plat::KillTimer(TIMER_RACE_START);
    g_Ini.gaidance_road = guide_;
    fs::current_path(old_);
  }
  CZuvRaceGameSchool& School() { return *dlg_.SceneObject<CZuvRaceGameSchool>(); }
  CZuvRaceGameTaikyu& Taikyu() { return *dlg_.SceneObject<CZuvRaceGameTaikyu>(); }
  // The shown text of the lesson sentence (phase, item).
  std::string Line(int phase, int item) {
    const VoiceEntry* e = voice_.PickEntry(200 + phase, item);
    return e ? e->TEXT : std::string();
  }
  // One timer-2 event after the interval in force; the interval waited.
  uint32_t NextStep() {
    const uint32_t ms = plat::TimerInterval(TIMER_RACE_START);
    Advance(ms);
    dlg_.OnTimer(TIMER_RACE_START);
    return ms;
  }
  void StepTo(int phase, int step) {
    for (int guard = 0; guard < 200 && !(School().m_nPhase == phase && School().m_nStep == step); ++guard) NextStep();
    ASSERT_EQ(School().m_nPhase, phase);
    ASSERT_EQ(School().m_nStep, step);
  }

  fs::path old_;
  CTarvelDlg dlg_;
  CVoiceAnnouncement voice_;
  int guide_ = 0;
};

TEST_F(ModeScene, TheSchoolStartsItsFirstStepAtOnceWithThreeCarsInTheirLessonPlaces) {
  dlg_.m_nRace = 2;
  dlg_.m_nCourse = 5;
  dlg_.ChgSeen(DEF_SEEN_SCHOOL);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameSchool>());
  CZuvRaceGameSchool& s = School();
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_SCHOOL);
  EXPECT_EQ(dlg_.m_nCourse, 5);  // a lesson does not advance the course
  EXPECT_EQ(s.Course().m_bLesson, 1);
  EXPECT_EQ(s.RaceNumber(), 0);
  EXPECT_EQ(s.CourseNumber(), 0);
  EXPECT_EQ(s.LastCourse(), 0);
  EXPECT_TRUE(s.Running());
  EXPECT_EQ(s.RaceState(), kRaceRunning);  // no countdown
  ASSERT_EQ(s.Cars().size(), 3u);
  ASSERT_GE(s.Course().m_arRoadPiece.size(), 7u);
  // The first step ran inside the start: cars placed, the frame no longer paused.
  EXPECT_EQ(s.m_nPhase, 0);
  EXPECT_EQ(s.m_nStep, 1);
  EXPECT_EQ(s.m_bPause, 0);
  EXPECT_EQ(s.Commentary().m_strComment, Line(0, 1));
  EXPECT_FALSE(s.Commentary().m_strComment.empty());
  EXPECT_EQ(plat::TimerInterval(TIMER_RACE_START), 4000u);
  EXPECT_EQ(s.Course().m_bGimmicks, 0);
  EXPECT_FALSE(s.Items());

  const CCarMaterial& p = *s.Cars()[0];
  EXPECT_EQ(p.m_nPiece, 2);
  // At the origin, moved on by one update at the creeping speed.
  EXPECT_NEAR(p.m_vPos.x, s.m_vOrigin.x, 0.1f);
  EXPECT_NEAR(p.m_vPos.z, s.m_vOrigin.z, 0.1f);
  EXPECT_FLOAT_EQ(p.m_Param.fTopSpeed, 5.0f);
  EXPECT_FLOAT_EQ(p.m_fSteer, static_cast<float>(s.m_dAngle));
  // The lesson heading points from piece 2 toward piece 4.
  const RoadPiece& a = *s.Course().m_arRoadPiece[2];
  const RoadPiece& b = *s.Course().m_arRoadPiece[4];
  const float h = p.m_fSteer / 3.1415927f;
  const float dx = b.x - a.x, dz = b.z - a.z;
  EXPECT_GT(std::sin(h) * dx + std::cos(h) * dz, 0.99f * std::hypot(dx, dz));
  // The standing cars: hidden, muted and frozen beside pieces 1 and 3.
  const struct {
    int piece, lane;
    float dx;
  } standing[2] = {{1, 1, -10.0f}, {3, -1, 10.0f}};
  for (int i = 1; i <= 2; ++i) {
    const CCarMaterial& c = *s.Cars()[static_cast<size_t>(i)];
    EXPECT_EQ(c.m_bHide, 1) << i;
    EXPECT_EQ(c.m_bMute, 1) << i;
    EXPECT_EQ(c.m_bFrozen, 1) << i;
    CMaterial piece;
    piece.SetRoadPiece(*s.Course().m_arRoadPiece[static_cast<size_t>(standing[i - 1].piece)]);
    const plat::Vec3 at = piece.GetLanePos(standing[i - 1].lane);
    EXPECT_FLOAT_EQ(c.m_vPos.x, at.x + standing[i - 1].dx) << i;
    EXPECT_FLOAT_EQ(c.m_vPos.z, at.z) << i;
  }
}

// Phase 4 shows a car ahead: first one that drives off by itself while the player waits,
// then one standing with its engine running while the player drives up to it.
TEST_F(ModeScene, PhaseFourLetsCarOneDriveOffThenStandsItAheadOfThePlayer) {
  dlg_.ChgSeen(DEF_SEEN_SCHOOL);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameSchool>());
  CZuvRaceGameSchool& s = School();
  StepTo(4, 4);
  CCarMaterial& p = *s.Cars()[0];
  CCarMaterial& rival = *s.Cars()[1];
  EXPECT_EQ(rival.m_bHide, 0);
  EXPECT_EQ(rival.m_bMute, 0);
  EXPECT_EQ(rival.m_nDriveState, kDriveRunning);
  EXPECT_EQ(p.m_bFrozen, 1);
  const plat::Vec3 from = rival.m_vPos;
  for (int i = 0; i < 50; ++i) {
    Advance(100);
    dlg_.OnTimer(TIMER_GAME);
  }
  EXPECT_GT(std::hypot(rival.m_vPos.x - from.x, rival.m_vPos.z - from.z), 5.0f);

  StepTo(4, 5);
  CMaterial piece;
  piece.SetRoadPiece(*s.Course().m_arRoadPiece[4]);
  EXPECT_FLOAT_EQ(rival.m_vPos.x, piece.GetLanePos(0).x + 5.0f);
  EXPECT_EQ(rival.m_bFrozen, 1);
  EXPECT_EQ(rival.m_nDriveState, kDriveRunning);
  EXPECT_EQ(p.m_bFrozen, 0);
  EXPECT_DOUBLE_EQ(p.m_dSpeed, 3.0);
  StepTo(4, 6);
  EXPECT_FLOAT_EQ(rival.m_vPos.x, piece.GetLanePos(0).x);
  EXPECT_EQ(plat::TimerInterval(TIMER_RACE_START), 10000u);
}

// The whole script on virtual time, for a player who does what is asked at once: the phase
// and step after every timer event, the interval each waited, the sentences of a step that
// ends a phase, and the end of the timer.
TEST_F(ModeScene, TheLessonScriptRunsItsEightPhasesAtFourTenAndFiveSeconds) {
  g_Ini.gaidance_road = 1;
  dlg_.ChgSeen(DEF_SEEN_SCHOOL);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameSchool>());
  CZuvRaceGameSchool& s = School();
  const int last[7] = {3, 5, 10, 13, 6, 16, 20};
  // The expected course of the script: (phase, step) after each event, from phase 0 step 1.
  std::vector<std::pair<int, int>> expected;
  int phase = 0, step = 1;
  while (!(phase == 7 && step == 2)) {
    step += 1;
    if (phase < 7 && step > last[phase]) phase += 1, step = 0;
    expected.emplace_back(phase, step);
  }
  std::vector<std::pair<int, int>> seen;
  std::vector<uint32_t> waited;
  uint32_t total = 0;
  while (plat::TimerActive(TIMER_RACE_START) && seen.size() < 400) {
    const int before = s.m_nPhase;
    // A player who does at once what a step asks: steer straight, take the box, fire and hit.
    if (CCarMaterial* p = s.CarAt(0)) {
      if (s.m_nAwait == CZuvRaceGameSchool::kAwaitHeading) p->m_fSteer = static_cast<float>(s.m_dAngle);
      if (s.m_nAwait == CZuvRaceGameSchool::kAwaitBox) s.ClearLessonObjects();
      if (s.m_nAwait == CZuvRaceGameSchool::kAwaitFire && p->m_nAmmo[kMissile] >= s.m_nAwaitAmmo) {
        const int hits = s.PlayerHits();
        s.PlayerWeapon(kMissile);
        ASSERT_FALSE(s.Weapons().m_arProjectile.empty()) << "no missile left";
        // It reaches the car ahead at once.
        CCarMaterial& ahead = *s.CarAt(1);
        s.Weapons().m_arProjectile.back()->m_vPos = ahead.m_vPos;
        s.HitObjects(ahead);
        ASSERT_EQ(s.PlayerHits(), hits + 1) << "no hit";
      }
    }
    const uint32_t ms = NextStep();
    waited.push_back(ms);
    total += ms;
    seen.emplace_back(s.m_nPhase, s.m_nStep);
    if (s.m_nPhase != before && s.m_nPhase <= 6) {
      EXPECT_EQ(s.Commentary().m_strComment, Line(before, last[before] + 1) + Line(s.m_nPhase, 0)) << "phase " << before;
    }
  }
  EXPECT_EQ(seen, expected);
  // 4000 ms up to phase 4 step 4, 10000 ms for the rest of phase 4, 5000 ms from phase 5 on.
  ASSERT_EQ(waited.size(), expected.size());
  for (size_t i = 0; i < waited.size(); ++i) {
    const auto [p, st] = i == 0 ? std::pair<int, int>{0, 1} : expected[i - 1];
    const uint32_t want = (p < 4 || (p == 4 && st < 4)) ? 4000u : (p == 4 ? 10000u : 5000u);
    EXPECT_EQ(waited[i], want) << "event " << i << " after phase " << p << " step " << st;
  }
  EXPECT_EQ(total, 38u * 4000 + 3u * 10000 + 40u * 5000);
  EXPECT_FALSE(plat::TimerActive(TIMER_RACE_START));  // the script is over
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_SCHOOL);             // and the school stays until Esc
  EXPECT_EQ(dlg_.SceneKey(27), 1);
  dlg_.SceneFinished();
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_MENU);
  EXPECT_FALSE(dlg_.SceneObject<CZuvRaceGameSchool>());
}

TEST_F(ModeScene, TheGuideSettingChoosesTheSentenceOfPhaseTwoStepThree) {
  struct Case {
    int guide;
    int item;
  } cases[] = {{0, 100}, {1, 3}};
  for (const Case& c : cases) {
    g_Ini.gaidance_road = c.guide;
    dlg_.ChgSeen(DEF_SEEN_SCHOOL);
    ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameSchool>());
    StepTo(2, 3);
    EXPECT_EQ(School().Commentary().m_strComment, Line(2, c.item)) << "guide " << c.guide;
    EXPECT_FALSE(School().Commentary().m_strComment.empty());
  }
}

// Timer 1 runs the race frame only while the lesson is not paused.
TEST_F(ModeScene, APausedLessonSkipsTheRaceFrame) {
  dlg_.ChgSeen(DEF_SEEN_SCHOOL);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameSchool>());
  StepTo(1, 1);  // the player's car started
  CCarMaterial& p = *School().Cars()[0];
  p.m_dSpeed = 3.0;
  School().m_bPause = 1;
  const plat::Vec3 at = p.m_vPos;
  for (int i = 0; i < 5; ++i) {
    Advance(100);
    dlg_.OnTimer(TIMER_GAME);
  }
  EXPECT_FLOAT_EQ(p.m_vPos.x, at.x);
  EXPECT_FLOAT_EQ(p.m_vPos.z, at.z);
  School().m_bPause = 0;
  for (int i = 0; i < 5; ++i) {
    Advance(100);
    dlg_.OnTimer(TIMER_GAME);
  }
  EXPECT_GT(std::hypot(p.m_vPos.x - at.x, p.m_vPos.z - at.z), 5.0f);
}

// Under load the timer events come late: the lesson and the endurance run still run the race's
// ten frames a second, so a car at a steady speed covers what it would at the nominal pace.
TEST_F(ModeScene, LateTimerEventsStillRunTheRacesFramesInTheSchoolAndTheEnduranceRun) {
  g_fSpeedFactor = 1.0f;
  auto steadyDistance = [this](CZuvRaceGame& race) {
    CCarMaterial& p = *race.PlayerCar();
    p.m_Param.fJitter = 0;
    p.m_dSpeed = 1.0;
    Advance(100);
    dlg_.OnTimer(TIMER_GAME);  // on the clock
    const plat::Vec3 from = p.m_vPos;
    for (int i = 0; i < 10; ++i) {
      Advance(300);
      dlg_.OnTimer(TIMER_GAME);
    }
    return std::hypot(p.m_vPos.x - from.x, p.m_vPos.z - from.z);
  };

  dlg_.ChgSeen(DEF_SEEN_SCHOOL);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameSchool>());
  StepTo(1, 1);  // the player's car started
  EXPECT_NEAR(steadyDistance(School()), 30.0, 0.5) << "three seconds of lesson, thirty frames";

  dlg_.m_nRace = 0;
  dlg_.m_nCourseMode = 5;
  dlg_.ChgSeen(DEF_SEEN_TAIKYU);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameTaikyu>());
  CZuvRaceGameTaikyu& race = Taikyu();
  Advance(5000);
  dlg_.OnTimer(TIMER_RACE_START);
  for (int i = 0; i < 80 && race.RaceState() != kRaceRunning; ++i) {
    Advance(100);
    dlg_.OnTimer(TIMER_GAME);
  }
  ASSERT_EQ(race.RaceState(), kRaceRunning);
  EXPECT_NEAR(steadyDistance(race), 30.0, 0.5) << "three seconds of the run, thirty frames";
}

// Surfaces in phase 5, the lesson's one box in phase 6 and the car ahead to fire at.
TEST_F(ModeScene, SpecialSurfacesAndTheLessonBoxFollowTheScript) {
  dlg_.ChgSeen(DEF_SEEN_SCHOOL);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameSchool>());
  CZuvRaceGameSchool& s = School();
  auto allSurfaces = [&s](int kind) {
    return std::all_of(s.Course().m_arRoadPiece.begin(), s.Course().m_arRoadPiece.end(),
                       [kind](const auto& p) { return p->nCornerValue[0] == kind; });
  };
  const struct {
    int step, kind;
  } surfaces[] = {{4, 1}, {8, 2}, {12, 3}};
  for (const auto& c : surfaces) {
    StepTo(5, c.step);
    EXPECT_TRUE(allSurfaces(c.kind)) << c.step;
    EXPECT_EQ(s.Course().m_bGimmicks, 1);
    EXPECT_EQ(s.Cars()[0]->m_nDriveState, kDriveRunning);
  }
  StepTo(6, 1);
  EXPECT_TRUE(allSurfaces(0));
  EXPECT_TRUE(s.Items());
  EXPECT_TRUE(s.Weapons().m_arItemBox.empty());

  const struct {
    int step, kind;
  } boxes[] = {{4, 1}, {6, 2}, {10, 5}, {18, 7}};
  const int missiles = s.Cars()[0]->m_nAmmo[5];
  for (const auto& c : boxes) {
    StepTo(6, c.step);
    ASSERT_EQ(s.Weapons().m_arItemBox.size(), 1u) << c.step;  // one box of the race, its kind changed
    EXPECT_EQ(s.Weapons().m_arItemBox[0]->m_nKind, c.kind);
    EXPECT_EQ(s.Weapons().m_arItemBox[0]->m_nPiece, 3);
    EXPECT_EQ(s.Weapons().m_arItemBox[0]->m_bOver, 0);
    if (c.step == 10) {
      StepTo(6, 15);
      const CCarMaterial& p = *s.Cars()[0];
      const CCarMaterial& ahead = *s.Cars()[1];
      EXPECT_EQ(p.m_nAmmo[5], missiles + 1);
      EXPECT_EQ(p.m_nPlace, 2);
      EXPECT_EQ(ahead.m_nPlace, 1);
      EXPECT_EQ(ahead.m_bHide, 0);
      // Standing with its engine running, to be hit.
      EXPECT_EQ(ahead.m_bFrozen, 1);
      EXPECT_EQ(ahead.m_nDriveState, kDriveRunning);
      EXPECT_EQ(s.m_bPause, 0);
    }
  }
  const CCarMaterial& p = *s.Cars()[0];
  EXPECT_EQ(p.m_nDriveState, kDriveNotStarted);
  EXPECT_EQ(p.m_bFrozen, 1);
  s.ClearLessonObjects();
  EXPECT_TRUE(s.Weapons().m_arItemBox.empty());
}

TEST_F(ModeScene, AnEnduranceRaceStartsAloneAndEndsTenMinutesAfterThePlayersStart) {
  dlg_.m_nRace = 0;
  dlg_.m_nCourseMode = 5;
  dlg_.m_nCourse = 1;
  dlg_.m_nDistance = 99;
  dlg_.m_bStaffRoll = 1;
  dlg_.ChgSeen(DEF_SEEN_TAIKYU);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameTaikyu>());
  CZuvRaceGameTaikyu& race = Taikyu();
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_TAIKYU);
  EXPECT_TRUE(race.Endurance());
  EXPECT_EQ(race.CourseNumber(), 1);
  EXPECT_EQ(dlg_.m_nCourse, 2);  // advanced as soon as it starts
  EXPECT_EQ(dlg_.m_nDistance, 0);
  EXPECT_EQ(race.LastCourse(), 7);
  EXPECT_TRUE(race.Running());
  ASSERT_EQ(race.Cars().size(), 1u);
  CCarMaterial& p = *race.PlayerCar();
  EXPECT_EQ(p.m_nLapTarget, 1000);
  EXPECT_EQ(plat::TimerInterval(TIMER_RACE_START), 5000u);

  // The countdown through the main window, then the car driven for a while.
  Advance(5000);
  dlg_.OnTimer(TIMER_RACE_START);
  EXPECT_EQ(race.RaceState(), kRaceCountdown);
  EXPECT_FALSE(plat::TimerActive(TIMER_RACE_START));
  for (int i = 0; i < 80 && race.RaceState() != kRaceRunning; ++i) {
    Advance(100);
    dlg_.OnTimer(TIMER_GAME);
  }
  ASSERT_EQ(race.RaceState(), kRaceRunning);
  const uint32_t start = p.m_dwStartTick;
  EXPECT_EQ(start, plat::GetTickCount());  // renewed at the green signal
  for (int i = 0; i < 100; ++i) {
    race.Throttle(0.2f);
    Advance(100);
    dlg_.OnTimer(TIMER_GAME);
  }
  EXPECT_GT(race.GetDistance(), 0);

  // One millisecond before the limit the frame still runs.
  plat::detail::AdvanceVirtualTime(start + 599999);
  EXPECT_EQ(race.EnduranceTick(), 0);
  EXPECT_EQ(race.ExitRequest(), kExitNone);
  // At the limit the run ends in that frame and the car does not move in it.
  plat::detail::AdvanceVirtualTime(start + 600000);
  const int distance = race.GetDistance();
  dlg_.OnTimer(TIMER_GAME);
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_MENUNET);
  EXPECT_FALSE(dlg_.SceneObject<CZuvRaceGameTaikyu>());
  EXPECT_EQ(dlg_.m_nDistance, distance);
  EXPECT_EQ(dlg_.m_bStaffRoll, 0);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceMenuNet>());
  EXPECT_EQ(dlg_.SceneObject<CZuvRaceMenuNet>()->m_bDistance, 1);
  EXPECT_EQ(dlg_.SceneObject<CZuvRaceMenuNet>()->m_nResultValue, distance);
}

TEST_F(ModeScene, TheEnduranceLimitCountsFromTheStartStampBeforeTheCountdownHasEnded) {
  dlg_.m_nRace = 1;
  dlg_.m_nCourseMode = 5;
  dlg_.ChgSeen(DEF_SEEN_TAIKYU);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGameTaikyu>());
  CZuvRaceGameTaikyu& race = Taikyu();
  const uint32_t start = race.PlayerCar()->m_dwStartTick;
  plat::detail::AdvanceVirtualTime(start + 600000);
  const plat::Vec3 at = race.PlayerCar()->m_vPos;
  EXPECT_EQ(race.EnduranceTick(), 1);
  EXPECT_EQ(race.RaceState(), kRaceLoaded);  // the frame did not run
  EXPECT_FLOAT_EQ(race.PlayerCar()->m_vPos.x, at.x);
  EXPECT_FLOAT_EQ(race.PlayerCar()->m_vPos.z, at.z);
}

// A school without its course and cars has no lesson to run; Esc still leads out.
TEST(DrivingSchool, WithoutCourseOrCarsTheLessonDoesNotStart) {
  plat::KillTimer(TIMER_RACE_START);
  CZuvRaceGameSchool school;
  EXPECT_EQ(school.Course().m_bLesson, 1);
  EXPECT_EQ(school.m_bPause, 1);
  EXPECT_EQ(school.m_nPhase, -1);
  school.StartLesson();
  EXPECT_EQ(school.m_nPhase, -1);
  EXPECT_EQ(school.m_bPause, 1);
  EXPECT_FALSE(plat::TimerActive(TIMER_RACE_START));
  school.SetLessonObject(5);
  school.SetLessonObject(7);
  ASSERT_EQ(school.Weapons().m_arItemBox.size(), 1u);
  EXPECT_EQ(school.Weapons().m_arItemBox[0]->m_nKind, 7);
  EXPECT_EQ(school.OnKey(27), 1);
  EXPECT_EQ(school.ExitRequest(), kExitEsc);
}

TEST(EnduranceRace, DistanceAndExitRequest) {
  EXPECT_EQ(CZuvRaceGameTaikyu().GetDistance(), 0);  // no car: nothing driven
  // A run on the course given, its one car 3 laps and 15 pieces on a lap of 120.
  auto make = [](int course, int last) {
    auto race = std::make_unique<CZuvRaceGameTaikyu>();
    RaceSetup setup;
    setup.course = course;
    setup.lastCourse = last;
    race->SetUp(setup);
    auto car = std::make_unique<CCarMaterial>();
    car->m_arPiece.assign(120, nullptr);
    car->m_nLap = 3;
    car->m_nPiece = 15;
    race->AddCar(std::move(car));
    return race;
  };
  EXPECT_EQ(make(0, 0)->GetDistance(), 375);

  const struct {
    int course, last, exit;
  } cases[] = {{7, 7, kExitLastCourse}, {3, 7, kExitFinished}, {0, 0, kExitLastCourse}, {8, 7, kExitLastCourse}};
  for (const auto& c : cases) {
    auto race = make(c.course, c.last);
    race->PlayerCar()->m_dwStartTick = plat::GetTickCount() - 600000;
    EXPECT_EQ(race->EnduranceTick(), 1);
    EXPECT_EQ(race->ExitRequest(), c.exit) << c.course;
  }
  auto race = make(8, 7);
  race->PlayerCar()->m_dwStartTick = plat::GetTickCount() - 599999;
  EXPECT_EQ(race->EnduranceTick(), 0);
  EXPECT_EQ(race->ExitRequest(), kExitNone);
}

}  // namespace
