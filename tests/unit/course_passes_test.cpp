// The geometry passes: corner cuts, resampling, the repeat filter, the move by 5000, roles.
#include <gtest/gtest.h>

#include <cmath>

#include "course_fixture.h"

using namespace coursetest;

namespace {

TEST(CoursePasses, InnerCornerIsCutFromOneHundredFiftyUnits) {
  struct Case {
    float nearer;
    size_t count;
  } cases[] = {{149, 3}, {150, 4}, {600, 4}};
  for (const Case& c : cases) {
    CourseData d;
    CoursePointList l;
    l.push_back(P(-1000, 0));
    l.push_back(P(0, 0, kRoleText));
    l.push_back(P(0, c.nearer));
    l[0]->y = 7;
    l[0]->nSurface = 3;
    l[1]->nTextNo = 2;
    l[1]->nMode2 = 5;
    l[1]->nSurface = 1;
    l[2]->y = 9;
    l[2]->nSurface = 2;
    l[2]->nTextNo = 4;
    d.ChamferCorners(l, 200);
    ASSERT_EQ(l.size(), c.count) << c.nearer;
    if (c.count == 3) continue;
    float cut = std::hypot(c.nearer, 9.0f) / 3;  // the nearer neighbour's distance in 3D decides
    const CoursePoint& q1 = *l[1];
    const CoursePoint& q2 = *l[2];
    EXPECT_NEAR(q1.x, -cut, 1e-3);
    EXPECT_FLOAT_EQ(q1.z, 0);
    EXPECT_FLOAT_EQ(q2.x, 0);
    EXPECT_NEAR(q2.z, cut, 1e-3);
    // The corner's role goes to the first point; heights and kinds come from the neighbours.
    EXPECT_EQ(q1.nRole, kRoleText);
    EXPECT_EQ(q1.nTextNo, 2);
    EXPECT_EQ(q1.nMode2, 5);
    EXPECT_EQ(q1.y, 7);
    EXPECT_EQ(q1.nSurface, 3);
    EXPECT_EQ(q2.nRole, kRoleNone);
    EXPECT_EQ(q2.nTextNo, 4);
    EXPECT_EQ(q2.y, 9);
    EXPECT_EQ(q2.nSurface, 2);
    // An open course's ends stay.
    EXPECT_EQ(l.front()->x, -1000);
    EXPECT_EQ(l.back()->z, c.nearer);
  }
}

TEST(CoursePasses, ClosedEndsAreCutByTheFullDistance) {
  struct Case {
    float cut;
    float moved;  // how far the first point's replacements lie from it
  } cases[] = {{200, 200}, {150, 150}, {100, 100}, {50, 50}, {10, 0}};
  for (const Case& c : cases) {
    CourseData d;
    d.m_bLoopCourse = 1;
    CoursePointList l = List({{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}});
    d.ChamferCorners(l, c.cut);
    if (c.moved == 0) {
      // 10 cuts no end; the inner corners (1000 from their neighbours) are cut as ever.
      EXPECT_EQ(l.front()->x, 0);
      EXPECT_EQ(l.front()->z, 0);
      EXPECT_EQ(l.size(), 2u + 2 + 2);
      continue;
    }
    ASSERT_EQ(l.size(), 8u) << c.cut;
    EXPECT_FLOAT_EQ(l[0]->z, c.moved);  // toward the last point
    EXPECT_FLOAT_EQ(l[1]->x, c.moved);  // toward the second point
    EXPECT_FLOAT_EQ(l[6]->x, c.moved);  // the last point toward the one before it
    EXPECT_FLOAT_EQ(l[7]->z, 3000 - c.moved);  // and toward the first
    EXPECT_FLOAT_EQ(l[2]->x, 2000);     // inner: a third of 3000
  }
}

TEST(CoursePasses, AFileThatRepeatsItsFirstPointKeepsIt) {
  CourseData d;
  d.m_bLoopCourse = 1;
  CoursePointList l = List({{0, 0}, {3000, 0}, {3000, 3000}, {0, 0}});
  d.ChamferCorners(l, 200);
  EXPECT_EQ(l.front()->x, 0);
  EXPECT_EQ(l.front()->z, 0);
  // The repeated last point keeps only its cut toward the point before it.
  EXPECT_EQ(l.size(), 1u + 2 + 2 + 1);
}

// An open course A, B, C, D along x with B to C the segment under test: the passes leave B,
// C and their neighbours alone, so the final points are B and the steps between B and C.
TEST(CoursePasses, ResamplingCounts) {
  struct Case {
    float length;
    int between;
  } cases[] = {{410, 0}, {420, 2}, {600, 1}, {620, 3}, {200, 0}, {19, 0}, {219, 0}, {221, 1}, {1000, 3}, {1020, 5}};
  for (const Case& c : cases) {
    CourseData d;
    CoursePointList raw = List({{0, 0}, {100, 0}, {100 + c.length, 0}, {200 + c.length, 0}});
    d.FinishCoursePath(raw);
    ASSERT_EQ(d.m_arMapPoint.size(), static_cast<size_t>(1 + c.between)) << c.length;
    EXPECT_FLOAT_EQ(d.m_arMapPoint[0]->x, 5100) << c.length;
    float part = c.length / (c.between + 1);
    for (int i = 1; i <= c.between; ++i) EXPECT_NEAR(d.m_arMapPoint[i]->x, 5100 + part * i, 1e-2) << c.length;
  }
}

TEST(CoursePasses, TheLastStepOfASegmentIsItsEndPointExactly) {
  // S + 1 * (E - S) in float can miss E by a unit in the last place. With E just short of a
  // whole number the twin truncates to the next one, passes the repeat filter, and after the
  // move by 5000 lands on E: a segment of no length, which made a whole course unusable.
  const float e = -120.999992f;
  ASSERT_NE(10.0f + 1.0f * (e - 10.0f), e);
  CourseData d;
  CoursePointList raw;
  for (float z : {100.0f, 10.0f, e, -220.0f, -300.0f}) raw.push_back(P(0, z));  // too close to be cut
  d.FinishCoursePath(raw);
  ASSERT_EQ(d.m_arMapPoint.size(), 2u);
  EXPECT_FLOAT_EQ(d.m_arMapPoint[0]->z, 5010);
  EXPECT_FLOAT_EQ(d.m_arMapPoint[1]->z, 5000 + e);
  for (size_t i = 0; i + 1 < d.m_arMapPoint.size(); ++i)
    EXPECT_GT(d.GetPointDistance(*d.m_arMapPoint[i], *d.m_arMapPoint[i + 1]), 1) << i;
}

TEST(CoursePasses, MovedByFiveThousandAlongXAndZ) {
  CourseData d;
  d.m_bLoopCourse = 1;
  CoursePointList raw = List({{0, -4000}, {1200, -4000}, {1200, -2800}, {0, -2800}});
  d.FinishCoursePath(raw);
  ASSERT_FALSE(d.m_arMapPoint.empty());
  float minX = 1e9, minZ = 1e9, maxX = -1e9, maxZ = -1e9;
  for (auto& p : d.m_arMapPoint) {
    minX = std::min(minX, p->x);
    maxX = std::max(maxX, p->x);
    minZ = std::min(minZ, p->z);
    maxZ = std::max(maxZ, p->z);
    EXPECT_EQ(p->y, 0);
  }
  EXPECT_GE(minX, 5000);
  EXPECT_LE(maxX, 6200);
  EXPECT_GE(minZ, 1000);
  EXPECT_LE(maxZ, 2200);
  // Every sweep but the last cuts the first point toward the last one: 200 + 150 + 100 + 50.
  EXPECT_FLOAT_EQ(d.m_arMapPoint[0]->x, 5000);
  EXPECT_FLOAT_EQ(d.m_arMapPoint[0]->z, 1500);
}

TEST(CoursePasses, FinalPointsAreApartAndSmooth) {
  CourseData d;
  d.m_bLoopCourse = 1;
  CoursePointList raw = List({{0, 0}, {1500, 0}, {3000, 0}, {3000, 2000}, {0, 2000}});
  d.FinishCoursePath(raw);
  const auto& pts = d.m_arMapPoint;
  size_t n = pts.size();
  ASSERT_GT(n, 40u);
  for (size_t i = 0; i < n; ++i) {
    const CoursePoint& a = *pts[i];
    const CoursePoint& b = *pts[(i + 1) % n];
    const CoursePoint& c = *pts[(i + 2) % n];
    float d1 = std::hypot(b.x - a.x, b.z - a.z), d2 = std::hypot(c.x - b.x, c.z - b.z);
    EXPECT_GE(d1, 1) << i;
    EXPECT_LE(d1, 420) << i;
    float turn = std::acos(std::clamp(((b.x - a.x) * (c.x - b.x) + (b.z - a.z) * (c.z - b.z)) / (d1 * d2), -1.0f, 1.0f));
    EXPECT_LT(turn, 0.6f) << "sharp turn at " << i + 1;
  }
}

TEST(CoursePasses, RaisedPointKeepsItsRoleAcrossTheStepPoint) {
  // The step point that reaches C lies at C's place at height 0; the repeat filter keeps it,
  // and C's goal role must stay with it.
  CourseData d;
  CoursePointList raw = List({{0, 0}, {100, 0}, {700, 0}, {800, 0}, {900, 0}});
  raw[2]->y = 50;
  raw[2]->nRole = kRoleGoal;
  d.FinishCoursePath(raw);
  ASSERT_NE(d.m_pGoalMapPos, nullptr);
  EXPECT_EQ(d.m_pGoalMapPos->nRole, kRoleGoal);
  EXPECT_FLOAT_EQ(d.m_pGoalMapPos->x, 5700);
  int atC = 0;
  for (auto& p : d.m_arMapPoint) atC += std::trunc(p->x) == 5700;
  EXPECT_EQ(atC, 1);  // one point at that place
}

TEST(CoursePasses, GimmicksOffClearsEverySurfaceAndWall) {
  for (int gimmicks : {0, 1}) {
    CourseData d;
    d.m_bGimmicks = gimmicks;
    d.m_bLoopCourse = 1;
    CoursePointList raw = List({{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}});
    for (auto& p : raw) p->nSurface = 3;
    d.FinishCoursePath(raw);
    for (auto& p : d.m_arMapPoint) {
      EXPECT_EQ(p->nSurface, gimmicks ? 3 : 0);
      EXPECT_EQ(p->nSideWall, gimmicks ? 4 : 0);
    }
  }
}

TEST(CoursePasses, StartGoalTextAndJoinRoles) {
  LogCapture log;
  CourseData d;
  d.m_bLoopCourse = 1;
  CoursePointList raw = List({{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {3000, 2000}, {1500, 2000}, {0, 2000}});
  raw[1]->nRole = kRoleStart;
  raw[2]->nRole = kRoleJoin;
  raw[3]->nRole = kRoleGoal;
  raw[5]->nRole = kRoleText;
  raw[5]->nTextNo = 1;
  raw[6]->nRole = kRoleGoal;  // a later goal replaces the earlier
  d.FinishCoursePath(raw);
  ASSERT_NE(d.m_pStartMapPos, nullptr);
  EXPECT_EQ(d.m_pStartMapPos->nRole, kRoleStart);
  EXPECT_EQ(d.m_pGoalMapPos->nRole, kRoleGoal);
  EXPECT_LT(d.m_pGoalMapPos->x, 5500);  // the last goal: near (0, 2000)
  ASSERT_EQ(d.m_arTextPoint.size(), 1u);
  ASSERT_EQ(d.m_arJoinPoint.size(), 1u);
  size_t start = 0;
  while (d.m_arMapPoint[start].get() != d.m_pStartMapPos) ++start;
  char line[96];
  std::snprintf(line, sizeof line, "m_pStartMapPos %d %2.1f %2.1f ", static_cast<int>(start), d.m_pStartMapPos->x,
                d.m_pStartMapPos->y);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{line});
}

TEST(CoursePasses, DefaultStartAndGoal) {
  LogCapture log;
  CourseData d;
  d.m_bLoopCourse = 1;
  CoursePointList raw = List({{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}});
  d.FinishCoursePath(raw);
  size_t n = d.m_arMapPoint.size();
  ASSERT_GE(n, 2u);
  EXPECT_EQ(d.m_pStartMapPos, d.m_arMapPoint[1].get());
  EXPECT_EQ(d.m_pGoalMapPos, d.m_arMapPoint[n - 2].get());
  EXPECT_TRUE(log.Lines().empty());  // no line for the default start
}

TEST(CoursePasses, OpenCourseDropsItsEnds) {
  // Points 1000 apart: the ends are not chamfered; the first course point and the last working
  // point go, and the final course point (height 0) never enters.
  CourseData d;
  CoursePointList raw = List({{0, 0}, {1000, 0}, {2000, 0}});
  d.FinishCoursePath(raw);
  ASSERT_FALSE(d.m_arMapPoint.empty());
  // Inner point at 1000 is cut to 1000 -+ 333.3; segment steps of 200 or so follow.
  EXPECT_GT(d.m_arMapPoint.front()->x, 5000);
  EXPECT_LT(d.m_arMapPoint.back()->x, 6800);
  for (size_t i = 0; i + 1 < d.m_arMapPoint.size(); ++i)
    EXPECT_LT(d.m_arMapPoint[i]->x, d.m_arMapPoint[i + 1]->x);
}

TEST(CoursePasses, ClosedCourseEndingAtItsStartGetsNoEmptyClosingSegment) {
  // A raised first point: the step that reaches it closes the lap at its own place.
  CourseData d;
  d.m_bLoopCourse = 1;
  CoursePointList raw = List({{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}});
  raw[0]->y = 30;
  d.FinishCoursePath(raw);
  ASSERT_GE(d.m_arMapPoint.size(), 3u);
  const CoursePoint& first = *d.m_arMapPoint.front();
  const CoursePoint& last = *d.m_arMapPoint.back();
  EXPECT_FALSE(std::trunc(first.x) == std::trunc(last.x) && std::trunc(first.z) == std::trunc(last.z));
  ASSERT_EQ(d.BuildRoad(), 1);
  ExpectDrivable(d, "closed course ending at its start");
}

TEST(CoursePasses, PointDistanceIsThreeDimensional) {
  CourseData d;
  CoursePoint a, b;
  b.x = 3;
  b.y = 4;
  b.z = 12;
  EXPECT_FLOAT_EQ(d.GetPointDistance(a, b), 13);
}

}  // namespace
