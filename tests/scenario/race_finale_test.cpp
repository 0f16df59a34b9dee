// The fourth race's last course, the finale, driven by ear over the control socket: the rivals
// join on the way as the player passes them, and the race goes on until all eight are home.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ear_driver.h"

namespace {

using scenario::BaseName;

TEST(RaceFinale, EveryCarJoinsDrivesAndFinishesInItsOwnPlace) {
  scenario::EarCourse how;
  how.race = 3;
  how.course = 7;
  how.afterFinishMs = 900000;  // the rivals still driving when the player is home
  how.carsHome = 8;
  scenario::Run run;
  const auto attempts = scenario::DriveCourse(how, &run);
  ASSERT_EQ(attempts.size(), 1u);
  ASSERT_TRUE(attempts[0].finished);

  // Every rival's finish is told with its place; with the player's, places 1 to 8 once each.
  long green = -1, firstHome = -1;
  std::multiset<int> places = {attempts[0].place};
  for (const auto& e : run.events) {
    if (e.kind == "sound" && e.Get("op") == "play" && BaseName(e.Get("file")) == "signal2.zwv" && green < 0) green = e.t;
    const std::string text = e.Get("text");
    const size_t at = text.find("位でゴールしました。");
    if (e.kind != "panel" || at == std::string::npos || text.find("エンター") != std::string::npos) continue;
    size_t digits = at;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    places.insert(std::atoi(text.c_str() + digits));
    if (firstHome < 0) firstHome = e.t;
  }
  EXPECT_EQ(places, (std::multiset<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  // Each rival's engine (car2.zwv to car8.zwv) frame by frame: from the time it joins (its first move) until the
  // first car is home, it covers ground in every ten seconds, as a car on an open road does.
  ASSERT_GT(firstHome, green);
  std::map<std::string, std::vector<std::pair<long, scenario::Vec3>>> engines;
  for (const auto& e : run.events) {
    const std::string file = BaseName(e.Get("file"));
    if (e.kind == "sound" && e.Get("op") == "pos" && file.size() == 8 && file.rfind("car", 0) == 0 && file[3] > '1' &&
        e.t > green && e.t < firstHome)
      engines[file].push_back({e.t, scenario::PosOf(e)});
  }
  EXPECT_EQ(engines.size(), 7u);
  for (const auto& [file, track] : engines) {
    SCOPED_TRACE(file);
    size_t moving = 1;
    while (moving < track.size() && track[moving].second.x == track[0].second.x &&
           track[moving].second.z == track[0].second.z)
      ++moving;
    double least = 1e9;
    for (size_t a = moving, b = moving; a < track.size(); ++a) {
      while (b < track.size() && track[b].first < track[a].first + 10000) ++b;
      if (b == track.size()) break;
      least = std::min(least, std::hypot(track[b].second.x - track[a].second.x, track[b].second.z - track[a].second.z));
    }
    EXPECT_GT(least, 100.0) << "the least ground covered in ten seconds";
  }
}

}  // namespace
