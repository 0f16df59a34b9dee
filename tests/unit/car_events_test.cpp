// What happens to a car: edge crossings, wall bounces, crashes, spins, damage, item boxes and
// the proximity beep.
#include <cmath>

#include "car_fixture.h"

using namespace cartest;

namespace {

// Gives the material the road piece that CheckEdgeCross and GetNearSide test the car against.
CMaterial& Hold(CMaterial& m, const RoadPiece& p) {
  m.SetRoadPiece(p);
  return m;
}

// The side is 0 for no crossing, 1 for the first side and 2 for the second.
struct CrossCase {
  plat::Vec3 from, to;
  int side;
};

class CarEdgeCross : public CarTest, public ::testing::WithParamInterface<CrossCase> {};

TEST_P(CarEdgeCross, TellsWhichSideTheMoveCrossed) {
  const CrossCase c = GetParam();
  auto piece = Piece(kCx, 5000);
  CMaterial m;
  Hold(m, *piece);
  CCarMaterial car;
  car.m_vPrevPos = c.from;
  car.m_vPos = c.to;
  EXPECT_EQ(CCarMaterial::CheckEdgeCross(m, car), c.side);
  // A crossing puts the car back where the move began; without one the new position stands. From
  // 4984 to 4980 the car passes 4982, so the side is 1 and x is 4984 again.
  const plat::Vec3 expected = c.side ? c.from : c.to;
  EXPECT_FLOAT_EQ(car.m_vPos.x, expected.x);
  EXPECT_FLOAT_EQ(car.m_vPos.z, expected.z);
}

// First side at x 4982, second at 5018.
INSTANTIATE_TEST_SUITE_P(Moves, CarEdgeCross,
                         ::testing::Values(CrossCase{{5000, 0, 5002}, {5001, 0, 5008}, 0},
                                           CrossCase{{4984, 0, 5002}, {4980, 0, 5004}, 1},
                                           CrossCase{{5016, 0, 5002}, {5020, 0, 5004}, 2},
                                           CrossCase{{5000, 0, 5002}, {4982, 0, 5004}, 1},   // onto the line
                                           CrossCase{{5000, 0, 4990}, {5000, 0, 5040}, 0}));  // along the road

// With corners 0 and 1 merged the first side has no length. The move from 4984 to 4970 would cross
// it at 4982, yet neither function may name a side or move the car.
TEST_F(CarTest, DegenerateSidesAreNeverCrossed) {
  auto piece = Piece(kCx, 5000);
  piece->vtx[1].x = piece->vtx[0].x;
  piece->vtx[1].z = piece->vtx[0].z;
  CMaterial m;
  Hold(m, *piece);
  CCarMaterial car;
  car.m_vPrevPos = plat::Vec3(4984, 0, 5002);
  car.m_vPos = plat::Vec3(4970, 0, 5004);
  EXPECT_EQ(CCarMaterial::CheckEdgeCross(m, car), 0);
  EXPECT_EQ(CCarMaterial::GetNearSide(m, car), 0);
  EXPECT_FLOAT_EQ(car.m_vPos.x, 4970);
}

TEST_F(CarTest, NearSideOfALostCar) {
  auto piece = Piece(kCx, 5000);
  CMaterial m;
  Hold(m, *piece);
  CCarMaterial car;
  car.m_vPos = car.m_vPrevPos = plat::Vec3(4970, 0, 5005);
  EXPECT_EQ(CCarMaterial::GetNearSide(m, car), 0) << "a car that has not moved is not bounced";
  // Now there is a move, though both ends of it lie outside the road. The side is chosen by the
  // distance from the current position, which is why 5030 gives 2 with the same previous position.
  car.m_vPrevPos = plat::Vec3(4975, 0, 5004);
  EXPECT_EQ(CCarMaterial::GetNearSide(m, car), 1);
  car.m_vPos = plat::Vec3(5030, 0, 5005);
  EXPECT_EQ(CCarMaterial::GetNearSide(m, car), 2);
  car.m_vPos = plat::Vec3(5000, 0, 5005);  // midway: not nearer the first
  EXPECT_EQ(CCarMaterial::GetNearSide(m, car), 2);
}

// A car that just drove over the first side of piece `at` of a straight road.
struct WallFixture {
  // The road is declared before the car, so it is destroyed after it and the pieces outlast the
  // car that was given them.
  std::vector<std::unique_ptr<RoadPiece>> road;
  CCarMaterial car;
  plat::Vec3 before, after;
  WallFixture(int n, int at) : road(StraightRoad(n)) {
    GivePieces(car, road);
    Place(car, at, 3.0);
    // With a divisor of 1 a single hit already makes one level of damage, which the bounce test
    // can see.
    car.m_Param.nDamageDiv = 1;
    car.MeasureEdges(at);
    // The car starts one unit inside the first side. At speed 3 and heading -0.5, x changes by 3 x
    // sin(-0.5), about -1.44, and ends near 4981.6, beyond the side at 4982.
    car.m_vPos = plat::Vec3(4983, 0, PieceMidZ(at));
    car.m_fSteer = -0.5f * 3.1415927f;  // heading -0.5: towards the first side at 4982
    car.Update();
    // Both ends of the move are kept because CheckEdgeCross puts the car back, and the bounce has
    // to start from the crossed position.
    before = car.m_vPrevPos;
    after = car.m_vPos;
  }
};

struct WallCase {
  int pieces, at;
};

class CarWall : public CarTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(CarWall, BounceTurnsAwayAndStaysBeforeTheWall) {
  const WallCase c = GetParam();
  WallFixture f(c.pieces, c.at);
  CMaterial m;
  Hold(m, *f.road[c.at]);
  // This call checks the fixture itself: without a crossing the bounce below would prove nothing.
  // It also resets the position, so the next line has to restore it.
  ASSERT_EQ(CCarMaterial::CheckEdgeCross(m, f.car), 1) << "the fixture crosses the first side";
  f.car.m_vPos = f.after;  // the crossing move again
  EXPECT_EQ(f.car.SetDriveState(kDriveWall, 1), kDriveRunning);
  EXPECT_EQ(f.car.m_nDriveState, kDriveWall);
  EXPECT_FLOAT_EQ(f.car.m_vPos.x, f.before.x);
  EXPECT_FLOAT_EQ(f.car.m_vPos.z, f.before.z);
  // The course met the wall at 0.5 rad; the car turns by that and 0.1 more.
  EXPECT_NEAR(f.car.m_fHeading, 0.1f, 1e-4);
  // The heading went from -0.5 by 0.6 to 0.1. A positive sine means x grows, away from the side at
  // 4982.
  EXPECT_GT(std::sin(f.car.m_fHeading), 0.0f) << "now heading away from the first side";
  EXPECT_DOUBLE_EQ(f.car.m_dSpeed, 1.0);
  EXPECT_EQ(f.car.m_nWallCount, 10);
  EXPECT_EQ(f.car.m_nDamage, 1);
}

// The first and the last piece of the list scan only the neighbours that exist.
INSTANTIATE_TEST_SUITE_P(Where, CarWall, ::testing::Values(WallCase{10, 5}, WallCase{10, 0}, WallCase{10, 9},
                                                           WallCase{1, 0}));

TEST_F(CarTest, BounceOffTheSecondSideTurnsTheOtherWay) {
  auto road = StraightRoad(6);
  CCarMaterial car;
  GivePieces(car, road);
  Place(car, 3, 3.0);
  car.MeasureEdges(3);
  // Two units inside the second side at 5018, the move of about 1.44 does not reach it. The bounce
  // is therefore asked for directly, and mirrors the other side: 0.5 - 0.6 = -0.1.
  car.m_vPos = plat::Vec3(5016, 0, PieceMidZ(3));
  car.m_fSteer = 0.5f * 3.1415927f;
  car.Update();
  car.BounceOffWall(2);
  EXPECT_NEAR(car.m_fHeading, -0.1f, 1e-4);
  EXPECT_LT(std::sin(car.m_fHeading), 0.0f);
}

TEST_F(CarTest, CrashRewindsFiveUpdatesOnceThereAreFive) {
  CCarMaterial car;
  Place(car, 0, 2.0);
  car.m_Param.nDamageDiv = 1;
  // Place put the car at z 5005, so four updates record 5007 to 5013, one too few for a rewind.
  for (int i = 0; i < 4; ++i) car.Update();
  plat::Vec3 p = car.m_vPos;
  EXPECT_EQ(car.SetDriveState(kDriveCrash, 0), kDriveRunning);
  EXPECT_FLOAT_EQ(car.m_vPos.z, p.z) << "too early: stays where it is";
  EXPECT_DOUBLE_EQ(car.m_dSpeed, 2.0) << "and unslowed";
  EXPECT_EQ(car.m_nDamage, 0);

  car.Update();
  car.Update();  // six entries: 5007, 5009, ..., 5017
  // Counting back from 5017, the fifth entry is 5009. The oldest, 5007, is no longer used.
  car.Crash();
  EXPECT_FLOAT_EQ(car.m_vPos.z, 5009.0f);
  EXPECT_FLOAT_EQ(car.m_vPos.x, 5000.0f);
  EXPECT_DOUBLE_EQ(car.m_dSpeed, 1.0);
  EXPECT_EQ(car.m_nDamage, 1);
}

TEST_F(CarTest, RewindWorksBelowZeroToo) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_vPos = plat::Vec3(-20.5f, 0, -3.0f);
  for (int i = 0; i < 5; ++i) car.Update();
  car.Crash();
  EXPECT_FLOAT_EQ(car.m_vPos.x, -20.0f);
  EXPECT_FLOAT_EQ(car.m_vPos.z, -2.0f);
}

