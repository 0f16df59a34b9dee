// The update item of the main menu: the question, the updater's start and the game's end, or
// the game going on after a no.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "harness.h"

namespace {

scenario::Run ChooseUpdate(int answer) {
  std::ostringstream script;
  const long t = scenario::MenuCursorTo(script, 500, "アップデート", 200);
  script << t << " answer " << answer << "\n";
  script << t + 100 << " key Enter\n";
  script << t + 5000 << " end\n";  // only reached when the game did not end by itself
  return scenario::RunGame(script.str());
}

TEST(UpdateCheck, YesStartsTheUpdaterWithItsOptionsAndEndsTheGame) {
  scenario::Run run = ChooseUpdate(1);
  ASSERT_EQ(run.exitCode, 0);
  auto boxes = run.Of("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Get("text"), "最新ファイルを取得しますか？");
  auto starts = run.Of("process");
  ASSERT_EQ(starts.size(), 1u);
  std::string file = starts[0].Get("file");
  EXPECT_EQ(file.substr(file.find_last_of('/') + 1), "ZuvRenew") << file;
  // Three arguments of their own (joined by U+001F in the trace), no shell line.
  EXPECT_NE(starts[0].raw.find("\"/FILE=tarvel2\\u001f/SERVER_PATH=tarvel2\\u001f/APPTITLE=ターベル2\""),
            std::string::npos)
      << starts[0].raw;
  ASSERT_EQ(run.Of("exit").size(), 1u);
  EXPECT_LT(run.Of("exit")[0].t, boxes[0].t + 5000) << "the game ends after the question";
}

TEST(UpdateCheck, NoStartsNothingSaysSoAndTheGameGoesOn) {
  scenario::Run run = ChooseUpdate(0);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.Of("box").size(), 1u);
  EXPECT_TRUE(run.Of("process").empty());
  bool said = false;
  for (const auto& e : run.Of("speak")) said |= e.Get("text") == "アップデートを取りやめました";
  EXPECT_TRUE(said);
  ASSERT_EQ(run.Of("exit").size(), 1u);
  EXPECT_GE(run.Of("exit")[0].t, run.Of("box")[0].t + 4900) << "the game ends only at the script's end";
}

}  // namespace
