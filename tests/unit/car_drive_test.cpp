// The computer driver: who it drives, lane steering, dodging, the personalities' rules and the
// choice of a weapon.
#include <cmath>

#include "car_fixture.h"
#include "platform/graphics.h"

using namespace cartest;

namespace {

// A player and one rival on a straight road of 100 pieces.
class CarDrive : public CarTest {
 protected:
  // The road has to exist before GivePieces hands it to both cars. The player is the first entry
  // and the rival the second, which player() and rival() rely on.
  void SetUp() override {
    CarTest::SetUp();
    road_ = StraightRoad(100);
    cars_.push_back(std::make_unique<CCarMaterial>());
    cars_.push_back(std::make_unique<CCarMaterial>());
    for (auto& c : cars_) GivePieces(*c, road_);
    player().m_nDriver = kDriverPlayer;
    rival().m_nDriver = kDriverCpu;
    rival().m_nCarNo = 1;
  }
  // The list holds the cars through pointers, so these references stay good when AddObstacle
  // appends a third car and the list grows.
  CCarMaterial& player() { return *cars_[0]; }
  CCarMaterial& rival() { return *cars_[1]; }

  // The rival at piece 40 without throttle (its speed stays as set), the player d pieces
  // ahead of it; the speed limit is then 10.
  void Arrange(int personality, int d, int playerPhase, int ownPhase, double speed) {
    // A negative d puts the player behind, and 40 + d has to stay within the 100 pieces. Arrange
    // itself writes no steering, move state, guard or damage divisor, so a test that arranges
    // twice sets those by hand where they count.
    Place(rival(), 40, speed);
    rival().m_Param.fAccel = 0;
    rival().m_Param.nLookAhead = 2;
    rival().m_Param.nPersonality = personality;
    rival().m_nLapPhase = ownPhase;
    // The player's 4.0 shows up in some results: personality 5, three pieces behind, ends at 4.8,
    // which is 1.2 times it.
    Place(player(), 40 + d, 4.0);
    player().m_nLapPhase = playerPhase;
  }
  // One frame of the rival. The result is the weapon chosen, kCpuNoWeapon, or kCpuNotDriven when
  // the car is not the computer's to drive.
  int Drive() { return rival().DriveCpu(road_, cars_); }

