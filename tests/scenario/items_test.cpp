// A race in the item course mode as a player hears it: the approach sound of a box ahead
// loops, the box is run over and its pick-up sound plays where the car is, and the turbo
// bought as equipment answers the turbo key three times and then no more.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

using scenario::BaseName;

using Pos = scenario::Vec3;

TEST(ItemCourse, ABoxAheadIsHeardTakenWhereTheCarIsAndTheTurboWorksThreeTimes) {
  const long race = 6000;
  const std::vector<long> turboKeys = {20000, 25000, 30000, 35000};
  std::ostringstream script;
  script << "1000 key Enter\n";  // the first race
  script << "2500 key Down\n3000 key Down\n3500 key Enter\n";  // course mode: items
  script << "4000 key Down\n4500 key Down\n5000 key Down\n";   // equipment: three turbos
  script << race << " key Enter\n";
  script << "17000 hold Up 46000\n";
  for (long t : turboKeys) script << t << " key C\n";
  script << "64000 end\n";
  // Holding Up alone, the car meets a box or not as its random path goes; the first of a few
  // seeds whose path takes one is the run looked at.
  scenario::Run run;
  for (int seed = 1; seed <= 4; ++seed) {
    if (seed > 1) fs::remove_all(run.dir);
    scenario::Options opt;
    opt.env = {"TARVEL_SEED=" + std::to_string(seed)};
    run = scenario::RunGame(script.str(), opt);
    ASSERT_EQ(run.exitCode, 0);
    bool took = false;
    for (const auto& e : run.Of("sound"))
      for (const char* f : {"kaihuku.zwv", "speedup.zwv", "getmissile.zwv", "bom.zwv"})
        if (e.Get("op") == "play" && e.Int("slot") == 2 && BaseName(e.Get("file")) == f) took = true;
    if (took) break;
  }

  bool raced = false;
  for (const auto& e : run.Of("scene"))
    if (e.Int("id") == 1 && e.t == race) raced = true;
  ASSERT_TRUE(raced);

  // Each box kind's pick-up sound and the approach loop it comes with.
  const std::map<std::string, std::string> loopOf = {{"kaihuku.zwv", "powerupwhile.zwv"},
                                                     {"speedup.zwv", "powerupwhile.zwv"},
                                                     {"getmissile.zwv", "powerupwhile.zwv"},
                                                     {"bom.zwv", "powerdownwhile.zwv"}};
  std::vector<long> turbo;
  long pickup = -1;
  std::string pickupLoop;
  for (const auto& e : run.Of("sound")) {
    const std::string f = BaseName(e.Get("file"));
    if (f == "turbo.zwv" && e.Get("op") == "loop") turbo.push_back(e.t);
    if (pickup < 0 && e.Get("op") == "play" && e.Int("slot") == 2 && loopOf.count(f)) {
      pickup = e.t;
      pickupLoop = loopOf.at(f);
    }
  }
  EXPECT_EQ(turbo, std::vector<long>(turboKeys.begin(), turboKeys.begin() + 3));
  ASSERT_GT(pickup, race) << "no box was taken";

  // The box's loop started before it was reached, stood where the box was, and stopped
  // within a frame or two once the box was gone.
  long loopStart = -1, loopStop = -1;
  Pos boxAt;
  bool placed = false;
  for (const auto& e : run.Of("sound")) {
    if (BaseName(e.Get("file")) != pickupLoop || e.Int("slot") != 1) continue;
    const std::string op = e.Get("op");
    if (e.t <= pickup && op == "loop") loopStart = e.t;
    if (e.t <= pickup && op == "pos") boxAt = scenario::PosOf(e), placed = true;
    if (e.t >= pickup && op == "stop" && loopStop < 0) loopStop = e.t;
  }
  ASSERT_GE(loopStart, 0);
  EXPECT_LT(loopStart, pickup);
  ASSERT_TRUE(placed);
  ASSERT_GE(loopStop, pickup);
  EXPECT_LE(loopStop - pickup, 200);

  // The listener rides on the player's car: as it runs over the box it is at the box (the
  // frame before the pick-up, since a spin box throws the car back where it came from).
  Pos car;
  for (const auto& e : run.Of("listener"))
    if (e.t < pickup) car = scenario::PosOf(e);
  EXPECT_LT(std::hypot(car.x - boxAt.x, car.z - boxAt.z), 20.0);

  // A rival's launch is told once: the first course of a race now stocks one of each weapon.
  std::map<long, int> launchPhrases;
  for (const auto& e : run.Of("phrase"))
    if (e.raw.find("発射") != std::string::npos) ++launchPhrases[e.t];
  EXPECT_FALSE(launchPhrases.empty()) << "no rival fired";
  for (const auto& [t, n] : launchPhrases) EXPECT_EQ(n, 1) << "a launch told " << n << " times at " << t;

  fs::remove_all(run.dir);
}

}  // namespace
