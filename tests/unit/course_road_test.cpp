// The road builder: pieces, walls, lanes, join pieces, and that the road is found under a car.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "course_fixture.h"
#include "platform/files.h"

using namespace coursetest;

namespace {

// A course whose final points are given as they stand (no passes).
CourseData Final(std::initializer_list<std::pair<float, float>> xz, int loop) {
  CourseData d;
  d.m_bLoopCourse = loop;
  d.m_arMapPoint = List(xz);
  return d;
}

bool Near(const VertexSlot& v, float x, float z) { return std::fabs(v.x - x) < 1e-3 && std::fabs(v.z - z) < 1e-3; }

TEST(CourseRoad, PieceCounts) {
  struct Case {
    const char* what;
    CourseData course;
    size_t pieces;
  } cases[] = {
      {"closed square of 4", Final({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 1), 8},
      {"closed triangle", Final({{0, 0}, {1000, 0}, {500, 900}}, 1), 6},
      {"open 5", Final({{0, 0}, {300, 0}, {600, 50}, {900, 150}, {1200, 300}}, 0), 5},
      {"open 3", Final({{0, 0}, {300, 0}, {600, 0}}, 0), 1},
      {"open 2", Final({{0, 0}, {300, 0}}, 0), 0},
      {"one point", Final({{0, 0}}, 1), 0},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.course.BuildRoad(), c.pieces ? 1 : 0) << c.what;
    EXPECT_EQ(c.course.m_arRoadPiece.size(), c.pieces) << c.what;
    EXPECT_EQ(c.course.m_arWall.size(), 2 * c.pieces) << c.what;
  }
}

TEST(CourseRoad, ClosedSquareStartsWithTheMiddleOfTheClosingSide) {
  CourseData d = Final({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 1);
  ASSERT_EQ(d.BuildRoad(), 1);
  const RoadPiece& first = *d.m_arRoadPiece[0];
  // The joints differ on the two sides of the corner at the first point, so only about.
  EXPECT_NEAR(first.x, 0, 1);
  EXPECT_NEAR(first.z, 500, 10);
  // Heading from vertex 0 to vertex 1: along the closing side, from (0, 1000) toward (0, 0).
  EXPECT_NEAR(first.fHeading, -3.14159265f / 2, 1e-4);
  // Middle and corner pieces alternate; the last is the corner at the last point.
  const RoadPiece& last = *d.m_arRoadPiece[7];
  EXPECT_LT(std::hypot(last.x - 0, last.z - 1000), 300);
  EXPECT_GT(std::hypot(last.x - 0, last.z - 1000), 100);
}

TEST(CourseRoad, StraightPiecesMeetExactlyAndLanesLieAcross) {
  CourseData d = Final({{0, 0}, {300, 0}, {600, 0}, {900, 0}, {1200, 0}}, 0);
  ASSERT_EQ(d.BuildRoad(), 1);
  ASSERT_EQ(d.m_arRoadPiece.size(), 5u);
  for (size_t i = 0; i + 1 < d.m_arRoadPiece.size(); ++i) {
    const RoadPiece& a = *d.m_arRoadPiece[i];
    const RoadPiece& b = *d.m_arRoadPiece[i + 1];
    EXPECT_TRUE(Near(a.vtx[1], b.vtx[0].x, b.vtx[0].z)) << i;
    EXPECT_TRUE(Near(a.vtx[2], b.vtx[3].x, b.vtx[3].z)) << i;
  }
  // The first piece: a third into the first segment to two thirds; +18 edge on the left.
  const RoadPiece& p = *d.m_arRoadPiece[0];
  EXPECT_TRUE(Near(p.vtx[0], 100, 18));
  EXPECT_TRUE(Near(p.vtx[1], 200, 18));
  EXPECT_TRUE(Near(p.vtx[2], 200, -18));
  EXPECT_TRUE(Near(p.vtx[3], 100, -18));
  EXPECT_EQ(p.vtx[0].u, 0);
  EXPECT_EQ(p.vtx[0].v, 1);
  EXPECT_EQ(p.vtx[2].u, 1);
  EXPECT_EQ(p.vtx[2].v, 0);
  EXPECT_FLOAT_EQ(p.x, 150);
  EXPECT_FLOAT_EQ(p.z, 0);
  EXPECT_FLOAT_EQ(p.fHeading, 0);
  float across[7] = {27, 18, 9, 0, -9, -18, -27};
  for (int lane = -3; lane <= 3; ++lane) {
    plat::Vec3 l = Geometry::GetLanePos(p.vtx, lane);
    EXPECT_NEAR(l.x, 150, 1e-3) << lane;
    EXPECT_NEAR(l.z, across[lane + 3], 1e-3) << lane;
    EXPECT_EQ(IsOnRoadPiece(p, l.x, l.z), std::abs(lane) < 3 ? 1 : 0) << lane;
  }
  float dist;
  EXPECT_EQ(Geometry::GetNearLane(p.vtx, {0, 0, 0.5f}, {1000, 0, 0.5f}, dist), 0);
}

TEST(CourseRoad, WallsAlternateTheirWindingAndCarryTheKinds) {
  CourseData d = Final({{0, 0}, {300, 0}, {600, 0}}, 0);
  d.m_arMapPoint[2]->nSurface = 3;
  d.m_arMapPoint[2]->nSideWall = 1;
  ASSERT_EQ(d.BuildRoad(), 1);
  ASSERT_EQ(d.m_arWall.size(), 2u);
  const WallPiece& m = *d.m_arWall[0];  // the -18 wall, even column
  const WallPiece& p = *d.m_arWall[1];  // the +18 wall, odd column
  EXPECT_EQ(m.nKind, 3);
  EXPECT_EQ(p.nKind, 1);
  float evenY[4] = {2, 0, 0, 2}, oddY[4] = {0, 2, 2, 0};
  float evenU[4] = {1, 0, 0, 1}, oddU[4] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.vtx[i].y, evenY[i]) << i;
    EXPECT_EQ(p.vtx[i].y, oddY[i]) << i;
    EXPECT_EQ(m.vtx[i].u, evenU[i]) << i;
    EXPECT_EQ(p.vtx[i].u, oddU[i]) << i;
    EXPECT_EQ(m.vtx[i].z, -18) << i;
    EXPECT_EQ(p.vtx[i].z, 18) << i;
  }
  EXPECT_EQ(m.vtx[0].x, 100);
  EXPECT_EQ(m.vtx[3].x, 200);
  EXPECT_EQ(d.m_arRoadPiece[0]->nCornerValue[0], 3);
}

