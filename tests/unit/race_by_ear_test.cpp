// Whole races on the built data set, driven as a player drives them: by the guide beep alone
// (no look at any position), or by holding Up and never steering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/DialogBase.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "race/ZuvRaceGame.h"

namespace fs = std::filesystem;

namespace {

void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

// How the player drives.
enum class Driver { ThrottleOnly, ByGuideBeep };

struct RaceOutcome {
  bool finished = false;
  int place = 0;
  int raceMs = 0;
  int damage = 0;
  int hits = 0;  // walls, cars and spins the player's car met
  int sceneAfter = -1;  // where Enter after the finish led
};

class RaceByEar : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(std::string(TARVEL_BUILD_DIR) + "/data");
    dlg_.m_strCurDir = fs::current_path().string();
    dlg_.m_strDataFolder = (fs::temp_directory_path() / ("tarvel_race_by_ear_" + std::to_string(getpid()))).string();
    fs::create_directories(fs::path(dlg_.m_strDataFolder) / "temp");
    std::copy(&g_Ini.StageProgress[0][0], &g_Ini.StageProgress[0][0] + 100, &saved_[0][0]);
  }
  void TearDown() override {
    dlg_.DeleteScenes();
    g_Ini.gaidance_road = 0;
    std::copy(&saved_[0][0], &saved_[0][0] + 100, &g_Ini.StageProgress[0][0]);
    fs::current_path(old_);
    fs::remove_all(dlg_.m_strDataFolder);
  }

  // The side the guide beep is heard on in this frame: -1 left, +1 right, 0 when it is silent.
  static int HeardBeep(CZuvRaceGame& race) {
    const plat::SoundBuffer& beep = race.Guide().m_Sound.m_pDSBuffer[0];
    if (!(beep.GetStatus() & plat::SOUND_STATUS_PLAYING)) return 0;
    return beep.GetPan() < 0 ? -1 : 1;
  }

  // Plays race `raceNo` course `course` from the start signal to the player's finish, then
  // presses Enter. Up is held as the keyboard repeats it (three presses a frame). The ear
  // driver knows only what it hears: the guide beep's side, which it steers toward for the
  // next frame, and the engine's pitch; when the beep comes in two frames running (the car is
  // well off the centre) and the engine is near the top of its pitch, it brakes instead.
  // `watch` sees the race after every frame.
  RaceOutcome Play(int raceNo, int course, unsigned seed, Driver driver,
                   const std::function<void(CZuvRaceGame&)>& watch = nullptr) {
    plat::Srand(seed);
    g_Ini.gaidance_road = 0;  // the default setting: the beep sounds on the side of the road centre
    dlg_.m_nRace = raceNo;
    dlg_.m_nCourseMode = 0;
    dlg_.m_nCourse = course;
    dlg_.ChgSeen(DEF_SEEN_RACE);
    RaceOutcome out;
    if (!dlg_.SceneObject<CZuvRaceGame>()) return out;
    CZuvRaceGame& race = *dlg_.SceneObject<CZuvRaceGame>();
    Advance(5000);
    dlg_.OnTimer(TIMER_RACE_START);
    CCarMaterial& p = *race.PlayerCar();
    int side = 0;        // where the last frame's beep called the car
    int beepRun = 0;     // frames in a row with a beep
    uint32_t topPitch = 0;
    for (int frame = 0; frame < 20000 && p.m_nFinishState != 3; ++frame) {
      const uint32_t pitch = p.m_Sound.m_pDSBuffer[p.GetEngineSoundNo()].GetFrequency();
      topPitch = std::max(topPitch, pitch);
      const bool brake = driver == Driver::ByGuideBeep && beepRun >= 2 && pitch > 0.7 * topPitch;
      for (int k = 0; k < 3; ++k) {
        if (!brake) dlg_.SceneKey(38);
        else if (k == 0) dlg_.SceneKey(40);
        if (side < 0) dlg_.SceneKey(37);
        if (side > 0) dlg_.SceneKey(39);
      }
      dlg_.OnTimer(TIMER_GAME);
      // A beep starts in the frame and is over before the next one.
      const int heard = driver == Driver::ByGuideBeep ? HeardBeep(race) : 0;
      beepRun = heard != 0 ? beepRun + 1 : 0;
      side = heard;
      if (watch) watch(race);
      Advance(100);
    }
    out.finished = p.m_nFinishState == 3;
    out.place = race.Place();
    out.raceMs = race.RaceTime();
    out.damage = p.m_nDamage;
    out.hits = p.m_nHitCount;
    std::printf("race %d course %d seed %u %s: place %d, %d.%01d s, %d hits, damage %d\n", raceNo + 1, course + 1,
                seed, driver == Driver::ByGuideBeep ? "by the guide beep" : "throttle only", out.place,
                out.raceMs / 1000, out.raceMs % 1000 / 100, out.hits, out.damage);
    if (out.finished && dlg_.SceneKey(13) == 1) {
      dlg_.SceneFinished();
      out.sceneAfter = dlg_.m_nSeen;
    }
    return out;
  }

  fs::path old_;
  CTarvelDlg dlg_;
  int saved_[10][10] = {};
};

