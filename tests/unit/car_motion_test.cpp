// The car's motion: steering rate and heading, the speed factor, boost, jump, throttle and the
// speed limit, held steering, skid loss and the over-steering spin.
#include <algorithm>
#include <cmath>

#include "car_fixture.h"

using namespace cartest;

namespace {

// Surface 2 cuts the base rate of 0.03 to a fifth, 0.006, and studless doubles whatever rate
// results, giving 0.012 there.
struct SteerCase {
  int surface;
  int studless;
  float rate;  // the steering rate the step is taken with
};

class CarSteering : public CarTest, public ::testing::WithParamInterface<SteerCase> {};

// A key step adds 0.6 of the rate to m_fSteer, and Update derives the heading as m_fSteer divided
// by pi. At the base rate that is 0.018 and then about 0.0057.
TEST_P(CarSteering, OneKeyStepTurnsTheHeadingAtTheNextUpdate) {
  const SteerCase c = GetParam();
  CCarMaterial car;
  Place(car, 0);
  car.m_nSurface = c.surface;
  car.m_bStudless = c.studless;
  ASSERT_FLOAT_EQ(car.m_fSteerRate, 0.03f);  // the player's rate, from construction

  car.Steer(+1);
  EXPECT_FLOAT_EQ(car.m_fSteer, c.rate * 0.6f);
  EXPECT_FLOAT_EQ(car.m_fHeading, 0.0f) << "the heading waits for the update";
  car.Update();
  EXPECT_FLOAT_EQ(car.m_fHeading, c.rate * 0.6f / 3.1415927f);

  // m_fSteer accumulates across updates: one step forward and two back leave one step to the other
  // side.
  car.Steer(-1);
  car.Steer(-1);
  car.Update();
  EXPECT_FLOAT_EQ(car.m_fHeading, -c.rate * 0.6f / 3.1415927f);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, CarSteering,
                         ::testing::Values(SteerCase{0, 0, 0.03f}, SteerCase{1, 0, 0.03f}, SteerCase{2, 0, 0.006f},
                                           SteerCase{0, 1, 0.06f}, SteerCase{2, 1, 0.012f}));

// Floats near 100000 lie about 0.008 apart, so a step of 0.018 still registers there. Going past
// the limit on either side resets the value to zero and does not clamp it.
TEST_F(CarTest, SteeringValueBeyondTheLimitFallsBackToZero) {
  CCarMaterial car;
  Place(car, 0);
  car.m_fSteer = 99999.99f;
  car.Steer(+1);
  EXPECT_LT(car.m_fSteer, 100000.5f);
  car.m_fSteer = 100000.0f;
  car.Steer(+1);
  EXPECT_FLOAT_EQ(car.m_fSteer, 0.0f);
  car.m_fSteer = -100000.0f;
  car.Steer(-1);
  EXPECT_FLOAT_EQ(car.m_fSteer, 0.0f);
}

// The step is speed times factor, 2.0 x 0.5 = 1.0. A negative speed gives a step of 0, so the car
// never rolls backwards.
struct FactorCase {
  float factor;
  double speed;
  float stepZ;  // the distance one update covers along +z
};

class CarSpeedFactor : public CarTest, public ::testing::WithParamInterface<FactorCase> {};

TEST_P(CarSpeedFactor, EachUpdateMovesSpeedTimesFactor) {
  const FactorCase c = GetParam();
  g_fSpeedFactor = c.factor;
  CCarMaterial car;
  Place(car, 0, c.speed);
  const float z0 = car.m_vPos.z;
  car.Update();
  EXPECT_NEAR(car.m_vPos.z - z0, c.stepZ, 1e-3);
  EXPECT_NEAR(car.m_vPos.x, kCx, 1e-3);
  // The previous position is the one held before the move, not after it.
  EXPECT_FLOAT_EQ(car.m_vPrevPos.z, z0);
  // The second step must equal the first, which shows that the factor is applied to the step and
  // is not multiplied into the stored speed.
  car.Update();
  EXPECT_NEAR(car.m_vPos.z - z0, 2 * c.stepZ, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Factors, CarSpeedFactor,
                         ::testing::Values(FactorCase{1.0f, 2.0, 2.0f}, FactorCase{0.5f, 2.0, 1.0f},
                                           FactorCase{2.0f, 1.5, 3.0f}, FactorCase{1.0f, -3.0, 0.0f}));

TEST_F(CarTest, HeadingPointsAlongSinCos) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  // Update divides m_fSteer by pi, so a wanted heading is multiplied by pi first.
  car.m_fSteer = 1.5707963f * 3.1415927f;  // heading pi/2: along +x
  plat::Vec3 p = car.m_vPos;
  car.Update();
  EXPECT_NEAR(car.m_vPos.x - p.x, 1.0f, 1e-4);
  EXPECT_NEAR(car.m_vPos.z - p.z, 0.0f, 1e-4);
}

// Zero updates are treated as one, so a caller asking for none still gets a usable direction.
TEST_F(CarTest, VelocityOfZeroUpdatesIsThatOfOneAndJitterStaysWithinItsBand) {
  CCarMaterial car;
  Place(car, 0, 4.0);
  plat::Vec3 v0 = car.GetVelocity(0), v1 = car.GetVelocity(1), v5 = car.GetVelocity(5);
  EXPECT_FLOAT_EQ(v0.z, v1.z);
  EXPECT_FLOAT_EQ(v5.z, 5 * v1.z);

  // At speed 4 the band runs from 3.9 to 4.1. The spread has to exceed half of that width, so a
  // jitter stuck at one value fails.
  car.m_Param.fJitter = 0.5f;  // at most +-2.5 %
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 2000; ++i) {
    float z = car.GetVelocity(1).z;
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  EXPECT_GE(lo, 4.0f * 0.975f - 1e-4f);
  EXPECT_LE(hi, 4.0f * 1.025f + 1e-4f);
  EXPECT_GT(hi - lo, 0.1f) << "the jitter varies";
}

TEST_F(CarTest, MoveForwardAndAheadPoint) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  plat::Vec3 p = car.m_vPos;
  // At speed 1 the ahead point lies 100 units along the heading.
  EXPECT_NEAR(car.GetAheadPos().z - p.z, 100.0f, 1e-3);
  EXPECT_FLOAT_EQ(car.m_vPos.z, p.z) << "the ahead point does not move the car";
  car.MoveForward(4);
  EXPECT_NEAR(car.m_vPos.z - p.z, 4.0f, 1e-4);
  // A probe still records its starting point as the previous position, although it adds nothing to
  // the history.
  EXPECT_FLOAT_EQ(car.m_vPrevPos.z, p.z);
  EXPECT_TRUE(car.m_arHistZ.empty()) << "a probe leaves no history";
}