  std::vector<std::unique_ptr<RoadPiece>> road_;
  CarList cars_;
};

TEST_F(CarDrive, OnlyFreeComputerCarsAreDriven) {
  // A driven rival with the player this far ahead would go from 5.0 to 6.5, so an unchanged speed
  // shows that the frame did nothing.
  Arrange(0, 30, 0, 0, 5.0);
  for (int which = 0; which < 3; ++which) {
    CCarMaterial& car = rival();
    // All three fields are written on each pass, so just one reason not to drive holds at a time:
    // frozen, then waiting, then a peer's car.
    car.m_bFrozen = which == 0;
    car.m_bWaiting = which == 1;
    car.m_nDriver = which == 2 ? kDriverPeer : kDriverCpu;
    plat::Vec3 p = car.m_vPos;
    EXPECT_EQ(Drive(), kCpuNotDriven) << which;
    EXPECT_DOUBLE_EQ(car.m_dSpeed, 5.0) << which;
    EXPECT_FLOAT_EQ(car.m_vPos.z, p.z) << which;
  }
  EXPECT_EQ(player().DriveCpu(road_, cars_), kCpuNotDriven) << "the player's car is the player's";
}

TEST_F(CarDrive, ThrottleStaysBetweenATenthAndAFifth) {
  Arrange(0, 0, 0, 0, 1.0);
  // Arrange leaves the throttle at 0, so it is switched on again here. Putting the speed back to
  // 1.0 after each frame keeps the 200 gains comparable and well below the limit of 10.
  rival().m_Param.fAccel = 1;
  for (int i = 0; i < 200; ++i) {
    double before = rival().m_dSpeed;
    Drive();
    EXPECT_GE(rival().m_dSpeed - before, 0.1 - 1e-6);
    EXPECT_LE(rival().m_dSpeed - before, 0.2 + 1e-6);
    rival().m_dSpeed = 1.0;
  }
}

TEST_F(CarDrive, SteersTowardsTheLaneCentre) {
  Arrange(0, 0, 0, 0, 2.0);
  // The previous position is set along with the current one, so the shift to the side does not
  // look like a movement of the car.
  rival().m_vPos = rival().m_vPrevPos = plat::Vec3(kCx + 9, 0, PieceMidZ(40));  // on lane 1
  Drive();
  EXPECT_LT(rival().m_fSteer, 0.0f) << "lane 1 steers by -1";
  // One frame turns the wheel by -1 x 0.6 x 0.03 = -0.018.
  EXPECT_FLOAT_EQ(rival().m_fSteer, -1 * 0.6f * 0.03f);
}

// Held off its lane, so that it steers every frame, on each surface kind: the first turn is
// the road's on ice too, and on the slippery kinds the rival lets go before the skid.
TEST_F(CarDrive, SteersOnIceAsOnTheRoadAndLetsGoBeforeASkid) {
  struct Case {
    int surface;
    bool skids;
  };
  for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    SCOPED_TRACE(c.surface);
    Arrange(0, 0, 0, 0, 7.5);  // over 70 % of the top speed, under the slippery kind's limit
    rival().m_nSurface = c.surface;
    const plat::Vec3 lane1(kCx + 9, 0, PieceMidZ(40));
    bool skidded = false;
    for (int i = 0; i < 40; ++i) {
      // Putting the car back each frame keeps it off its lane, so the wheel goes on being turned
      // instead of settling.
      rival().m_vPos = rival().m_vPrevPos = lane1;
      // The change is compared, not the wheel's value, because the pass for the surface before may
      // have left the wheel turned.
      const float before = rival().m_fSteer;
      Drive();
      if (i == 0) {
        EXPECT_FLOAT_EQ(rival().m_fSteer - before, -1 * 0.6f * 0.03f);
      }
      // The throttle is off and the player is level with the rival, so a speed under 7.5 is read
      // as a skid. One such frame in the 40 is enough.
      skidded = skidded || rival().m_dSpeed < 7.5;
    }
    EXPECT_EQ(skidded, c.skids);
    EXPECT_EQ(rival().m_nSpin, 0);
  }
}

// A rival knocked down to a crawl on ice with its wheel held: a skid there costs speed at any
// speed, and with this loss it took more a frame than the throttle gave and never got going.
TEST_F(CarDrive, AKnockedRivalGetsGoingAgainOnIce) {
  Arrange(0, 0, 0, 0, 2.0);
  rival().m_Param.fAccel = 1.0f;
  rival().m_Param.fSkidLoss = 2.1f;
  rival().m_bPowerSteering = 1;  // the whole loss, not a third
  rival().m_nSurface = 2;
  const plat::Vec3 lane1(kCx + 9, 0, PieceMidZ(40));
  // At a gain of 0.1 a frame, the least the throttle test allows, 80 frames would take 2.0 to
  // 10.0. Ending above 8.0 therefore leaves room for only a small loss.
  for (int i = 0; i < 80; ++i) {
    rival().m_vPos = rival().m_vPrevPos = lane1;
    Drive();
  }
  EXPECT_GT(rival().m_dSpeed, 8.0);
}

// Phases count the quarters of a lap from 0, so 2 is the third quarter and 3 the last. The gap d
// is the player's lead in pieces, negative when the rival is in front.
struct RuleCase {
  const char* name;
  int personality, d, playerPhase, ownPhase;
  double speed;
  double expectSpeed;
  int expectBoost;  // -1: not looked at (a random boost may come)
  int expectMove;   // the special-move state afterwards
};

class CarRules : public CarDrive, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(CarRules, PersonalityRule) {
  const RuleCase& c = GetParam();
  Arrange(c.personality, c.d, c.playerPhase, c.ownPhase, c.speed);
  Drive();
  EXPECT_NEAR(rival().m_dSpeed, c.expectSpeed, 1e-9) << c.name;
  if (c.expectBoost >= 0) {
    EXPECT_EQ(rival().m_nBoost, c.expectBoost) << c.name;
  }
  EXPECT_EQ(rival().m_nMoveState, c.expectMove) << c.name;
}

