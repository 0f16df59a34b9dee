// The main window with a race scene on the built data set: what a race and a test run receive,
// the countdown timer, and where their results lead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/DialogBase.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "platform/clock.h"
#include "platform/loop.h"
#include "race/ZuvRaceGame.h"

namespace fs = std::filesystem;

namespace {

void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

// Runs in the built program folder, as the game does.
class RaceScene : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(std::string(TARVEL_BUILD_DIR) + "/data");
    dlg_.m_strCurDir = fs::current_path().string();
    dlg_.m_strDataFolder = (fs::temp_directory_path() / "tarvel_race_scene").string();
    fs::create_directories(fs::path(dlg_.m_strDataFolder) / "temp");
    std::copy(&g_Ini.StageProgress[0][0], &g_Ini.StageProgress[0][0] + 100, &saved_[0][0]);
  }
  void TearDown() override {
    dlg_.DeleteScenes();
    std::copy(&saved_[0][0], &saved_[0][0] + 100, &g_Ini.StageProgress[0][0]);
    fs::current_path(old_);
  }
  CZuvRaceGame& Race() { return *dlg_.SceneObject<CZuvRaceGame>(); }

  // Puts a car on the centre of a road piece.
  void PutOn(CCarMaterial& car, int piece) {
    CZuvRaceGame& race = Race();
    CMaterial m;
    m.SetRoadPiece(*race.Course().m_arRoadPiece[static_cast<size_t>(WrapPiece(piece, static_cast<int>(race.Course().m_arRoadPiece.size())))]);
    const plat::Vec3 c = m.GetLanePos(0);
    car.m_vPos = car.m_vPrevPos = plat::Vec3{c.x, 0, c.z};
  }
  // The race to the player's goal: the countdown through the main window, then the player's
  // car carried one piece a frame round the course while every rival stands; `beaten`: car 1
  // is carried a piece ahead of it all the way.
  void FinishPlayer(bool beaten) {
    CZuvRaceGame& race = Race();
    if (race.RaceState() == kRaceLoaded) {
      Advance(5000);
      dlg_.OnTimer(TIMER_RACE_START);
    }
    for (int i = 0; i < 100 && race.RaceState() != kRaceRunning; ++i) {
      Advance(100);
      dlg_.OnTimer(TIMER_GAME);
    }
    ASSERT_EQ(race.RaceState(), kRaceRunning);
    for (size_t i = 1; i < race.Cars().size(); ++i) race.Cars()[i]->m_bFrozen = 1;
    CCarMaterial& p = *race.PlayerCar();
    const int n = static_cast<int>(race.Course().m_arRoadPiece.size());
    int piece = race.StartPiece();
    for (int frame = 0; p.m_nFinishState != 3 && frame < 4 * n; ++frame) {
      ++piece;
      PutOn(p, piece);
      if (beaten) PutOn(*race.Cars()[1], piece + 1);
      race.Tick();
      Advance(100);
    }
    ASSERT_EQ(p.m_nFinishState, 3);
  }

  fs::path old_;
  CTarvelDlg dlg_;
  int saved_[10][10] = {};
};