struct SpinKindCase {
  SpinKind kind;
  int updates;
};

class CarSpinKinds : public CarTest, public ::testing::WithParamInterface<SpinKindCase> {};

TEST_P(CarSpinKinds, SpinLengthAndSlowing) {
  const SpinKindCase c = GetParam();
  CCarMaterial car;
  Place(car, 0, 5.0);
  car.m_Param.nDamageDiv = 1;
  // From z 5005 at speed 5 the five updates reach 5010, 5015 and so on up to 5030, which fills the
  // positions that the spin goes back through.
  for (int i = 0; i < 5; ++i) car.Update();
  EXPECT_EQ(car.SpinState(c.kind), kDriveRunning);
  EXPECT_EQ(car.m_nSpin, c.updates);
  EXPECT_DOUBLE_EQ(car.m_dSpeed, 1.0);
  EXPECT_FLOAT_EQ(car.m_vPos.z, 5010.0f) << "back to the first of the five";
  EXPECT_EQ(car.m_nDamage, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CarSpinKinds,
                         ::testing::Values(SpinKindCase{SpinKind::Struck, 20}, SpinKindCase{SpinKind::Unused, 20},
                                           SpinKindCase{SpinKind::Oil, 15}, SpinKindCase{SpinKind::Spinner, 10},
                                           SpinKindCase{SpinKind::OverSteer, 20}));

// The level is the hits divided by 2, rounded down: hit 3 gives 1 and hit 10 gives 5. After that
// the level stays at 5 while the hits go on to 14. Crashes and spins in a test run count no hit at
// all.
TEST_F(CarTest, CollisionsRaiseTheDamageToFiveAtMostAndNotInATestRun) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_Param.nDamageDiv = 2;
  for (int i = 0; i < 5; ++i) car.Update();
  std::vector<int> levels;
  for (int i = 0; i < 14; ++i) {
    car.Crash();
    levels.push_back(car.m_nDamage);
  }
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5}));
  EXPECT_EQ(car.m_nHitCount, 14);

  CCarMaterial test;
  Place(test, 0, 1.0);
  test.m_bTestRun = 1;
  for (int i = 0; i < 5; ++i) test.Update();
  test.Crash();
  test.SpinOut(SpinKind::Struck);
  EXPECT_EQ(test.m_nHitCount, 0);
  EXPECT_EQ(test.m_nDamage, 0);
  CMaterial box;
  box.m_nKind = 4;
  CCarMaterial::TakeItem(box, test);
  EXPECT_EQ(test.m_nDamage, 1) << "boxes still count in a test run";
}