// Several cases stand in pairs on either side of a limit. At 21 pieces behind, 5.0 becomes 5.0 x
// 1.3 = 6.5, at 20 it stays; 16 ahead cuts 9.0 to 7.0, 15 ahead does not. For personality 1 in
// front, half of 8.0 would be 4.0, so the floor of 5.0 applies, while a rival already at 4.0 is
// not raised to it. Personality 6 reaches 15.0, above the limit of 10. The cases are named by
// index because test names may not contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarRules,
    ::testing::Values(
        RuleCase{"plain rival far behind", 0, 21, 0, 0, 5.0, 6.5, 0, 0},
        RuleCase{"plain rival twenty behind", 0, 20, 0, 0, 5.0, 5.0, 0, 0},
        RuleCase{"plain rival far ahead", 0, -16, 0, 0, 9.0, 7.0, 0, 0},
        RuleCase{"plain rival ahead but slow", 0, -16, 0, 0, 6.0, 6.0, 0, 0},
        RuleCase{"plain rival fifteen ahead", 0, -15, 0, 0, 9.0, 9.0, 0, 0},
        RuleCase{"1 far behind in the third quarter", 1, 11, 2, 0, 4.0, 4.0, 10, 1},
        // Halving waits for the player, down to half the speed limit (10 here) and no further.
        RuleCase{"1 ahead in the third quarter", 1, -3, 2, 0, 8.0, 5.0, 0, 0},
        RuleCase{"1 ahead and already slow", 1, -3, 2, 0, 4.0, 4.0, 0, 0},
        RuleCase{"1 outside the third quarter", 1, 3, 1, 0, 4.0, 4.0, 0, 0},
        RuleCase{"2 behind late in the lap", 2, 6, 2, 0, 8.0, 5.0, -1, 1},
        RuleCase{"2 level late in the lap", 2, 0, 3, 0, 4.0, 4.0, 0, 0},
        RuleCase{"2 behind early in the lap", 2, 3, 0, 0, 4.0, 4.0, 10, 0},
        RuleCase{"2 far ahead is not cut", 2, -16, 0, 0, 9.0, 9.0, 0, 0},
        RuleCase{"3 behind", 3, 3, 0, 0, 4.0, 4.0, 0, 0},
        RuleCase{"3 far behind", 3, 6, 0, 0, 2.0, 6.0, -1, 0},
        RuleCase{"3 in the last quarter", 3, 6, 3, 0, 2.0, 2.0, -1, 0},
        RuleCase{"4 behind", 4, 4, 0, 0, 3.0, 6.0, 0, 0},
        RuleCase{"4 ahead", 4, -6, 0, 0, 3.0, 4.5, 0, 0},
        RuleCase{"5 behind takes the player's speed", 5, 3, 0, 0, 2.0, 4.8, 0, 0},
        RuleCase{"5 close", 5, 2, 0, 0, 2.0, 2.0, 0, 0},
        RuleCase{"6 before the last quarter", 6, 1, 2, 0, 2.0, 15.0, 0, 0},
        RuleCase{"6 in the last quarter", 6, 1, 3, 0, 2.0, 2.0, 0, 0},
        RuleCase{"7 early in its lap", 7, 1, 0, 1, 2.0, 2.0, 10, 0},
        RuleCase{"7 late in its lap", 7, 1, 0, 2, 2.0, 7.0, 0, 0}),
    [](const ::testing::TestParamInfo<RuleCase>& i) { return "Case" + std::to_string(i.index); });