// The count falls by one per update and picks the multiplier. At 10 the step doubles once; from 9
// down it is plain, but the count still runs on to 0.
TEST_F(CarTest, BoostMultipliesTheStep) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_nBoost = 10;
  std::vector<float> steps;
  for (int i = 0; i < 11; ++i) {
    float z = car.m_vPos.z;
    car.Update();
    steps.push_back(car.m_vPos.z - z);
  }
  EXPECT_NEAR(steps[0], 2.0f, 1e-3);
  for (int i = 1; i < 11; ++i) EXPECT_NEAR(steps[i], 1.0f, 1e-3) << "update " << i;
  EXPECT_EQ(car.m_nBoost, 0);

  // The turbo's 40: 5 once, then 4 down to 30, 3 down to 20, 2 down to 10, then 1.
  car.m_nBoost = 40;
  // Update i runs with a count of 40 - i, so index 10 is the count of 30, the last at 4, and index
  // 11 is 29, the first at 3.
  std::vector<int> mult;
  for (int i = 0; i < 42; ++i) {
    float z = car.m_vPos.z;
    car.Update();
    // Positions near 5000 carry float error, so a step of 4 may measure just under it. Rounding
    // keeps the 4 where a plain cast would give 3.
    mult.push_back(static_cast<int>(std::lround(car.m_vPos.z - z)));
  }
  EXPECT_EQ(mult[0], 5);
  EXPECT_EQ(mult[1], 4);
  EXPECT_EQ(mult[10], 4);
  EXPECT_EQ(mult[11], 3);
  EXPECT_EQ(mult[20], 3);
  EXPECT_EQ(mult[21], 2);
  EXPECT_EQ(mult[30], 2);
  EXPECT_EQ(mult[31], 1);
  EXPECT_EQ(mult[41], 1);
}

