// The lane guide beep: side, repeat rate and pan from the lane, and the road piece it aims at.
#include "car_fixture.h"
#include "race/CarGuide.h"
#include "sound_fixture.h"

using namespace cartest;

namespace {

// A piece along +z at the origin of the course and a line parallel to the road through lane k
// (lane points lie 9 units apart across the 36-unit road).
struct GuideSetup {
  std::unique_ptr<RoadPiece> piece = Piece(kCx, 5000);
  CMaterial board;
  GuideSetup() { board.SetRoadPiece(*piece); }
  // Lane 2 is x 5018, exactly the second side of the piece, and lane 3 is x 5027, 9 units outside
  // it. Both ends of the line share one x, so the lane is the same along its whole length.
  static plat::Vec3 From(int lane) { return plat::Vec3(kCx + 9.0f * lane, 0, 4990); }
  static plat::Vec3 To(int lane) { return plat::Vec3(kCx + 9.0f * lane, 0, 5090); }
};

class CarGuideTest : public CarTest {
 protected:
  void SetUp() override {
    CarTest::SetUp();
    // The last lane and its tick are globals that outlive a guide and a test. Left over from an
    // earlier test, they could make a first call wait instead of beeping.
    g_nGuideLastLane = 0;
    g_dwGuideLastTick = 0;
  }
  // The distance starts at -1, so a call that never writes it fails the check below instead of
  // passing by accident.
  int At(CCarGuide& g, int lane, uint32_t now) {
    float dist = -1;
    int r = g.GuideAt(GuideSetup::To(lane), GuideSetup::From(lane), s_.board, dist, now);
    EXPECT_NEAR(dist, 0.0f, 1e-3);
    return r;
  }
  GuideSetup s_;
};

struct SideCase {
  int lane, reverse;
  int side;
};

class CarGuideSide : public CarGuideTest, public ::testing::WithParamInterface<SideCase> {};

// With the last lane reset to 0, a call from another lane counts as a change of lane and beeps at
// once. A beep stores both its lane and its tick, which the next call is timed from.
TEST_P(CarGuideSide, BeepsFullyToOneSide) {
  const SideCase c = GetParam();
  CCarGuide g;
  g.m_bReverse = c.reverse;
  EXPECT_EQ(At(g, c.lane, 100000), c.side);
  EXPECT_EQ(g_nGuideLastLane, c.lane);
  EXPECT_EQ(g_dwGuideLastTick, 100000u);
}

// The beep comes from the side opposite to the lane: lane 1 gives -3. Reversing swaps the sides,
// so the same lane gives 3.
INSTANTIATE_TEST_SUITE_P(Lanes, CarGuideSide,
                         ::testing::Values(SideCase{1, 0, -3}, SideCase{2, 0, -3}, SideCase{3, 0, -3},
                                           SideCase{-1, 0, 3}, SideCase{-3, 0, 3}, SideCase{1, 1, 3},
                                           SideCase{-2, 1, -3}));

TEST_F(CarGuideTest, CentreLaneNeverBeeps) {
  CCarGuide g;
  for (uint32_t t = 100000; t < 110000; t += 100) EXPECT_EQ(At(g, 0, t), 0);
  EXPECT_FALSE(g.m_Sound.HasBuffer(0)) << "nothing was ever played";
}

struct RateCase {
  int lane;
  uint32_t every;  // ms between beeps
};

class CarGuideRate : public CarGuideTest, public ::testing::WithParamInterface<RateCase> {};

// A beep returns -3 at full strength, while a waiting call returns minus the lane. Lane 2 gives -2
// after 299 ms and -3 after 300. The stored tick must not move during the wait, or frequent calls
// would keep putting off the next beep.
TEST_P(CarGuideRate, HeldLaneRepeatsAtItsRate) {
  const RateCase c = GetParam();
  CCarGuide g;
  const uint32_t t0 = 200000;
  EXPECT_EQ(At(g, c.lane, t0), -3);
  if (c.every > 0) {
    EXPECT_EQ(At(g, c.lane, t0 + c.every - 1), -c.lane) << "waiting: the lane's own side";
    EXPECT_EQ(g_dwGuideLastTick, t0);
  }
  EXPECT_EQ(At(g, c.lane, t0 + c.every), -3);
  EXPECT_EQ(g_dwGuideLastTick, t0 + c.every);
}

// Lane 3 has no wait, so its second call comes at the same tick and still beeps.
INSTANTIATE_TEST_SUITE_P(Lanes, CarGuideRate,
                         ::testing::Values(RateCase{1, 600}, RateCase{2, 300}, RateCase{3, 0}));

// Lane 1 sounds again 3 ms after its first beep, far inside its 600 ms wait, because the lane has
// changed in between.
TEST_F(CarGuideTest, ChangeOfLaneBeepsAtOnceOnTheOtherSide) {
  CCarGuide g;
  EXPECT_EQ(At(g, 1, 300000), -3);
  EXPECT_EQ(At(g, -1, 300001), 3);
  EXPECT_EQ(At(g, 0, 300002), 0);
  EXPECT_EQ(At(g, 1, 300003), -3);
}

TEST_F(CarGuideTest, TimingIsSharedByEveryGuide) {
  CCarGuide a, b;
  EXPECT_EQ(At(a, 1, 400000), -3);
  EXPECT_EQ(At(b, 1, 400100), -1) << "the other guide waits too";
  // This is 600 ms after the beep of the first guide. The waiting call at 400100 did not restart
  // the interval.
  EXPECT_EQ(At(b, 1, 400600), -3);
}

// The elapsed time has to be an unsigned difference: 0x100 - 0xFFFFFF00 is 512, under the 600 ms
// of lane 1, and 0x200 - 0xFFFFFF00 is 768, over it. Comparing the ticks directly would go wrong
// at the wrap.
TEST_F(CarGuideTest, TickCountWrapStillBeeps) {
  CCarGuide g;
  EXPECT_EQ(At(g, 1, 0xFFFFFF00u), -3);
  EXPECT_EQ(At(g, 1, 0x00000100u), -1) << "512 ms later, across the wrap";
  EXPECT_EQ(At(g, 1, 0x00000200u), -3);
}

TEST_F(CarGuideTest, StandsAtHeightTwo) {
  CCarGuide g;
  EXPECT_FLOAT_EQ(g.m_vPos.y, 2.0f);
  EXPECT_EQ(g.m_bOff, 0);
  EXPECT_EQ(g.m_bReverse, 0);
}

class CarGuidePan : public soundtest::LoopbackTest {};

TEST_F(CarGuidePan, PanIsFullyLeftOrRight) {
  // This fixture does not run the set-up of CarGuideTest, so the shared lane and tick are cleared
  // here.
  g_nGuideLastLane = 0;
  g_dwGuideLastTick = 0;
  std::string file = dir_.Write("beep.zwv", soundtest::MonoWave16(soundtest::Sine(880, 22050, 0.1, 8000), 22050));
  CCarGuide g;
  g.m_Sound.m_nDevice = 1;  // the stereo player
  g.InitSound(const_cast<void*>(Window()), "");
  g.LoadSound(file, 0);
  GuideSetup s;
  float dist = 0;
  ASSERT_EQ(g.GuideAt(GuideSetup::To(2), GuideSetup::From(2), s.board, dist, 500000), -3);
  ASSERT_TRUE(g.m_Sound.HasBuffer(0));
  EXPECT_EQ(g.m_Sound.m_pDSBuffer[0].GetPan(), -6999);
  EXPECT_NE(g.m_Sound.GetStatus(0) & plat::SOUND_STATUS_PLAYING, 0u);
  // One millisecond later the opposite lane beeps through the same buffer, so the pan must be set
  // again for each beep.
  ASSERT_EQ(g.GuideAt(GuideSetup::To(-2), GuideSetup::From(-2), s.board, dist, 500001), 3);
  EXPECT_EQ(g.m_Sound.m_pDSBuffer[0].GetPan(), 6999);
}

// The piece the guide aims at.
class CarGuideTarget : public CarTest {
 protected:
  // The car holds raw pointers into road_, so the road is a member that outlives the call. Only x
  // is shifted; the car's piece number stays as given.
  int Target(int mode, int pieces, int at, float x = kCx) {
    road_ = StraightRoad(pieces);
    CCarMaterial car;
    GivePieces(car, road_);
    Place(car, at);
    car.m_vPos.x = x;
    return GuideTargetPiece(mode, car, road_);
  }
  std::vector<std::unique_ptr<RoadPiece>> road_;
};

struct TargetCase {
  int mode, pieces, at;
  int target;
};

class CarGuideModes : public CarGuideTarget, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CarGuideModes, NearMiddleAndLong) {
  const TargetCase c = GetParam();
  EXPECT_EQ(Target(c.mode, c.pieces, c.at), c.target);
}