TEST_F(CarDrive, RuleSideEffectsOnTheRecord) {
  Arrange(3, 3, 0, 0, 4.0);
  Drive();
  EXPECT_EQ(rival().m_Param.nGuard, 100);
  EXPECT_EQ(rival().m_Param.nDamageDiv, 100);

  Arrange(3, 1, 0, 0, 4.0);
  // Both values are changed so that the second frame shows which of them it writes. At a gap of 1
  // the guard goes back to 100 and the divisor keeps its 5; at a gap of 3 the divisor became 100
  // too.
  rival().m_Param.nDamageDiv = 5;
  rival().m_Param.nGuard = 0;
  Drive();
  EXPECT_EQ(rival().m_Param.nGuard, 100) << "every frame";
  EXPECT_EQ(rival().m_Param.nDamageDiv, 5);

  Arrange(5, 0, 3, 0, 4.0);
  Drive();
  EXPECT_EQ(rival().m_Param.nRamMode, 100);

  // Here the rival's own phase is the one in the last quarter; the player is still in the first.
  Arrange(7, 0, 0, 3, 4.0);
  rival().m_Param.nDamageDiv = 5;
  Drive();
  EXPECT_EQ(rival().m_Param.nDamageDiv, 100);
}

// The test writes state 2 in place of the race, and the driver then moves on to 3. The wait must
// be longer than 10000 ms: at exactly 10000 the state is still 2, one millisecond later it is 3
// and the tick starts afresh.
TEST_F(CarDrive, SecondMoveComesTenSecondsAfterTheAnnouncement) {
  Arrange(1, 5, 2, 0, 4.0);
  rival().m_nMoveState = 2;  // the race said the first move
  rival().m_dwMoveTick = plat::GetTickCount();
  Advance(10000);
  Drive();
  EXPECT_EQ(rival().m_nMoveState, 2) << "not yet";
  Advance(1);
  Drive();
  EXPECT_EQ(rival().m_nMoveState, 3);
  EXPECT_EQ(rival().m_dwMoveTick, plat::GetTickCount());

  // The first half left state 3 behind, so state and tick are set again. With d at -1 the player
  // is one piece behind the rival.
  Arrange(2, -1, 2, 0, 4.0);
  rival().m_nMoveState = 2;
  rival().m_dwMoveTick = plat::GetTickCount();
  Advance(10001);
  Drive();
  EXPECT_EQ(rival().m_nMoveState, 3) << "personality 2: once the player is behind";
}

TEST_F(CarDrive, LapsAreNotCountedInTheDistanceToThePlayer) {
  Arrange(0, 0, 0, 0, 5.0);
  // Were laps counted, the player would be 100 pieces ahead and the rule for more than 20 would
  // lift 5.0 to 6.5.
  player().m_nLap = 1;  // a whole lap ahead, at the same piece
  Drive();
  EXPECT_DOUBLE_EQ(rival().m_dSpeed, 5.0);
}

TEST_F(CarDrive, WithoutAPlayerOnlyThrottleAndSteering) {
  Arrange(0, 30, 0, 0, 5.0);
  // With the first car handed to a peer no player is left, so its lead of 30 pieces must not raise
  // the speed to 6.5.
  player().m_nDriver = kDriverPeer;
  Drive();
  EXPECT_DOUBLE_EQ(rival().m_dSpeed, 5.0);
}

// A flat 4 x 3 board standing across the road at the other car's position.
std::unique_ptr<plat::gfx::Mesh> Board() {
  std::vector<plat::gfx::MeshVertex> v(4);
  v[0].pos = {-2, -1, 0};
  v[1].pos = {2, -1, 0};
  v[2].pos = {2, 2, 0};
  v[3].pos = {-2, 2, 0};
  // The six indices make two triangles that share the edge from corner 0 to corner 2.
  return std::make_unique<plat::gfx::Mesh>(v, std::vector<uint32_t>{0, 1, 2, 0, 2, 3}, std::vector<uint32_t>{0},
                                           std::vector<uint32_t>{6}, false);
}

class CarDodge : public CarDrive {
 protected:
  // A second rival in the way, 6 units ahead of the first, off the centre line.
  void AddObstacle() {
    // Call this after Arrange, since the board's place is taken from where the rival stands at
    // that moment. The new car goes to the end of the list, so the first two keep their places.
    cars_.push_back(std::make_unique<CCarMaterial>());
    CCarMaterial& o = *cars_.back();
    GivePieces(o, road_);
    Place(o, 40, 0.0);
    o.m_nDriver = kDriverCpu;
    o.m_vPos.z = rival().m_vPos.z + 6;
    o.m_fSideOffset = 5;
    o.m_pMesh = Board();
  }
};