TEST(CourseRoad, SurfaceKindComesFromTheSegmentsEndPoint) {
  CourseData d = Final({{0, 0}, {300, 0}, {600, 50}, {900, 150}, {1200, 300}}, 0);
  for (int k = 0; k < 5; ++k) d.m_arMapPoint[k]->nSurface = k;
  ASSERT_EQ(d.BuildRoad(), 1);
  int want[5] = {2, 3, 3, 4, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.m_arRoadPiece[i]->nCornerValue[0], want[i]) << i;
}

TEST(CourseRoad, SharpCornerTakesThePreviousEndAsItsJoint) {
  // A hairpin: the outer edge lines cross far beyond the edge points.
  CourseData d = Final({{0, 0}, {600, 0}, {1200, 0}, {300, 80}, {-600, 160}}, 0);
  ASSERT_EQ(d.BuildRoad(), 1);
  EXPECT_EQ(d.m_arRoadPiece.size(), 5u);
}

TEST(CourseRoad, TwistedCornersAreReorderedAndFoundUnderACar) {
  // Corners handed over so that the quad crosses itself: its first side runs along x = 0 and
  // its second side back the other way. The centre crossing lies on x 0 to 36, so a test of x
  // alone would take it; the piece is laid out again and its centre lies inside it.
  CourseData d;
  CoursePoint pt;
  d.AddRoadPiece(pt, /*-18 start*/ {36, 0, 100}, /*-18 end*/ {36, 0, 0}, /*+18 start*/ {0, 0, 0},
                 /*+18 end*/ {0, 0, 100});
  ASSERT_EQ(d.m_arRoadPiece.size(), 1u);
  const RoadPiece& r = *d.m_arRoadPiece[0];
  EXPECT_NEAR(r.x, 18, 1e-3);
  EXPECT_NEAR(r.z, 50, 1e-3);
  for (auto [x, z] : {std::pair{18.f, 50.f}, {1.f, 1.f}, {35.f, 99.f}, {18.f, 90.f}, {2.f, 50.f}})
    EXPECT_EQ(IsOnRoadPiece(r, x, z), 1) << x << "," << z;
  EXPECT_EQ(IsOnRoadPiece(r, 40, 50), 0);
}