// Mode 0 aims at the car's own piece, mode 1 two ahead and mode 2 four ahead, wrapping at the end:
// 38 + 4 is piece 2 of 40. A short road shortens mode 2, to two pieces ahead on 8 and one on 5.
INSTANTIATE_TEST_SUITE_P(Cases, CarGuideModes,
                         ::testing::Values(TargetCase{0, 40, 10, 10}, TargetCase{1, 40, 10, 12},
                                           TargetCase{2, 40, 10, 14}, TargetCase{2, 40, 38, 2},
                                           TargetCase{1, 40, 39, 1}, TargetCase{2, 8, 3, 5},
                                           TargetCase{1, 5, 1, 3}, TargetCase{2, 5, 1, 2},
                                           TargetCase{2, 3, 2, 2}));

TEST_F(CarGuideTarget, AutomaticModeAimsFarOnAStraight) {
  EXPECT_EQ(Target(3, 40, 10), 14);
  EXPECT_EQ(Target(3, 40, 10, kCx + 9), 14) << "the same lane near and far keeps the far target";
  EXPECT_EQ(Target(3, 40, 37), 1) << "round the lap";
}

TEST_F(CarGuideTarget, AutomaticModeAimsNearWhenTheRoadBends) {
  road_ = StraightRoad(40);
  // The swap has to come before GivePieces, which copies raw pointers; afterwards the car would
  // point at a destroyed piece.
  road_[14] = Piece(kCx + 18, 5140);  // the road has moved across 4 pieces ahead
  CCarMaterial car;
  GivePieces(car, road_);
  Place(car, 10);
  car.m_vPos.x = kCx + 9;  // lane 1 of piece 12, lane -1 of piece 14
  EXPECT_EQ(GuideTargetPiece(3, car, road_), 12);
  // Piece 14 now lies two lanes off, 5000 - 5018 = -18, so the lanes still differ. Lane 0 on the
  // near piece is enough to choose the far one.
  car.m_vPos.x = kCx;  // lane 0 near ahead: the far piece
  EXPECT_EQ(GuideTargetPiece(3, car, road_), 14);
}

}  // namespace