// The rival looks 5 x 2 = 10 units ahead and the board is at 6. The player's lead of 25 pieces
// would otherwise raise the speed to 6.5, so the 5.0 shows that a turn made to dodge keeps the
// rules from running in that frame.
TEST_F(CarDodge, ACarInTheWayIsSteeredRoundAndTheRulesWait) {
  Arrange(0, 25, 0, 0, 5.0);  // 5 x 2 updates ahead reaches the board
  AddObstacle();
  const float z = rival().m_vPos.z;
  Drive();
  EXPECT_NE(rival().m_fSteer, 0.0f) << "it turned";
  EXPECT_GT(rival().m_vPos.z, z) << "the dodge moves the car";
  EXPECT_DOUBLE_EQ(rival().m_dSpeed, 5.0) << "no rubber band in a dodging frame";
}

TEST_F(CarDodge, ACarOutOfReachIsIgnored) {
  Arrange(0, 25, 0, 0, 2.0);  // 2 x 2 updates ahead: short of the board
  AddObstacle();
  Drive();
  EXPECT_FLOAT_EQ(rival().m_fSteer, 0.0f);
  // The look ahead covers 4 of the 6 units, so the rules do run: 2.0 x 1.3 = 2.6.
  EXPECT_DOUBLE_EQ(rival().m_dSpeed, 2.6);
}

TEST_F(CarDodge, PersonalitiesThreeAndFiveNeverDodge) {
  for (int personality : {3, 5}) {
    Arrange(personality, 1, 3, 0, 5.0);
    rival().m_fSteer = 0;
    AddObstacle();
    const float z = rival().m_vPos.z;
    Drive();
    EXPECT_FLOAT_EQ(rival().m_fSteer, 0.0f) << personality;
    EXPECT_FLOAT_EQ(rival().m_vPos.z, z) << personality;
    // The obstacle is taken out again so that the second personality also meets exactly one.
    cars_.pop_back();
  }
}

// A side offset of 0 instead of 5 is the only difference in the obstacle. The car is noticed, as
// the count falls from 7 to 0, but there is no turn, and 5.0 x 1.3 = 6.5 follows.
TEST_F(CarDodge, ACarStraightAheadOnItsLineOnlyBreaksTheSteerCount) {
  Arrange(0, 25, 0, 0, 5.0);
  AddObstacle();
  cars_.back()->m_fSideOffset = 0;
  rival().m_nSteerCount = 7;
  Drive();
  EXPECT_FLOAT_EQ(rival().m_fSteer, 0.0f);
  EXPECT_EQ(rival().m_nSteerCount, 0);
  EXPECT_DOUBLE_EQ(rival().m_dSpeed, 6.5) << "no turn: the rules follow";
}

struct WeaponCase {
  const char* name;
  int piece, place, gapAhead, gapBehind;
  int missiles, oil;
  bool aheadIsPlayer, behindIsPlayer;
  int missileAny, oilAny;
  int expected;
};

class CarWeapons : public CarDrive, public ::testing::WithParamInterface<WeaponCase> {};

TEST_P(CarWeapons, ChoiceByGapWindowAndTarget) {
  const WeaponCase& c = GetParam();
  CCarMaterial& car = rival();
  CCarMaterial other;
  other.m_nDriver = kDriverCpu;
  car.m_nPiece = c.piece;
  car.m_nPlace = c.place;
  car.m_nGapAhead = c.gapAhead;
  car.m_nGapBehind = c.gapBehind;
  // Missiles are held in slot 5 and oil in slot 7, the numbers of the item boxes that give them.
  car.m_nAmmo[5] = c.missiles;
  car.m_nAmmo[7] = c.oil;
  car.m_pAhead = c.aheadIsPlayer ? &player() : &other;
  car.m_pBehind = c.behindIsPlayer ? &player() : &other;
  // The missile window is the end of the lap: of 100 pieces, 95 lies inside and 90 does not. The
  // oil window of 1000 is longer than the lap, so oil may go from piece 3 as well.
  car.m_Param.nMissileWindow = 10;
  car.m_Param.nMissileGap = 10;
  car.m_Param.nMissileAny = c.missileAny;
  car.m_Param.nOilWindow = 1000;
  car.m_Param.nOilGap = 2;
  car.m_Param.nOilAny = c.oilAny;
  EXPECT_EQ(car.ChooseCpuWeapon(road_), c.expected) << c.name;
  // The time of the last shot may change only when a weapon is chosen; a refusal that wrote it
  // would start the five-second wait for nothing.
  EXPECT_EQ(car.m_dwLastShot != 0, c.expected != kCpuNoWeapon) << c.name;
}

