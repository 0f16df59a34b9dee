// The driving school as a player has it: braking held in the first driving lesson stops the
// car, and the accelerator gets it going again at once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "harness.h"

namespace {

using scenario::BaseName;

TEST(DrivingSchool, HeldBrakeStopsTheCarAndUpDrivesOnAtOnce) {
  std::ostringstream script;
  const long school = scenario::MenuItem(script, 1000, "走り方教室");
  // The lessons step every four seconds; the fifth step starts the player's car.
  const long brake = school + 17000, up = brake + 3500;
  script << brake << " hold Down 3000\n";
  script << up << " hold Up 2000\n";
  script << up + 3000 << " end\n";
  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);

  // Where the car is, by its engine's position at each frame.
  auto at = [&](long t) {
    scenario::Vec3 p;
    for (const auto& e : run.Of("sound"))
      if (e.t <= t && e.Get("op") == "pos" && BaseName(e.Get("file")) == "car1.zwv") p = scenario::PosOf(e);
    return p;
  };
  auto moved = [&](long from, long to) {
    const scenario::Vec3 a = at(from), b = at(to);
    return std::hypot(b.x - a.x, b.z - a.z);
  };
  ASSERT_GT(moved(brake - 1000, brake), 0.05) << "the car was rolling before the brake";
  EXPECT_LT(moved(brake + 2000, brake + 3000), 0.01) << "braking ends at a standstill";
  // Held at a standstill rather than owing speed: two seconds of throttle take it well along.
  EXPECT_GT(moved(up, up + 2000), 30.0);
  std::filesystem::remove_all(run.dir);
}

}  // namespace