class ThrottleOnly : public RaceByEar, public testing::WithParamInterface<unsigned> {};

// Holding Up and letting the walls turn the car wrecks it: the damage holds it back and a
// rival wins the first course.
TEST_P(ThrottleOnly, LosesTheFirstCourse) {
  const RaceOutcome o = Play(0, 0, GetParam(), Driver::ThrottleOnly);
  ASSERT_TRUE(o.finished);
  EXPECT_GT(o.place, 1);
  EXPECT_EQ(o.damage, 5);
  EXPECT_EQ(o.sceneAfter, DEF_SEEN_GAMEOVER);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThrottleOnly, testing::Values(1u, 2u, 3u));

class ByGuideBeep : public RaceByEar, public testing::WithParamInterface<unsigned> {};

// Steering by ear toward the road centre keeps the car whole enough to win.
TEST_P(ByGuideBeep, WinsTheFirstCourse) {
  const RaceOutcome o = Play(0, 0, GetParam(), Driver::ByGuideBeep);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.place, 1);
  EXPECT_LT(o.damage, 5);
  EXPECT_EQ(o.sceneAfter, DEF_SEEN_MENUNET) << "a won course goes on to the next";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ByGuideBeep, testing::Values(1u, 2u));

// The running order as the road has it: each car's pieces driven, counted frame by frame
// from the pieces it passes, against what the commentary says of the player's place. A car a
// lap down that crosses the goal line has not overtaken a leader kilometres ahead.
TEST_F(RaceByEar, OvertakesAreAnnouncedOnlyWhenTheOrderChanges) {
  std::vector<int> driven, lastPiece;
  std::vector<bool> contested;  // per frame: a rival within a piece of the player or ahead
  std::vector<std::pair<size_t, std::string>> said;
  const RaceOutcome o = Play(0, 0, 1, Driver::ByGuideBeep, [&](CZuvRaceGame& race) {
    const int n = static_cast<int>(race.Course().m_arRoadPiece.size());
    if (driven.empty()) {
      driven.assign(race.Cars().size(), 0);
      for (auto& car : race.Cars()) lastPiece.push_back(car->m_nPiece);
    }
    for (size_t i = 0; i < race.Cars().size(); ++i) {
      int step = race.Cars()[i]->m_nPiece - lastPiece[i];
      if (step > n / 2) step -= n;
      if (step < -n / 2) step += n;
      driven[i] += step;
      lastPiece[i] = race.Cars()[i]->m_nPiece;
    }
    const int me = driven[static_cast<size_t>(race.PlayerCarIndex())];
    bool close = false;
    for (size_t i = 0; i < driven.size(); ++i)
      if (static_cast<int>(i) != race.PlayerCarIndex() && driven[i] >= me - 1) close = true;
    contested.push_back(close);
    if (race.Commentary().m_strComment.find("抜かれました") != std::string::npos ||
        race.Commentary().m_strComment.find("トップに立ちました") != std::string::npos)
      said.emplace_back(contested.size() - 1, race.Commentary().m_strComment);
  });
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(o.place, 1);
  for (const auto& [frame, text] : said) {
    bool real = false;
    for (size_t g = frame >= 50 ? frame - 50 : 0; g <= frame; ++g) real = real || contested[g];
    EXPECT_TRUE(real) << "frame " << frame << ": " << text;
  }
}

}  // namespace
