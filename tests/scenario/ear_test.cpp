// Race 1, course 1 played by ear over the control socket: the driver hears the mix the game
// renders and nothing else, and must bring the car home.
#include <gtest/gtest.h>

#include <cstdio>

#include "ear_driver.h"

namespace {

void Report(const char* who, const scenario::EarRun& r) {
  std::printf("%s: finished %s, %s, time %.1f s, wall contacts %d\n", who, r.finished ? "yes" : "no",
              r.place == 1 ? "first" : "not first", r.raceMs / 1000.0, r.wallContacts);
}

TEST(EarDriver, FinishesRaceOneCourseOneByEarAlone) {
  scenario::EarRun ear = scenario::DriveRaceOne(false);
  Report("ear driver", ear);
  ASSERT_TRUE(ear.reachedRace);
  EXPECT_TRUE(ear.finished);
  EXPECT_GT(ear.raceMs, 0);
}

TEST(EarDriver, WinsWhereAThrottleOnlyDriverLoses) {
  scenario::EarRun ear = scenario::DriveRaceOne(false);
  scenario::EarRun throttle = scenario::DriveRaceOne(true);
  Report("ear driver", ear);
  Report("throttle only", throttle);
  EXPECT_EQ(ear.place, 1);
  EXPECT_NE(throttle.place, 1);
}

// Race 1's second course with the special surfaces on is half ice. There a car that only holds
// Up used to win: the ice lifted its damage, and the rivals, who steer on ice, skidded to a
// crawl against the walls.
TEST(EarDriver, AThrottleOnlyDriverLosesTheIcyCourse) {
  scenario::EarCourse how;
  how.course = 1;
  how.mode = 1;
  how.throttleOnly = true;
  const auto attempts = scenario::DriveCourse(how);
  ASSERT_EQ(attempts.size(), 1u);
  ASSERT_TRUE(attempts[0].finished);
  std::printf("throttle only: place %d, %.0f s, first rival %.0f s\n", attempts[0].place, attempts[0].raceMs / 1000.0,
              attempts[0].firstRivalMs / 1000.0);
  EXPECT_NE(attempts[0].place, 1);
}

}  // namespace
