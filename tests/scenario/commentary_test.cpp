// The commentary as a player hears it in a test run: the race's distance and the field at the
// start, and the start comment two seconds after the green signal, both as recorded phrases
// played from the phrase buffer; the start comment tells the place and nothing more.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using scenario::BaseName;

TEST(RaceCommentary, ATestRunSpeaksItsStartAndTheStartCommentAsPhrases) {
  const long enter = 2500, end = enter + 14000;
  std::ostringstream script;
  scenario::MenuCursorTo(script, 1000, "テスト走行");
  script << enter << " key Enter\n";
  script << end << " end\n";
  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);

  // The phrase buffer is "mem.zwv" in slot 0 of the announcer's player: loaded once and
  // played for each phrase.
  std::vector<long> played;
  int loads = 0;
  for (const auto& e : run.Of("sound")) {
    if (BaseName(e.Get("file")) != "mem.zwv" || e.Int("slot") != 0) continue;
    if (e.Get("op") == "load") ++loads;
    if (e.Get("op") == "play") played.push_back(e.t - enter);
  }
  EXPECT_EQ(loads, 1);
  ASSERT_GE(played.size(), 2u);
  // At the start, as the race is built; then 2 s after the green signal, which comes 9 s
  // after the start (5 s of waiting, 4 s of countdown).
  EXPECT_EQ(played[0], 0);
  EXPECT_GE(played[1], 11000);
  EXPECT_LE(played[1], 11200);
  // Nobody pressed the throttle, and the car runs alone: the comment says its place and
  // praises no start that was not made.
  std::string said;
  for (const auto& e : run.Of("phrase"))
    if (e.t == enter + played[1]) said = e.Get("texts");
  EXPECT_NE(said.find("トップを走っています"), std::string::npos) << said;
  EXPECT_EQ(said.find("好スタート"), std::string::npos) << said;

  std::filesystem::remove_all(run.dir);
}

}  // namespace