struct ItemCase {
  const char* name;
  int kind;
  int hitsBefore;
  int hitsAfter, damageAfter;
  double lossAfter;
};

class CarItems : public CarTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(CarItems, BoxEffects) {
  const ItemCase c = GetParam();
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_Param.nDamageDiv = 5;
  car.m_nHitCount = c.hitsBefore;
  // The starting level is worked out from the hits so that the two agree, with the limit of 5 that
  // collisions keep: 27 hits start at level 5.
  car.m_nDamage = c.hitsBefore / 5 < 6 ? c.hitsBefore / 5 : 5;
  CMaterial box;
  box.m_nKind = c.kind;
  CCarMaterial::TakeItem(box, car);
  EXPECT_EQ(car.m_nAmmo[c.kind], 1) << c.name;
  EXPECT_EQ(car.m_nHitCount, c.hitsAfter) << c.name;
  EXPECT_EQ(car.m_nDamage, c.damageAfter) << c.name;
  EXPECT_DOUBLE_EQ(car.m_dSpeedLoss, c.lossAfter) << c.name;
}

// A repair takes off one divisor of hits, 17 - 5 = 12, but stops at 0 when there are only 3. The
// speed-down box adds one and is not held at five: 27 + 5 = 32 hits make level 6.
INSTANTIATE_TEST_SUITE_P(Kinds, CarItems,
                         ::testing::Values(ItemCase{"repair below one divisor", 1, 3, 0, 0, 0},
                                           ItemCase{"repair at level 3", 1, 17, 12, 2, 0},
                                           ItemCase{"box 2 only counts", 2, 7, 7, 1, 0},
                                           ItemCase{"speed box", 3, 0, 0, 0, -0.5},
                                           ItemCase{"speed-down box", 4, 7, 12, 2, 0.5},
                                           ItemCase{"speed-down box above five", 4, 27, 32, 6, 0.5},
                                           ItemCase{"missile", 5, 0, 0, 0, 0}, ItemCase{"oil", 7, 0, 0, 0, 0}));