TEST_F(CarTest, JumpRisesToTenAndEndsOnTheGround) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_nJump = 30;
  float top = 0;
  int hops = 0;
  float prev = 0;
  // Starting as if falling makes the first rise count as a hop. A hop is a rise that follows a
  // fall, with level updates in between ignored.
  int lastDir = -1;  // level stretches keep the direction before them
  for (int i = 0; i < 30; ++i) {
    car.Update();
    top = std::max(top, car.m_vPos.y);
    int dir = car.m_vPos.y > prev ? 1 : car.m_vPos.y < prev ? -1 : 0;
    if (dir > 0 && lastDir < 0) ++hops;
    if (dir != 0) lastDir = dir;
    prev = car.m_vPos.y;
  }
  EXPECT_FLOAT_EQ(top, 10.0f);
  EXPECT_EQ(hops, 2) << "the big hop and a small second one";
  EXPECT_FLOAT_EQ(car.m_vPos.y, 0.0f);
  EXPECT_EQ(car.m_nJump, 0);

  // A longer jump than the table holds starts at its first height instead of reading before it.
  car.m_nJump = 60;
  car.Update();
  EXPECT_FLOAT_EQ(car.m_vPos.y, 2.0f);
}

TEST_F(CarTest, FrozenOrWaitingCarStandsStill) {
  // The first pass freezes the car and the second makes it wait. Both must stop the move and also
  // the history, which would otherwise fill with copies of one position.
  for (int which = 0; which < 2; ++which) {
    CCarMaterial car;
    Place(car, 0, 3.0);
    (which ? car.m_bWaiting : car.m_bFrozen) = 1;
    plat::Vec3 p = car.m_vPos;
    car.Update();
    EXPECT_FLOAT_EQ(car.m_vPos.z, p.z);
    EXPECT_TRUE(car.m_arHistX.empty());
  }
}

// History is written after the move, so the first entry is 5011 and not 5010. The x of 5000.9 is
// stored as 5000, where rounding would give 5001.
TEST_F(CarTest, HistoryHoldsTruncatedPositions) {
  CCarMaterial car;
  Place(car, 0, 0.75);
  car.m_vPos = plat::Vec3(5000.9f, 0, 5010.5f);
  car.Update();
  car.Update();
  ASSERT_EQ(car.m_arHistZ.size(), 2u);
  EXPECT_EQ(car.m_arHistX[0], 5000u);
  EXPECT_EQ(car.m_arHistZ[0], 5011u);  // 5011.25
  EXPECT_EQ(car.m_arHistZ[1], 5012u);  // 5012.0
}

// Before the start the throttle call returns with the speed untouched, while the wheel already
// turns.
TEST_F(CarTest, ThrottleIsIgnoredBeforeTheStartButSteeringIsNot) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_nDriveState = kDriveNotStarted;
  car.Accelerate(0.2f);
  EXPECT_DOUBLE_EQ(car.m_dSpeed, 1.0);
  car.Steer(+1);
  EXPECT_NE(car.m_fSteer, 0.0f);

  // Only the drive state says spin here; m_nSpin is 0. The throttle is blocked by that count and
  // not by the state.
  car.m_nDriveState = kDriveSpin;  // every started state accelerates
  car.Accelerate(0.2f);
  EXPECT_NEAR(car.m_dSpeed, 1.2, 1e-6);
  const double v = car.m_dSpeed;
  // No throttle is not a brake: the speed is kept exactly.
  car.Accelerate(0);
  EXPECT_DOUBLE_EQ(car.m_dSpeed, v);
  car.Accelerate(100);
  EXPECT_DOUBLE_EQ(car.m_dSpeed, 10.0) << "cut to the top speed";
}