// Most missile cases change one thing in the first. The gap must be exactly 10, as 9 and 11 both
// fail, and the car must not lead. Oil may be dropped from first place, and it comes first when
// both weapons would do.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarWeapons,
    ::testing::Values(WeaponCase{"missile at gap 10", 95, 2, 10, 0, 1, 0, true, false, 0, 0, kCpuMissile},
                      WeaponCase{"gap 9", 95, 2, 9, 0, 1, 0, true, false, 0, 0, kCpuNoWeapon},
                      WeaponCase{"gap 11", 95, 2, 11, 0, 1, 0, true, false, 0, 0, kCpuNoWeapon},
                      WeaponCase{"leading", 95, 1, 10, 0, 1, 0, true, false, 0, 0, kCpuNoWeapon},
                      WeaponCase{"no missile", 95, 2, 10, 0, 0, 0, true, false, 0, 0, kCpuNoWeapon},
                      WeaponCase{"outside the window", 90, 2, 10, 0, 1, 0, true, false, 0, 0, kCpuNoWeapon},
                      WeaponCase{"ahead is a rival", 95, 2, 10, 0, 1, 0, false, false, 0, 0, kCpuNoWeapon},
                      WeaponCase{"ahead is anyone", 95, 2, 10, 0, 1, 0, false, false, 1, 0, kCpuMissile},
                      WeaponCase{"oil anywhere on the lap", 3, 1, 0, 2, 0, 1, false, true, 0, 0, kCpuOil},
                      WeaponCase{"oil wins", 95, 2, 10, 2, 1, 1, true, true, 0, 0, kCpuOil},
                      WeaponCase{"oil at gap 3", 3, 1, 0, 3, 0, 1, false, true, 0, 0, kCpuNoWeapon},
                      WeaponCase{"behind is a rival", 3, 1, 0, 2, 0, 1, false, false, 0, 0, kCpuNoWeapon},
                      WeaponCase{"behind is anyone", 3, 1, 0, 2, 0, 1, false, false, 0, 1, kCpuOil}),
    [](const ::testing::TestParamInfo<WeaponCase>& i) { return "Case" + std::to_string(i.index); });

TEST_F(CarDrive, AtMostOneWeaponInFiveSeconds) {
  Arrange(0, 0, 0, 0, 1.0);
  CCarMaterial& car = rival();
  car.m_nPiece = 95;
  car.m_nPlace = 2;
  car.m_nGapAhead = 10;
  // Five missiles are more than the three shots below, so a refusal is due to the wait and not to
  // an empty slot.
  car.m_nAmmo[5] = 5;
  car.m_pAhead = &player();
  car.m_Param.nMissileWindow = 10;
  car.m_Param.nMissileGap = 10;
  car.m_Param.nMissileAny = 0;
  EXPECT_EQ(car.ChooseCpuWeapon(road_), kCpuMissile);
  // Exactly 5000 ms after the shot is still too soon; 5001 is enough.
  Advance(5000);
  EXPECT_EQ(car.ChooseCpuWeapon(road_), kCpuNoWeapon);
  Advance(1);
  EXPECT_EQ(car.ChooseCpuWeapon(road_), kCpuMissile);
  // DriveCpu hands the choice on.
  Advance(6000);
  car.m_nPiece = 95;
  EXPECT_EQ(Drive(), kCpuMissile);
  EXPECT_EQ(Drive(), kCpuNoWeapon);
}

}  // namespace