TEST_F(RaceScene, ARaceStartsOnItsCourseAdvancesTheCourseAndAWinLeadsToTheResult) {
  dlg_.m_nRace = 0;
  dlg_.m_nCourseMode = 0;
  // The same course without a game over first, for the player's edge over a rival.
  dlg_.m_nCourse = 2;
  dlg_.ChgSeen(DEF_SEEN_RACE);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGame>());
  ASSERT_GE(Race().Cars().size(), 2u);
  const float topSpeedGap = Race().PlayerCar()->m_Param.fTopSpeed - Race().Cars()[1]->m_Param.fTopSpeed;
  dlg_.DeleteScenes();
  dlg_.m_nCourse = 2;
  dlg_.m_nContinue = 1;
  dlg_.m_nEquip[1] = 1;
  dlg_.ChgSeen(DEF_SEEN_RACE);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGame>());
  CZuvRaceGame& race = Race();
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_RACE);
  EXPECT_EQ(race.CourseNumber(), 2);
  EXPECT_EQ(dlg_.m_nCourse, 3);  // advanced as soon as the race starts
  EXPECT_EQ(race.LastCourse(), 7);
  EXPECT_TRUE(race.Running());
  ASSERT_EQ(static_cast<int>(race.Cars().size()), 7);  // course index 2: 2 * 2 + 3 cars
  // The run's game overs and the bought equipment reach the player's car.
  EXPECT_FLOAT_EQ(race.PlayerCar()->m_Param.fTopSpeed - race.Cars()[1]->m_Param.fTopSpeed, topSpeedGap + 2.0f);
  EXPECT_EQ(race.PlayerCar()->m_Param.nUpgrade[1], 1);
  EXPECT_EQ(plat::TimerInterval(TIMER_RACE_START), 5000u);

  // Timer 2 starts the countdown and is not heard again.
  Advance(5000);
  dlg_.OnTimer(TIMER_RACE_START);
  EXPECT_EQ(race.RaceState(), kRaceCountdown);
  EXPECT_FALSE(plat::TimerActive(TIMER_RACE_START));
  dlg_.OnTimer(TIMER_GAME);
  EXPECT_EQ(race.CountdownStep(), 1);

  // A won course: Enter after the finish reads the race's results.
  FinishPlayer(/*beaten=*/false);
  ASSERT_EQ(race.Place(), 1);
  const int time = race.RaceTime();
  EXPECT_GT(time, 0);
  EXPECT_EQ(dlg_.SceneKey(13), 1);
  dlg_.SceneFinished();
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_MENUNET);
  EXPECT_EQ(dlg_.m_nLastResult, time);
  EXPECT_EQ(g_Ini.StageProgress[0][0], std::max(saved_[0][0], 3));
  EXPECT_EQ(dlg_.m_nContinue, 0);
  EXPECT_FALSE(dlg_.SceneObject<CZuvRaceGame>());
}

TEST_F(RaceScene, ATestRunDrivesAloneOnTheFirstCourseAndEscReturnsToTheMenu) {
  dlg_.m_nRace = 1;
  dlg_.m_nCourse = 4;
  dlg_.ChgSeen(DEF_SEEN_TESTRUN);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGame>());
  CZuvRaceGame& race = Race();
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_RACE);  // the test run counts as a race
  EXPECT_TRUE(race.TestRun());
  EXPECT_EQ(race.CourseNumber(), 0);
  EXPECT_EQ(race.RaceNumber(), 1);
  EXPECT_EQ(race.LastCourse(), 0);
  EXPECT_EQ(dlg_.m_nCourse, 4);  // a test run does not advance the course
  EXPECT_EQ(race.Cars().size(), 1u);
  EXPECT_FALSE(race.Course().m_arRoadPiece.empty());
  EXPECT_EQ(dlg_.SceneKey(27), 1);
  dlg_.SceneFinished();
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_MENU);
}

// The fourth race fields eight cars, but its test run drives alone and says so at the start.
TEST_F(RaceScene, AFourthRaceTestRunCountsTheOneCarOnTheRoad) {
  dlg_.m_nRace = 3;
  dlg_.ChgSeen(DEF_SEEN_TESTRUN);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGame>());
  CZuvRaceGame& race = Race();
  EXPECT_EQ(race.Cars().size(), 1u);
  EXPECT_EQ(race.CarCount(), 1);
  EXPECT_EQ(race.Commentary().m_Announcer.m_nCarCount, 1) << "the start comment reads the count of cars racing";
}