// A negative own value means that the limit also holds the car itself. The two differ where the
// limit includes a figure meant for the rivals.
struct LimitCase {
  int studless, power, body;
  int surface;
  int damage;
  double loss;
  int place, gapAhead;
  double limit;
  double own = -1;  // what holds the car itself, where it is not the limit
};

class CarSpeedLimit : public CarTest, public ::testing::WithParamInterface<LimitCase> {};

// The limit is worked out inside Accelerate, so it is read only after that call. The first call
// starts well below every limit in the table and the second well above, which shows the free and
// the capped case.
TEST_P(CarSpeedLimit, FollowsUpgradesSurfaceDamageAndPlace) {
  const LimitCase c = GetParam();
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_bStudless = c.studless;
  car.m_bPowerSteering = c.power;
  car.m_bPowerBody = c.body;
  car.m_nSurface = c.surface;
  car.m_nDamage = c.damage;
  car.m_dSpeedLoss = c.loss;
  car.m_nPlace = c.place;
  car.m_nGapAhead = c.gapAhead;
  car.Accelerate(0.1f);
  EXPECT_NEAR(car.m_dSpeedLimit, c.limit, 1e-5);
  EXPECT_NEAR(car.m_dSpeed, 1.1, 1e-6) << "below the limit the throttle acts in full";
  // From 50 the car falls to the smaller of the top speed and its own cap: a limit of 18 still
  // leaves it at 10, a limit of 9 brings it to 9.
  car.m_dSpeed = 50.0;
  car.Accelerate(0.1f);
  EXPECT_NEAR(car.m_dSpeed, std::min(10.0, c.own < 0 ? c.limit : c.own), 1e-5)
      << "held to the limit, never above the top speed";
}

// On surface 2 a damage of 5 halves 10 to 5, and the doubling brings the limit back to 10 while
// the car itself is held to 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarSpeedLimit,
    ::testing::Values(LimitCase{0, 0, 0, 0, 0, 0, 0, 0, 10.0},  // top speed 10
                      LimitCase{1, 0, 0, 0, 0, 0, 0, 0, 10.0},  // one upgrade changes nothing
                      LimitCase{1, 1, 0, 0, 0, 0, 0, 0, 9.0},   // two: x 0.9
                      LimitCase{1, 1, 1, 0, 0, 0, 0, 0, 18.0},  // three: x 0.9 x 2
                      LimitCase{0, 0, 0, 2, 0, 0, 0, 0, 20.0}, LimitCase{0, 0, 0, 1, 0, 0, 0, 0, 8.0},
                      LimitCase{0, 0, 0, 0, 3, 0, 0, 0, 7.0},    // 10 % per damage level
                      // Wrecked on ice: the doubled figure is the rivals' reference only.
                      LimitCase{0, 0, 0, 2, 5, 0, 0, 0, 10.0, 5.0},
                      LimitCase{0, 0, 0, 0, 0, 0.5, 0, 0, 9.5},  // speed box
                      LimitCase{0, 0, 0, 0, 5, 3.0, 0, 0, 4.0},  // never below 4
                      LimitCase{0, 0, 0, 0, 0, 0, 3, 0, 11.5},   // + place x 0.5
                      LimitCase{0, 0, 0, 0, 0, 0, 0, 19, 11.0}));  // + whole tenths of the gap

