// A test run as a player has it: chosen from the main menu, the start signals heard one second
// apart, the car driven with Up, the chase view seen, and Esc back to the menu.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/graphics.h"

namespace fs = std::filesystem;

namespace {

using scenario::BaseName;

const char* const kMenuGuide =
    "ターベルつーきどう、エンターキーでゲームかいし、じょうげキーでほかモードへうつります";

using Pos = scenario::Vec3;

TEST(RaceTestRun, CountdownDriveChaseViewAndEscBackToTheMenu) {
  const long enter = 2500, hold = 13000, shot = 19000, esc = 20000;
  std::ostringstream script;
  scenario::MenuCursorTo(script, 1000, "テスト走行");
  script << enter << " key Enter\n";
  script << hold << " hold Up 6000\n";
  script << shot << " shot chase\n";
  script << esc << " key Esc\n";
  script << esc + 2000 << " end\n";
  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);

  // The test run is built at the Enter and arms the start timer.
  bool testRun = false;
  for (const auto& e : run.Of("scene"))
    if (e.Int("id") == 4 && e.t == enter) testRun = true;
  EXPECT_TRUE(testRun);
  bool armed = false;
  for (const auto& e : run.Of("timer"))
    if (e.Int("id") == 2 && e.Int("ms") == 5000 && e.t == enter) armed = true;
  EXPECT_TRUE(armed);

  // Three low signals and a high one, a second apart from five seconds after the start; the
  // engine starts running one second after the last.
  std::vector<std::pair<long, std::string>> signals;
  long engine = -1;
  for (const auto& e : run.Of("sound")) {
    if (e.Get("op") != "play" && e.Get("op") != "loop") continue;
    const std::string f = BaseName(e.Get("file"));
    if (f.rfind("signal", 0) == 0) signals.emplace_back(e.t - enter, f);
    if (f == "car1.zwv" && e.Get("op") == "loop" && engine < 0) engine = e.t - enter;
  }
  const std::vector<std::pair<long, std::string>> expected = {
      {5000, "signal1.zwv"}, {6000, "signal1.zwv"}, {7000, "signal1.zwv"}, {8000, "signal2.zwv"}};
  EXPECT_EQ(signals, expected);
  EXPECT_EQ(engine, 9000);

  // Holding Up carries the listener, which rides on the car, a long way along the road.
  std::vector<scenario::Event> listener = run.Of("listener");
  ASSERT_FALSE(listener.empty());
  Pos first, last;
  bool haveFirst = false;
  for (const auto& e : listener) {
    if (e.t > esc) break;
    if (!haveFirst) first = scenario::PosOf(e), haveFirst = true;
    last = scenario::PosOf(e);
  }
  EXPECT_GT(std::hypot(last.x - first.x, last.z - first.z), 300.0);
  // Before Up is held the car only creeps off the grid.
  Pos beforeHold = first;
  for (const auto& e : listener)
    if (e.t < hold) beforeHold = scenario::PosOf(e);
  EXPECT_LT(std::hypot(beforeHold.x - first.x, beforeHold.z - first.z), 10.0);

  // The chase view: road, car and sky, not a black frame.
  plat::gfx::Picture pic;
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/chase.png", &pic));
  ASSERT_GT(pic.width, 0);
  size_t lit = 0, colours = 0;
  uint32_t lastColour = 0;
  for (uint32_t px : pic.pixels) {
    if ((px & 0xFFFFFF) != 0) ++lit;
    if (px != lastColour) ++colours, lastColour = px;
  }
  EXPECT_GT(lit, pic.pixels.size() / 2);
  EXPECT_GT(colours, 1000u);

  // Esc leaves the race for the main menu, which greets again.
  bool menu = false;
  for (const auto& e : run.Of("scene"))
    if (e.Int("id") == 0 && e.t == esc) menu = true;
  EXPECT_TRUE(menu);
  std::vector<std::string> spoken = run.Spoken();
  ASSERT_FALSE(spoken.empty());
  EXPECT_EQ(spoken.back(), kMenuGuide);

  fs::remove_all(run.dir);
}

}  // namespace
