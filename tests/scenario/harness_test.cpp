// The harness's own readers: a wrong number here makes every scenario's assertion wrong.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

TEST(Harness, EventFieldsReadAsWritten) {
  scenario::Event e;
  // Only raw is filled: the member t stays 0, so the 1200 below has to come from the JSON text.
  e.raw = R"({"t":1200,"kind":"sound","slot":-3,"volume":-2500.5,"pos":[-1.5,0,2e3],"text":"a\"b"})";
  EXPECT_EQ(e.Int("t"), 1200);
  EXPECT_EQ(e.Int("slot"), -3);
  // Cut toward zero: rounding down would give -2501.
  EXPECT_EQ(e.Int("volume"), -2500);
  EXPECT_DOUBLE_EQ(e.Num("volume"), -2500.5);
  EXPECT_EQ(e.Int("absent"), 0);
  EXPECT_EQ(e.Get("text"), "a\"b");
  const scenario::Vec3 p = scenario::PosOf(e);
  EXPECT_DOUBLE_EQ(p.x, -1.5);
  EXPECT_DOUBLE_EQ(p.y, 0);
  // The exponent counts: 2e3 is 2000, not 2.
  EXPECT_DOUBLE_EQ(p.z, 2000);
}

TEST(Harness, MenuItemReachesTheItemAndFirstFindsItsLine) {
  std::ostringstream script;
  // Nine Downs at 1000 to 2600, then Enter at 2800, so enter - 200 is the last Down.
  const long enter = scenario::MenuItem(script, 1000, "ヘルプ", 200);
  script << enter + 3000 << " end\n";
  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_FALSE(run.timedOut);
  // The Down before the Enter read the item's name.
  const scenario::Event* said = run.First("speak", "text", "ヘルプ", enter - 200);
  ASSERT_NE(said, nullptr);
  EXPECT_LT(said->t, enter);
  // Starting at enter skips the menu's own scene event at time 0.
  EXPECT_NE(run.First("scene", "", "", enter), nullptr);
  EXPECT_EQ(run.First("speak", "text", "no such line"), nullptr);
  // A failed ASSERT returns before this, leaving the run's folder on disk.
  std::filesystem::remove_all(run.dir);
}

}  // namespace