TEST_F(CarTest, HeldSteeringAtSpeedSkidsAndThenSpins) {
  CCarMaterial car;
  Place(car, 0, 9.0);  // over 70 % of the top speed
  car.m_Param.fSkidLoss = 0.3f;
  // Some history, so that the spin can rewind.
  for (int i = 0; i < 5; ++i) car.Update();
  car.m_nDriveState = kDriveRunning;
  double speed = car.m_dSpeed;
  // Seventy steps are the most that surface 0 allows without power steering. The first ten are
  // free, and from the eleventh on each costs a third of fSkidLoss, 0.3 / 3 = 0.1.
  for (int i = 1; i <= 70; ++i) {
    // Unrestored, the losses would bring 9.0 down to the 70 % mark of 7.0 in twenty steps, and the
    // count would not survive below it.
    car.m_dSpeed = 9.0;  // hold the speed up, as the throttle would
    speed = car.m_dSpeed;
    EXPECT_EQ(car.Steer(+1), 0);
    EXPECT_EQ(car.m_nSteerCount, i);
    if (i <= 10) {
      EXPECT_DOUBLE_EQ(car.m_dSpeed, speed) << i;
    } else {
      EXPECT_NEAR(car.m_dSpeed, speed - 0.1, 1e-6) << "a third without power steering, " << i;
    }
    if (i == 11 || i == 21) {
      EXPECT_EQ(car.m_nSkidSound, 1);
    }
  }
  EXPECT_EQ(car.m_nSpin, 0);
  // Step 71 starts the spin: it asks for the second skid sound, clears the steer count so that the
  // next skid starts afresh, and sets 20 updates of spinning.
  car.Steer(+1);
  EXPECT_EQ(car.m_nSkidSound, 2);
  EXPECT_EQ(car.m_nSteerCount, 0);
  EXPECT_EQ(car.m_nSpin, 20);
  EXPECT_EQ(car.Steer(+1), 0);
  float s = car.m_fSteer;
  car.Steer(+1);
  EXPECT_FLOAT_EQ(car.m_fSteer, s) << "a spinning car does not steer";
  car.Accelerate(0.2f);
  double v = car.m_dSpeed;
  car.Accelerate(0.2f);
  EXPECT_DOUBLE_EQ(car.m_dSpeed, v) << "nor accelerate";
}

// Ten steps are free and the eleventh takes 2.5 / 3, leaving about 0.17. The next loss would end
// below zero, so it is skipped whole and the remainder is kept, not cut to 0.
TEST_F(CarTest, SkidLossNeverMakesTheSpeedNegative) {
  CCarMaterial car;
  Place(car, 0, 0.0);
  car.m_nSurface = 1;  // on ice the count runs at any speed; loss 0.5 x 5 / 3
  car.m_dSpeed = 1.0;
  for (int i = 0; i < 11; ++i) car.Steer(+1);
  EXPECT_NEAR(car.m_dSpeed, 1.0 - 2.5 / 3, 1e-6);
  car.Steer(+1);
  EXPECT_NEAR(car.m_dSpeed, 1.0 - 2.5 / 3, 1e-6) << "a loss past zero is not taken";
}

struct SpinCase {
  int surface;
  int power, studless;
  int spinsAfter;  // held steps until the spin, 0 never (within 120)
};

class CarOverSteer : public CarTest, public ::testing::WithParamInterface<SpinCase> {};

// The speed is put back to 9.0 before each step so that skid losses cannot end the count early.
// spunAt stays 0 if no spin comes within 120 steps, which is well past the longest count of 81.
TEST_P(CarOverSteer, SpinsAfterItsSurfacesCount) {
  const SpinCase c = GetParam();
  CCarMaterial car;
  Place(car, 0, 9.0);
  for (int i = 0; i < 5; ++i) car.Update();
  car.m_nSurface = c.surface;
  car.m_bPowerSteering = c.power;
  car.m_bStudless = c.studless;
  int spunAt = 0;
  for (int i = 1; i <= 120 && !spunAt; ++i) {
    car.m_dSpeed = 9.0;
    car.Steer(+1);
    if (car.m_nSpin > 0) spunAt = i;
  }
  EXPECT_EQ(spunAt, c.spinsAfter);
}

// Power steering prevents the spin on surfaces 0 and 1 but not on 2, where studless does. Surface
// 3 never spins the car even without upgrades.
INSTANTIATE_TEST_SUITE_P(Rules, CarOverSteer,
                         ::testing::Values(SpinCase{0, 0, 0, 71}, SpinCase{0, 1, 0, 0}, SpinCase{1, 0, 0, 61},
                                           SpinCase{1, 1, 0, 0}, SpinCase{2, 0, 0, 81}, SpinCase{2, 0, 1, 0},
                                           SpinCase{2, 1, 0, 81}, SpinCase{3, 0, 0, 0}));

