// The course objects laid along the road at loading: trees on both sides except where the road
// bends back close by, one sign record per text point, and the start, goal and sign pieces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "car_fixture.h"
#include "race/CourseLog.h"
#include "race/ZuvRaceGame.h"

using namespace cartest;

namespace {

std::vector<std::string> g_lines;
void Catch(const std::string& line) { g_lines.push_back(line); }

// A piece of the way back: the same strip turned round, first side at x + 18.
std::unique_ptr<RoadPiece> BackPiece(float cx, float z0) {
  auto p = Piece(cx, z0);
  std::swap(p->vtx[0], p->vtx[2]);
  std::swap(p->vtx[1], p->vtx[3]);
  p->fHeading = -1.5707963f;
  return p;
}

class CourseObjects : public CarTest {
 protected:
  void SetUp() override {
    CarTest::SetUp();
    g_lines.clear();
    SetCourseLog(Catch);
    race_ = std::make_unique<CZuvRaceGame>();
    race_->LoadWithoutModels();
  }
  void TearDown() override {
    SetCourseLog(nullptr);
    race_.reset();
    CarTest::TearDown();
  }
  // A point of the course list (the race takes it with the course).
  CoursePoint* Point(float x, float z, int role = kRoleNone, int text = -1) {
    auto p = std::make_unique<CoursePoint>();
    p->x = x;
    p->z = z;
    p->nRole = role;
    p->nTextNo = text;
    course_.m_arMapPoint.push_back(std::move(p));
    return course_.m_arMapPoint.back().get();
  }
  static std::vector<int> PiecesOf(const std::vector<std::unique_ptr<RoadPiece>>& trees) {
    std::vector<int> v;
    for (auto& t : trees) v.push_back(t->nPiece);
    return v;
  }
  // The race takes the course built so far.
  void Use() { race_->UseCourse(std::move(course_)); }
  CourseData course_;
  std::unique_ptr<CZuvRaceGame> race_;
};

TEST_F(CourseObjects, TreesStandOnBothSidesOfAStraightRoadAQuarterWidthBeyondTheEdges) {
  course_.m_arRoadPiece = StraightRoad(12);
  Use();
  race_->PlaceTrees();
  ASSERT_EQ(race_->Scenery().m_arTreeModel.size(), 1u);
  ASSERT_EQ(race_->Scenery().m_arTreeLeft.size(), 12u);
  ASSERT_EQ(race_->Scenery().m_arTreeRight.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const RoadPiece& l = *race_->Scenery().m_arTreeLeft[static_cast<size_t>(i)];
    const RoadPiece& r = *race_->Scenery().m_arTreeRight[static_cast<size_t>(i)];
    EXPECT_EQ(l.nPiece, i);
    EXPECT_FLOAT_EQ(l.x, kCx - 27);
    EXPECT_FLOAT_EQ(r.x, kCx + 27);
    EXPECT_FLOAT_EQ(l.z, PieceMidZ(i));
    EXPECT_FLOAT_EQ(l.y, 0);
  }
}

TEST_F(CourseObjects, OnAHairpinOnlyTheRoadCloseAlongTheCourseKeepsTreesOff) {
  // Ten pieces up at x 5000, ten back down at x 5040: the strips lie 4 apart.
  for (int i = 0; i < 10; ++i) course_.m_arRoadPiece.push_back(Piece(kCx, 5000.0f + 10.0f * static_cast<float>(i)));
  for (int k = 10; k < 20; ++k)
    course_.m_arRoadPiece.push_back(BackPiece(kCx + 40, 5000.0f + 10.0f * static_cast<float>(19 - k)));
  Use();
  race_->PlaceTrees();
  // The outer sides are free everywhere.
  EXPECT_EQ(race_->Scenery().m_arTreeLeft.size(), 20u);
  // Between the strips: piece 9 would stand on piece 10, pieces 10 and 11 on pieces 9 and 8, all
  // within three behind or two ahead; further from the bend the other strip is not looked at.
  std::vector<int> right;
  for (int i = 0; i < 20; ++i)
    if (i < 9 || i > 11) right.push_back(i);
  EXPECT_EQ(PiecesOf(race_->Scenery().m_arTreeRight), right);
}

TEST_F(CourseObjects, EachTextPointBecomesASignWithItsZeroBasedText) {
  course_.m_arTextPoint = {Point(5000, 5035, kRoleText, 1), Point(5003, 5120, kRoleText, 3)};
  course_.m_arTextPoint.back()->y = 2.5f;
  Use();
  race_->PlaceSigns();
  ASSERT_EQ(race_->Scenery().m_arSign.size(), 2u);
  EXPECT_EQ(race_->Scenery().m_arSign[0]->nSignValue[0], 0);
  EXPECT_EQ(race_->Scenery().m_arSign[1]->nSignValue[0], 2);
  EXPECT_FLOAT_EQ(race_->Scenery().m_arSign[1]->x, 5003);
  EXPECT_FLOAT_EQ(race_->Scenery().m_arSign[1]->y, 2.5f);
  EXPECT_FLOAT_EQ(race_->Scenery().m_arSign[1]->z, 5120);
  EXPECT_EQ(race_->Scenery().m_arSign[1]->nPiece, 0);
}

struct EndsCase {
  float startZ, goalZ;  // 0: no such point
  int startPiece, goalPiece;
};

class ObjectPos : public CourseObjects, public ::testing::WithParamInterface<EndsCase> {};

TEST_P(ObjectPos, StartAndGoalPiecesOrTheirFallbacks) {
  const EndsCase c = GetParam();
  course_.m_arRoadPiece = StraightRoad(20);
  if (c.startZ) course_.m_pStartMapPos = Point(kCx, c.startZ, kRoleStart);
  if (c.goalZ) course_.m_pGoalMapPos = Point(kCx + 3, c.goalZ, kRoleGoal);
  Use();
  race_->SetObjectPos();
  EXPECT_EQ(race_->StartPiece(), c.startPiece);
  EXPECT_EQ(race_->GoalPiece(), c.goalPiece);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[1], "SetObjectPos " + std::to_string(c.startPiece) + " " + std::to_string(c.goalPiece));
}