TEST(CourseRoad, JoinPiecesInOrder) {
  CourseData d = Final({{0, 0}, {300, 0}, {600, 0}, {900, 0}, {1200, 0}, {1500, 0}, {1800, 0}}, 0);
  // Nine pieces along z = 0 from x 100 to 1400: middles of 100 and corners of 200 in turn.
  auto joins = [&](std::initializer_list<float> xs) {
    d.m_arJoinPoint.clear();
    static CoursePointList keep;
    keep.clear();
    for (float x : xs) {
      keep.push_back(P(x, 5, kRoleJoin));
      d.m_arJoinPoint.push_back(keep.back().get());
    }
    d.BuildRoad();
    return d.m_arJoinPiece;
  };
  ASSERT_EQ((joins({})), std::vector<int>{});
  ASSERT_EQ(d.m_arRoadPiece.size(), 9u);
  EXPECT_EQ((joins({250, 650})), (std::vector<int>{1, 3}));
  EXPECT_EQ((joins({250, 5000, 650})), (std::vector<int>{1}));  // one off the road stops the rest
  EXPECT_EQ((joins({650, 250})), (std::vector<int>{3}));         // matched in order only
  EXPECT_EQ((joins({1350})), (std::vector<int>{}));              // the last piece is not tested
  EXPECT_EQ((joins({1250})), (std::vector<int>{7}));
}

TEST(CourseRoad, PieceSearchWrapsOnShortCourses) {
  CourseData d = Final({{0, 0}, {1000, 0}, {500, 900}}, 1);
  ASSERT_EQ(d.BuildRoad(), 1);
  int n = static_cast<int>(d.m_arRoadPiece.size());
  ASSERT_EQ(n, 6);
  for (int k = 0; k < n; ++k) {
    const RoadPiece& r = *d.m_arRoadPiece[k];
    for (int from : {k, k + 1, k - 1, -25, 40, n, -n, 1000003}) EXPECT_EQ(d.FindRoadPiece(r.x, r.z, from), k) << k << " from " << from;
  }
  EXPECT_EQ(d.FindRoadPiece(0, 0, 0), -1);
  CourseData none;
  EXPECT_EQ(none.FindRoadPiece(0, 0, 5), -1);
  struct Case {
    int p, n, w;
  } wraps[] = {{0, 6, 0}, {5, 6, 5}, {6, 6, 0}, {13, 6, 1}, {-1, 6, 5}, {-13, 6, 5}, {-6, 6, 0}, {4, 0, 0}};
  for (const Case& c : wraps) EXPECT_EQ(WrapPiece(c.p, c.n), c.w) << c.p << " of " << c.n;
}

// ---- whole courses ----

struct Named {
  const char* what;
  std::vector<std::vector<Pt>> maps;
  int loop;
};

std::vector<Named> FixtureCourses() {
  return {
      {"closed rectangle", {{{0, 0, 0, 0, 1}, {1500, 0, 0}, {3000, 0, 0, 0, 10, "標識", "ひょうしき"}, {3000, 0, 2000},
                             {1500, 0, 2600, 0, 2}, {0, 0, 2000}}}, 1},
      {"open winding", {{{0, 0, 0}, {0, 0, 800}, {600, 0, 1500, 0, 1}, {600, 0, 2300}, {-200, 0, 3000},
                          {-200, 0, 4200}, {500, 0, 5000, 0, 2}, {500, 0, 6000}}}, 0},
      {"chicane", {{{0, 0, 0, 0, 1}, {2000, 0, 0}, {2500, 0, 400}, {3000, 0, 0}, {5000, 0, 0}, {5000, 0, 3000},
                     {0, 0, 3000}}}, 1},
      {"joined", {{{0, 0, 0, 0, 1}, {1200, 0, 0}, {2400, 0, 0}},
                  {{0, 0, 0}, {800, 0, 0, 0, 1}, {1600, 0, 600}},
                  {{0, 0, 0}, {700, 0, 700, 0, 1}, {700, 0, 1900}, {0, 0, 2800, 0, 2}, {0, 0, 3600}}}, 0},
  };
}