// At 2.0 of a top speed of 10, a hundred held steps count for nothing, though 71 would spin a fast
// car on this surface.
TEST_F(CarTest, SlowStraightDrivingKeepsNoSteerCount) {
  CCarMaterial car;
  Place(car, 0, 2.0);  // under 70 %
  for (int i = 0; i < 100; ++i) car.Steer(+1);
  EXPECT_EQ(car.m_nSteerCount, 0);
  EXPECT_EQ(car.m_nSpin, 0);
}

// An update is steady when the wheel has not moved since the one before. The fifth steady update
// in a row clears the steer count, so short pauses between key steps do not save the driver from a
// skid.
TEST_F(CarTest, SteadyWheelEndsTheSteerCountAndCountsFastUpdates) {
  CCarMaterial car;
  Place(car, 0, 8.0);
  for (int i = 0; i < 5; ++i) car.Steer(+1);
  ASSERT_EQ(car.m_nSteerCount, 5);
  car.Update();  // the wheel moved since the last update
  EXPECT_EQ(car.m_nSteadyCount, 0);
  for (int i = 0; i < 4; ++i) car.Update();
  EXPECT_EQ(car.m_nSteerCount, 5) << "four steady updates keep it";
  car.Update();
  EXPECT_EQ(car.m_nSteerCount, 0);
  // Six updates ran at speed 8, but the one after the wheel moved is not counted as fast.
  EXPECT_EQ(car.m_nFastCount, 5);
  // 6.0 is under 70 % of the top speed, and a single such update drops the whole fast count.
  car.m_dSpeed = 6.0;
  car.Update();
  EXPECT_EQ(car.m_nFastCount, 0);
}

// Each spinning update halves the speed, 8 to 4 to 2 to 1, and adds 1.0 to the model angle. Only
// the drawn angle turns, and the last update sets it back to 0.
TEST_F(CarTest, SpinHalvesTheSpeedAndTurnsTheModel) {
  CCarMaterial car;
  Place(car, 0, 8.0);
  car.m_nSpin = 3;
  car.Update();
  EXPECT_DOUBLE_EQ(car.m_dSpeed, 4.0);
  EXPECT_FLOAT_EQ(car.m_fModelAngle, 1.0f);
  car.Update();
  EXPECT_FLOAT_EQ(car.m_fModelAngle, 2.0f);
  car.Update();
  EXPECT_FLOAT_EQ(car.m_fModelAngle, 0.0f) << "straight again when the spin ends";
  EXPECT_DOUBLE_EQ(car.m_dSpeed, 1.0);
}

// With a gap above 5 the place multiplies the step: place 2 turns 1.0 into 2.0. A gap of exactly 5
// already gives the plain step.
TEST_F(CarTest, NetCarFarBehindCatchesUpByItsPlace) {
  CCarMaterial car;
  Place(car, 0, 1.0);
  car.m_bNetRace = 1;
  car.m_nPlace = 2;
  car.m_nGapAhead = 6;
  float z = car.m_vPos.z;
  car.Update();
  EXPECT_NEAR(car.m_vPos.z - z, 2.0f, 1e-4);
  car.m_nGapAhead = 5;
  z = car.m_vPos.z;
  car.Update();
  EXPECT_NEAR(car.m_vPos.z - z, 1.0f, 1e-4);
}

TEST_F(CarTest, ConstructionValues) {
  CCarMaterial car;
  EXPECT_FLOAT_EQ(car.m_vPos.y, 0.0f);
  EXPECT_FLOAT_EQ(car.m_fSteerRate, 0.03f);
  EXPECT_DOUBLE_EQ(car.m_dSpeed, 0.01);
  EXPECT_EQ(car.m_nLapTarget, 1);
  EXPECT_EQ(car.m_Param.nDamageDiv, 5);
  EXPECT_EQ(car.m_Param.nLookAhead, 5);
  // -1 stands for no piece yet, so code that indexes the piece list has to check for it first.
  EXPECT_EQ(car.m_nPiece, -1);
  EXPECT_EQ(car.m_bSoundOff, 1);
  EXPECT_EQ(car.m_nProgressDiff[0], -999999);
  EXPECT_EQ(car.m_nProgressDiff[99], -999999);
  EXPECT_EQ(car.m_nAmmo[99], 0);
}

}  // namespace
