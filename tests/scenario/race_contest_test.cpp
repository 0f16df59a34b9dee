// A whole race as a careless player has it: the first race chosen from the menus, Up held from
// the start to the finish and the car never steered. The walls wreck the car, a rival wins,
// the losing tune plays, the finish says which key goes on, and Enter leads to the game-over
// screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

using scenario::BaseName;

long SceneAt(const scenario::Run& run, int id, long after = 0) {
  for (const auto& e : run.Of("scene"))
    if (e.Int("id") == id && e.t >= after) return e.t;
  return -1;
}

TEST(RaceContest, HoldingUpWithoutSteeringLosesTheFirstCourse) {
  const long race = 3000, last = 430000;
  std::ostringstream script;
  script << "100 answer 1\n";  // the box that says the display could not be made
  script << "1000 key Enter\n";  // the first race
  script << "2000 key Enter\n";  // the normal course mode
  script << race << " key Enter\n";  // the first equipment: the race starts
  script << race + 500 << " hold Up " << last - race << "\n";
  // Enter now and then: it does nothing in the race until the player's car has finished.
  for (long t = 200000; t < last; t += 5000) script << t << " key Enter\n";
  script << last + 1000 << " end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_GL_FAIL=all", "TARVEL_SEED=1"};  // minutes of frames: heard, not drawn
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(SceneAt(run, 1), race);

  // The player's finish plays the losing tune, never the winning one.
  long finish = -1;
  for (const auto& e : run.Of("sound")) {
    if (e.Get("op") != "play") continue;
    EXPECT_NE(BaseName(e.Get("file")), "gamewin.zwv") << "at " << e.t;
    if (BaseName(e.Get("file")) == "gamelose.zwv" && finish < 0) finish = e.t;
  }
  ASSERT_GT(finish, race) << "the race was finished";
  // The finish is said, and shown, with the key that goes on: the race waits for it.
  std::string said;
  for (const auto& e : run.Of("phrase"))
    if (e.t == finish) said = e.Get("texts");
  EXPECT_NE(said.find("エンターキーで次へ進みます"), std::string::npos) << said;
  std::string shown;
  for (const auto& e : run.Of("panel"))
    if (e.t == finish) shown = e.Get("text");
  EXPECT_NE(shown.find("でゴールしました。エンターキーで次へ進みます。"), std::string::npos) << shown;
  // The car took damage on the way: the commentary said so.
  bool damaged = false;
  for (const auto& e : run.Of("speak"))
    if (e.t < finish && e.Get("text").find("ボディそんしょう") != std::string::npos) damaged = true;
  EXPECT_TRUE(damaged);
  // The first Enter after the finish leads to the game-over screen, not on to the next course.
  const long over = SceneAt(run, 6, finish);
  EXPECT_GT(over, finish);
  EXPECT_LE(over, finish + 5000);
  const long next = SceneAt(run, 11, finish);
  EXPECT_TRUE(next < 0 || next > over);
  // The game-over screen says the place the finish told, after ゲームオーバー.
  const size_t at = said.find("位");
  ASSERT_NE(at, std::string::npos) << said;
  ASSERT_GT(at, 0u);
  const std::string place = said.substr(at - 1, 1);
  ASSERT_TRUE(place >= "2" && place <= "8") << said;
  std::string guide;  // (the box that says the new display could not be made comes first)
  for (const auto& e : run.Of("speak"))
    if (e.t >= over && guide.empty() && e.Get("text").rfind("ゲームオーバー", 0) == 0) guide = e.Get("text");
  EXPECT_EQ(guide.rfind("ゲームオーバー　" + place + "位でした　", 0), 0u) << guide;
  fs::remove_all(run.dir);
}

}  // namespace