TEST_F(RaceScene, ALostRaceLeadsToTheGameOverScreen) {
  dlg_.m_nRace = 0;
  dlg_.m_nCourse = 0;
  dlg_.ChgSeen(DEF_SEEN_RACE);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGame>());
  FinishPlayer(/*beaten=*/true);
  ASSERT_EQ(Race().Place(), 2);
  EXPECT_EQ(dlg_.SceneKey(32), 1);
  dlg_.SceneFinished();
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_GAMEOVER);
  EXPECT_EQ(dlg_.m_nContinue, 1);
}

}  // namespace

namespace {

// The joined last course of the fourth race: eight cars, six of them waiting at join pieces
// until the player passes; every rival drives itself while the player holds the throttle.
TEST_F(RaceScene, EightCarsRaceTheJoinedCourseAndWaitingRivalsJoinInTurn) {
  dlg_.m_nRace = 3;
  dlg_.m_nCourse = 7;
  dlg_.ChgSeen(DEF_SEEN_RACE);
  ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGame>());
  CZuvRaceGame& race = Race();
  ASSERT_EQ(race.Cars().size(), 8u);
  ASSERT_FALSE(race.Course().m_arJoinPiece.empty());
  int waiting = 0;
  for (auto& car : race.Cars()) waiting += car->m_bWaiting;
  EXPECT_EQ(waiting, 6);
  // Where each waiting rival was put, as it stands when it joins.
  struct Stand {
    plat::Vec3 pos;
    float steer = 0;
    bool joined = false;
  };
  std::vector<Stand> stand;
  for (auto& car : race.Cars()) stand.push_back({car->m_vPos, car->m_fSteer, !car->m_bWaiting});
  Advance(5000);
  dlg_.OnTimer(TIMER_RACE_START);
  CCarMaterial& p = *race.PlayerCar();
  int maxPiece = 0;
  // Up to the first join piece and a little past it.
  int after = 50;
  for (int frame = 0; frame < 6000 && after > 0; ++frame) {
    if (stand[2].joined) after -= 1;
    race.Throttle(0.2f);
    dlg_.OnTimer(TIMER_GAME);
    Advance(100);
    maxPiece = std::max(maxPiece, p.m_nPiece);
    // Until the frame in which it is let go, a waiting rival is neither moved, hit nor turned.
    for (size_t i = 0; i < race.Cars().size(); ++i) {
      const CCarMaterial& car = *race.Cars()[i];
      if (stand[i].joined) continue;
      EXPECT_EQ(car.m_vPos.x, stand[i].pos.x) << "car " << i << " frame " << frame;
      EXPECT_EQ(car.m_vPos.z, stand[i].pos.z) << "car " << i << " frame " << frame;
      EXPECT_EQ(car.m_fSteer, stand[i].steer) << "car " << i << " frame " << frame;
      EXPECT_EQ(car.m_nHitCount, 0) << "car " << i << " frame " << frame;
      EXPECT_EQ(car.m_nDamage, 0) << "car " << i << " frame " << frame;
      if (!car.m_bWaiting) stand[i].joined = true;
    }
  }
  int joinedLate = 0;
  for (size_t i = 2; i < stand.size(); ++i) joinedLate += stand[i].joined;
  EXPECT_GT(joinedLate, 0) << "the player reached piece " << maxPiece;
  EXPECT_EQ(race.RaceState(), kRaceRunning);
  // Places are a permutation of the ranked cars.
  std::vector<int> places;
  for (auto& car : race.Cars())
    if (!car->m_bWaiting) places.push_back(car->m_nPlace);
  std::sort(places.begin(), places.end());
  for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], static_cast<int>(i) + 1);
  // Every waiting rival whose join piece the player passed has been let go.
  for (size_t s = 0; s < race.Course().m_arJoinPiece.size() && s + 2 < race.Cars().size(); ++s)
    if (maxPiece > race.Course().m_arJoinPiece[s] && p.m_nLap == 0) {
      EXPECT_EQ(race.Cars()[s + 2]->m_bWaiting, 0) << s;
    }
}

}  // namespace