TEST(CourseRoad, FixtureCoursesAreDrivable) {
  for (const Named& c : FixtureCourses()) {
    TempDir dir;
    std::vector<std::string> paths;
    for (size_t m = 0; m < c.maps.size(); ++m)
      paths.push_back(dir.Write("map" + std::to_string(m + 1) + ".xml", CourseText(c.maps[m], c.loop)));
    for (int gimmicks : {0, 1}) {
      CourseData d;
      d.m_bGimmicks = gimmicks;
      ASSERT_EQ(d.LoadCourseFiles(paths), 1) << c.what;
      ASSERT_EQ(d.BuildRoad(), 1) << c.what;
      size_t n = d.m_arMapPoint.size();
      EXPECT_EQ(d.m_arRoadPiece.size(), c.loop ? 2 * n : 2 * n - 5) << c.what;
      ExpectDrivable(d, c.what);
    }
  }
}

TEST(CourseRoad, JoinedCourseFindsItsJoinPieces) {
  const Named c = FixtureCourses()[3];
  TempDir dir;
  std::vector<std::string> paths;
  for (size_t m = 0; m < c.maps.size(); ++m)
    paths.push_back(dir.Write("m" + std::to_string(m) + ".xml", CourseText(c.maps[m], 0)));
  CourseData d;
  ASSERT_EQ(d.LoadCourseFiles(paths), 1);
  ASSERT_EQ(d.BuildRoad(), 1);
  EXPECT_EQ(d.m_arJoinPoint.size(), 2u);
  EXPECT_EQ(d.m_arJoinPiece.size(), 2u);
}

// Every course of the game's data set, through the whole pipeline, with and without its
// gimmicks: one test each, so the slow ones run side by side.
struct Which {
  int race, course, lesson, gimmicks;
};

std::vector<Which> EveryCourse() {
  std::vector<Which> all;
  for (int g : {0, 1}) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 8; ++c) all.push_back({r, c, 0, g});
    all.push_back({0, 0, 1, g});
  }
  return all;
}

class DataSetCourse : public ::testing::TestWithParam<Which> {};

TEST_P(DataSetCourse, IsDrivable) {
  namespace fs = std::filesystem;
  const Which w = GetParam();
  std::vector<fs::path> roots = {fs::path(TARVEL_SOURCE_DIR) / "data", fs::path(TARVEL_BUILD_DIR) / "data"};
  fs::path root;
  for (const auto& r : roots) {
    std::error_code ec;
    if (fs::exists(r / "map1", ec) || fs::exists(r / "MAP1", ec)) {
      root = r;
      break;
    }
  }
  if (root.empty()) GTEST_SKIP() << "no course files in the data set yet";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(root.c_str()), 0);
  CourseData d;
  d.m_nRace = w.race;
  d.m_nCourse = w.course;
  d.m_bLesson = w.lesson;
  bool present = true;
  for (const auto& name : d.CourseFileNames()) present = present && plat::ResolveFile(name).has_value();
  // The first race's first course is always there; the others may not be made yet.
  if (!present && (w.race != 0 || w.course != 0 || w.lesson)) {
    ASSERT_EQ(chdir(cwd), 0);
    GTEST_SKIP() << "not in the data set";
  }
  EXPECT_TRUE(present);
  std::string what = d.CourseFileNames().back();
  d.m_bGimmicks = w.gimmicks;
  EXPECT_EQ(d.LoadCourse(), 1) << what;
  EXPECT_EQ(d.BuildRoad(), 1) << what;
  if (!d.m_arRoadPiece.empty()) ExpectDrivable(d, what);
  if (w.race == 3 && w.course == 7) {
    EXPECT_FALSE(d.m_arJoinPiece.empty()) << what;
  }
  ASSERT_EQ(chdir(cwd), 0);
}

INSTANTIATE_TEST_SUITE_P(CourseRoad, DataSetCourse, ::testing::ValuesIn(EveryCourse()),
                         [](const ::testing::TestParamInfo<Which>& i) {
                           const Which& w = i.param;
                           std::string name = w.lesson ? std::string("Lesson")
                                                       : "Race" + std::to_string(w.race + 1) + "Course" +
                                                             std::to_string(w.course + 1);
                           return name + (w.gimmicks ? "WithGimmicks" : "");
                         });

}  // namespace