INSTANTIATE_TEST_SUITE_P(Courses, ObjectPos,
                         ::testing::Values(EndsCase{5035, 5155, 3, 15},
                                           EndsCase{4000, 5155, 0, 15},   // start off the road
                                           EndsCase{5035, 9000, 3, 18},   // goal off the road
                                           EndsCase{5035, 5004, 3, 18},   // goal on piece 0
                                           EndsCase{0, 0, 0, 18}));

TEST_F(CourseObjects, TheFirstLogLineGivesTheStartPlaceAndThePieceCount) {
  course_.m_arRoadPiece = StraightRoad(20);
  course_.m_pStartMapPos = Point(5001.25f, 5035.5f, kRoleStart);
  Use();
  race_->SetObjectPos();
  ASSERT_FALSE(g_lines.empty());
  EXPECT_EQ(g_lines[0], "SetObjectPos 5001.2 -- 5035.5 -- 20");
}

TEST_F(CourseObjects, OnePiecePlacesOneSignAndASecondSignThereKeepsPieceZero) {
  course_.m_arRoadPiece = StraightRoad(20);
  course_.m_arTextPoint = {Point(kCx, PieceMidZ(7), kRoleText, 1), Point(kCx + 5, PieceMidZ(7) + 2, kRoleText, 2),
                          Point(kCx, PieceMidZ(12), kRoleText, 3), Point(kCx + 90, PieceMidZ(4), kRoleText, 4)};
  Use();
  race_->PlaceSigns();
  race_->SetObjectPos();
  EXPECT_EQ(race_->Scenery().m_arSign[0]->nPiece, 7);
  EXPECT_EQ(race_->Scenery().m_arSign[1]->nPiece, 0);
  EXPECT_EQ(race_->Scenery().m_arSign[2]->nPiece, 12);
  EXPECT_EQ(race_->Scenery().m_arSign[3]->nPiece, 0);  // beside the road
}

}  // namespace