// Four seconds of race frames without a collision forgive one counted hit; a car that keeps
// hitting something more often than that stays as damaged as it is.
TEST_F(CarTest, DamageFadesWithCleanDrivingButNotBetweenFrequentKnocks) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_Param.nDamageDiv = 5;
  for (int i = 0; i < 5; ++i) car.Update();
  for (int i = 0; i < 15; ++i) car.Crash();
  ASSERT_EQ(car.m_nDamage, 3);
  for (int round = 0; round < 10; ++round) {
    // One frame short of the 40 that forgive a hit; the crash then starts the count again. Ten
    // such rounds take 15 hits to 25.
    for (int f = 0; f < 39; ++f) car.HealDamage();
    car.Crash();
  }
  EXPECT_EQ(car.m_nHitCount, 25) << "a knock every 3.9 s: nothing forgiven";
  EXPECT_EQ(car.m_nDamage, 5);
  // 440 frames forgive 11 hits, 25 - 11 = 14, which is level 2. The 800 frames after that could
  // forgive 20, more than are left, so the count must stop at 0.
  for (int f = 0; f < 40 * 11; ++f) car.HealDamage();
  EXPECT_EQ(car.m_nHitCount, 14);
  EXPECT_EQ(car.m_nDamage, 2);
  for (int f = 0; f < 40 * 20; ++f) car.HealDamage();
  EXPECT_EQ(car.m_nHitCount, 0) << "and never below none";
  EXPECT_EQ(car.m_nDamage, 0);
}

TEST_F(CarTest, DamageAboveFiveStaysUntilARepair) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_Param.nDamageDiv = 1;
  for (int i = 0; i < 5; ++i) car.Update();
  for (int i = 0; i < 5; ++i) car.Crash();
  ASSERT_EQ(car.m_nDamage, 5);
  CMaterial down;
  down.m_nKind = 4;
  CCarMaterial::TakeItem(down, car);
  EXPECT_EQ(car.m_nDamage, 6);
  // The crash still counts as the seventh hit but leaves level 6 alone. That is why the first
  // repair only brings 7 hits down to 6, and the second is needed to reach level 5.
  car.Crash();
  EXPECT_EQ(car.m_nDamage, 6) << "collisions no longer change it";
  CMaterial repair;
  repair.m_nKind = 1;
  CCarMaterial::TakeItem(repair, car);  // 7 hits - 1
  EXPECT_EQ(car.m_nDamage, 6);
  CCarMaterial::TakeItem(repair, car);
  EXPECT_EQ(car.m_nDamage, 5);
  car.m_nHitCount = 4;
  car.Crash();
  EXPECT_EQ(car.m_nDamage, 5);
}

// Box 8 gives the 10 updates of a Spinner spin. Kinds 100 and -1 have no slot of their own, and
// 100 must not be counted in slot 99 instead.
TEST_F(CarTest, SpinBoxSpinsAndCountsAndUnknownKindsAreSafe) {
  CCarMaterial car;
  Place(car, 0, 5.0);
  for (int i = 0; i < 5; ++i) car.Update();
  CMaterial box;
  box.m_nKind = 8;
  CCarMaterial::TakeItem(box, car);
  EXPECT_EQ(car.m_nAmmo[8], 1);
  EXPECT_EQ(car.m_nSpin, 10);
  box.m_nKind = 100;
  CCarMaterial::TakeItem(box, car);
  box.m_nKind = -1;
  CCarMaterial::TakeItem(box, car);
  EXPECT_EQ(car.m_nAmmo[99], 0);
}

class CarSounds : public CarTest {
 protected:
  void SetUp() override {
    CarTest::SetUp();
    // The loopback is chosen here, before a test body can make its first sound.
    plat::detail::UseLoopbackAudio();
  }
  void TearDown() override {
    // The device is closed before the base class takes down the rest.
    plat::CloseAudioDevice();
    CarTest::TearDown();
  }
};

// A value of 0 still counts as near, as does 99; the beep stops at -1.
TEST_F(CarSounds, ProximityBeepStartsAndStops) {
  CCarMaterial car;
  car.m_bSoundOff = 0;
  car.SetProximityBeep(0);
  EXPECT_EQ(car.m_bProximity, 1);
  car.SetProximityBeep(99);
  EXPECT_EQ(car.m_bProximity, 1);
  car.SetProximityBeep(-1);
  EXPECT_EQ(car.m_bProximity, 0);
}

}  // namespace
