// The parameter table of the cars and the set-up of a race's cars.
#include <algorithm>
#include <cmath>

#include "car_fixture.h"

using namespace cartest;

namespace {

// Builds a one-player input: slot 0 has role 1 and slots 1 to 7 have role 2. Races count from 0,
// so race 3 is the fourth race. Fields not set here keep the defaults of CarParamInput.
CarParamInput Single(int course, int cont = 0, int race = 0) {
  CarParamInput in;
  in.nCourse = course;
  in.nContinue = cont;
  in.nRace = race;
  // The set-up tests below show what the roles lead to: 1 gives kDriverPlayer, 2 gives kDriverCpu
  // and 3 gives kDriverPeer.
  in.nCarRole[0] = 1;
  for (int i = 1; i < 8; ++i) in.nCarRole[i] = 2;
  return in;
}

// One row of expectations: top[r] is the top speed of record r, with record 0 being the player's.
// The members are filled by position, so their order has to match the rows below.
struct TopSpeedCase {
  int course, cont;
  float top[8];
};

class CarTable : public ::testing::TestWithParam<TopSpeedCase> {};

TEST_P(CarTable, TopSpeedsByCourseAndContinues) {
  const TopSpeedCase c = GetParam();
  CarParam rec[kCarParamCount];
  int own[8];
  BuildCarParamTable(Single(c.course, c.cont), rec, own);
  for (int r = 0; r < 8; ++r) EXPECT_NEAR(rec[r].fTopSpeed, c.top[r], 1e-5) << "record " << r;
}

// The player's 14 grows by one per continue: 14, 15, 16. Against the first row, records 3 to 7
// lose 1 in the row with one continue; with two continues records 3 to 5 lose 1 and records 6 and
// 7 lose 2. Course 7 adds 2 to records 1 and 2 and 1 to the others, so record 1 goes from 8.5 to
// 10.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarTable,
    ::testing::Values(TopSpeedCase{0, 0, {14, 8.5f, 8.2f, 8.7f, 8.8f, 9.0f, 9.3f, 9.5f}},
                      TopSpeedCase{6, 2, {16, 8.5f, 8.2f, 7.7f, 7.8f, 8.0f, 7.3f, 7.5f}},
                      TopSpeedCase{7, 0, {14, 10.5f, 10.2f, 9.7f, 9.8f, 10.0f, 10.3f, 10.5f}},
                      TopSpeedCase{3, 1, {15, 8.5f, 8.2f, 7.7f, 7.8f, 8.0f, 8.3f, 8.5f}}));

// Pins the whole table for course 0 in the first race with no equipment. Other tests here compare
// against tables built the same way or reuse these numbers, so a changed value has to be followed
// there too.
TEST(CarTableFields, EveryRecordAsTabled) {
  CarParam rec[kCarParamCount];
  int own[8];
  BuildCarParamTable(Single(0), rec, own);
  const int look[8] = {2, 1, 2, 2, 3, 2, 3, 2};
  const float accel[8] = {1.5f, 0.9f, 0.7f, 1.0f, 1.0f, 1.1f, 1.7f, 1.1f};
  const float skid[8] = {0.5f, 0.1f, 0.5f, 2.1f, 2.1f, 3.1f, 2.1f, 2.1f};
  const float steer[8] = {0.03f, 0.02f, 0.03f, 0.03f, 0.03f, 0.04f, 0.04f, 0.05f};
  // Offsets as x, y, z from the centre of the start piece, for a road that runs along +z. Record 7
  // starts 25 behind the centre. The set-up tests turn these rows into positions.
  const int grid[8][3] = {{0, 0, 0}, {5, 0, 0}, {-5, 0, 0}, {10, 0, -5}, {-10, 0, -5}, {15, 0, 5}, {-15, 0, 5}, {0, 0, -25}};
  const int turbo[8] = {0, 1, 1, 1, 1, 1, 1, 1};
  const int div[8] = {5, 3, 2, 5, 6, 8, 8, 10};
  const int missile[8][3] = {{100, 10, 1}, {1000, 8, 0}, {10, 3, 0}, {10000, 2, 0}, {1000, 10, 1}, {50, 10, 1}, {100, 5, 1}, {10, 2, 0}};
  const int oil[8][3] = {{100, 2, 1}, {1000, 4, 0}, {10, 1, 0}, {10000, 1, 0}, {1000, 5, 1}, {50, 5, 1}, {100, 2, 1}, {10, 1, 0}};
  const int ram[8] = {3, 5, 6, 6, 5, 7, 10, 20};
  // The first three upgrades; the fourth is expected to be 0 in all the records and is checked
  // apart. The third column matters to the damage divisor: record 3 has a 1 there, which doubles
  // its 5 to 10 when the cars are set up.
  const int up[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}};
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const CarParam& p = rec[r];
    EXPECT_EQ(p.nLookAhead, look[r]);
    EXPECT_FLOAT_EQ(p.fAccel, accel[r]);
    EXPECT_FLOAT_EQ(p.fSkidLoss, skid[r]);
    EXPECT_FLOAT_EQ(p.fJitter, 0.5f);
    EXPECT_FLOAT_EQ(p.fSteerRate, steer[r]);
    EXPECT_EQ(p.nGridX, grid[r][0]);
    EXPECT_EQ(p.nGridY, grid[r][1]);
    EXPECT_EQ(p.nGridZ, grid[r][2]);
    EXPECT_EQ(p.nGuard, 0);
    EXPECT_EQ(p.nTurbo, turbo[r]);
    EXPECT_EQ(p.nDamageDiv, div[r]);
    EXPECT_EQ(p.nMissileWindow, missile[r][0]);
    EXPECT_EQ(p.nMissileGap, missile[r][1]);
    EXPECT_EQ(p.nMissileAny, missile[r][2]);
    EXPECT_EQ(p.nOilWindow, oil[r][0]);
    EXPECT_EQ(p.nOilGap, oil[r][1]);
    EXPECT_EQ(p.nOilAny, oil[r][2]);
    EXPECT_EQ(p.nRamMode, ram[r]);
    for (int u = 0; u < 3; ++u) EXPECT_EQ(p.nUpgrade[u], up[r][u]);
    EXPECT_EQ(p.nUpgrade[3], 0);
    EXPECT_EQ(p.nPersonality, 0);
    EXPECT_EQ(p.strModel, "car" + std::to_string(r + 1) + ".X");
    EXPECT_EQ(p.strSound, "car" + std::to_string(r + 1) + ".zwv");
    // In the first race no record has a name of its own; the fourth race is what sets these flags.
    EXPECT_EQ(own[r], 0);
  }
}

TEST(CarTableFields, EquipmentGoesToThePlayersRecord) {
  CarParamInput in = Single(0);
  in.nEquip[0] = 1;
  in.nEquip[2] = 1;
  // The fourth equipment entry ends up in nTurbo and not in nUpgrade: 1 here gives a turbo count
  // of 3.
  in.nEquip[3] = 1;
  CarParam rec[kCarParamCount];
  int own[8];
  BuildCarParamTable(in, rec, own);
  EXPECT_EQ(rec[0].nUpgrade[0], 1);
  EXPECT_EQ(rec[0].nUpgrade[1], 0);
  EXPECT_EQ(rec[0].nUpgrade[2], 1);
  EXPECT_EQ(rec[0].nTurbo, 3);
  EXPECT_EQ(rec[1].nUpgrade[2], 0) << "rivals keep their own";
}

// The model follows the record while the sound follows who drives. With the local player in slot
// 1, record 1 keeps car2.X but takes car1.zwv, and record 0 takes car2.zwv in exchange.
TEST(CarTableFields, SoundFilesFollowTheSlots) {
  CarParamInput in = Single(0);
  in.nPlayerCar = 1;
  in.nCarRole[0] = 3;
  in.nCarRole[1] = 1;
  CarParam rec[kCarParamCount];
  int own[8];
  BuildCarParamTable(in, rec, own);
  EXPECT_EQ(rec[0].strSound, "car2.zwv");
  EXPECT_EQ(rec[1].strSound, "car1.zwv");
  EXPECT_EQ(rec[1].strModel, "car2.X");
}

// A net match overwrites the driving values so that both sides race alike, and clears the tabled
// upgrades and turbos. The local player's equipment is still applied afterwards or kept, here to
// record 1, while columns such as the grid and the damage divisor stay as tabled.
TEST(CarTableFields, NetMatchEvensTheCars) {
  CarParamInput in = Single(2);
  in.bNetMatch = 1;
  in.nPlayerCar = 1;
  in.nEquip[1] = 1;
  // An entry of 2 gives the same turbo count of 3 as an entry of 1 does in the equipment test.
  in.nEquip[3] = 2;
  CarParam rec[kCarParamCount];
  int own[8];
  BuildCarParamTable(in, rec, own);
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rec[r].nLookAhead, 2);
    EXPECT_FLOAT_EQ(rec[r].fTopSpeed, 10.0f);
    EXPECT_FLOAT_EQ(rec[r].fAccel, 0.8f);
    EXPECT_FLOAT_EQ(rec[r].fSkidLoss, 1.1f);
    EXPECT_FLOAT_EQ(rec[r].fSteerRate, 0.03f);
    EXPECT_EQ(rec[r].nRamMode, 5);
    EXPECT_EQ(rec[r].nTurbo, r == 1 ? 3 : 0);
    EXPECT_EQ(rec[r].nUpgrade[1], r == 1 ? 1 : 0);
    EXPECT_EQ(rec[r].nUpgrade[0], 0);
  }
  EXPECT_EQ(rec[3].nDamageDiv, 5) << "the rest of the table stays";
  EXPECT_EQ(rec[1].nGridX, 5);
}

struct PersonalityCase {
  int course;
  std::vector<int> withPersonality;  // records
};

class CarPersonalities : public ::testing::TestWithParam<PersonalityCase> {};

// Builds the same course twice, for the first and the fourth race, and checks the differences.
// This way the test does not depend on the tabled acceleration and steering values.
TEST_P(CarPersonalities, FourthRaceGivesEachCourseItsRival) {
  const PersonalityCase& c = GetParam();
  CarParam plain[kCarParamCount];
  int own0[8];
  BuildCarParamTable(Single(c.course, 0, 0), plain, own0);
  CarParam rec[kCarParamCount];
  int own[8];
  BuildCarParamTable(Single(c.course, 0, 3), rec, own);
  // The player's record is flagged in the fourth race as well, though it is no rival; the loop
  // therefore starts at 1.
  EXPECT_EQ(own[0], 1);
  for (int r = 1; r < 8; ++r) {
    SCOPED_TRACE(r);
    bool has = std::find(c.withPersonality.begin(), c.withPersonality.end(), r) != c.withPersonality.end();
    // The personality number equals the record number: course 2 gives record 3 personality 3, and
    // the other rivals stay at 0.
    EXPECT_EQ(rec[r].nPersonality, has ? r : 0);
    EXPECT_EQ(own[r], has ? 1 : 0);
    EXPECT_EQ(rec[r].nTurbo, has ? 100 : 1);
    EXPECT_NEAR(rec[r].fAccel, plain[r].fAccel + (has ? 0.2f : 0), 1e-6);
    EXPECT_NEAR(rec[r].fSteerRate, plain[r].fSteerRate + (has ? 0.02f : 0), 1e-6);
  }
}

// Courses 0, 2 and 6 give a personality to the record one above the course number. Course 7 gives
// one to all seven rivals.
INSTANTIATE_TEST_SUITE_P(Courses, CarPersonalities,
                         ::testing::Values(PersonalityCase{0, {1}}, PersonalityCase{2, {3}}, PersonalityCase{6, {7}},
                                           PersonalityCase{7, {1, 2, 3, 4, 5, 6, 7}}));

TEST(CarTableFields, SpeedModeRivalsOfTheFirstCoursesPickUpFaster) {
  struct Case {
    int mode, course, race;
    float accel, top;
  };
  // Only the speed mode's first course of races 1-3; the fourth race fields every car.
  const Case cases[] = {{4, 0, 0, 3, 3}, {4, 0, 2, 3, 3}, {4, 0, 3, 1, 0}, {4, 1, 0, 1, 0},
                        {0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {3, 0, 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " race " + std::to_string(c.race) + " course " +
                 std::to_string(c.course));
    CarParam plain[kCarParamCount], rec[kCarParamCount];
    int own[8];
    BuildCarParamTable(Single(c.course, 0, c.race), plain, own);
    CarParamInput in = Single(c.course, 0, c.race);
    in.nCourseMode = c.mode;
    BuildCarParamTable(in, rec, own);
    EXPECT_FLOAT_EQ(rec[0].fAccel, plain[0].fAccel) << "the player's own car";
    EXPECT_FLOAT_EQ(rec[0].fTopSpeed, plain[0].fTopSpeed);
    for (int r = 1; r < 8; ++r) {
      EXPECT_NEAR(rec[r].fAccel, plain[r].fAccel * c.accel, 1e-5) << "record " << r;
      EXPECT_NEAR(rec[r].fTopSpeed, plain[r].fTopSpeed + c.top, 1e-5) << "record " << r;
    }
  }
}

// Checks the absolute values where the parameterised test checks differences: acceleration 1.0 +
// 0.2 = 1.2 and steering 0.03 + 0.02 = 0.05.
TEST(CarTableFields, PersonalityThreeRival) {
  CarParam rec[kCarParamCount];
  int own[8];
  BuildCarParamTable(Single(2, 0, 3), rec, own);
  EXPECT_EQ(rec[3].nPersonality, 3);
  EXPECT_EQ(rec[3].nTurbo, 100);
  EXPECT_NEAR(rec[3].fAccel, 1.2f, 1e-6);
  EXPECT_NEAR(rec[3].fSteerRate, 0.05f, 1e-6);
}

struct CountCase {
  int course, race;
  int testRun, endurance, net;
  int cars;
};

class CarCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(CarCounts, CarsOfARace) {
  const CountCase c = GetParam();
  CarParamInput in = Single(c.course, 0, c.race);
  in.bNetMatch = c.net;
  EXPECT_EQ(CarCountFor(in, 8, c.testRun, c.endurance), c.cars);
}

// Without special modes, courses 0 to 3 field 3, 5, 7 and 8 cars, and the fourth race fields 8
// even on course 0. A test run or an endurance race cuts this to 1 and a net match to 2, in the
// fourth race too.
INSTANTIATE_TEST_SUITE_P(Cases, CarCounts,
                         ::testing::Values(CountCase{0, 0, 0, 0, 0, 3}, CountCase{1, 0, 0, 0, 0, 5},
                                           CountCase{2, 1, 0, 0, 0, 7}, CountCase{3, 2, 0, 0, 0, 8},
                                           CountCase{7, 0, 0, 0, 0, 8}, CountCase{7, 0, 1, 0, 0, 1},
                                           CountCase{5, 1, 0, 1, 0, 1}, CountCase{0, 3, 0, 0, 0, 8},
                                           CountCase{0, 3, 1, 0, 0, 1}, CountCase{2, 3, 0, 1, 0, 1},
                                           CountCase{4, 0, 0, 0, 1, 2}, CountCase{4, 3, 0, 0, 1, 2}));

// The second argument replaces the course's own lap count when it is positive; 0 and -1 leave the
// 3 in place. The endurance flag wins over both and gives 1000.
TEST(CarCounts, LapsOfARace) {
  EXPECT_EQ(LapCountFor(3, 0, 0), 3);
  EXPECT_EQ(LapCountFor(3, 5, 0), 5);
  EXPECT_EQ(LapCountFor(3, -1, 0), 3);
  EXPECT_EQ(LapCountFor(3, 5, 1), 1000);
}

// The set-up of whole races, on a straight road without models or sound devices.
class CarSetup : public CarTest {
 protected:
  CarSetupInput Input(int course, int race = 0) {
    CarSetupInput in;
    // Assigns just the base part of the input, so the set-up's own fields keep their defaults
    // until they are set below.
    static_cast<CarParamInput&>(in) = Single(course, 0, race);
    in.nLoopCount = 3;
    in.nStartPiece = 2;
    in.nGoalPiece = 38;
    // The input borrows the fixture's road, which has to outlive the set-up call. Its 40 pieces
    // are numbered 0 to 39, so the goal at 38 is the last but one.
    in.pRoadPiece = &road_;
    in.bLoadModels = 0;
    in.nGameVolume = -500;
    return in;
  }
  std::vector<std::unique_ptr<RoadPiece>> road_ = StraightRoad(40);
};

TEST_F(CarSetup, BuildsTheCarsOnTheGrid) {
  CarSetupInput in = Input(1);
  in.nContinue = 2;
  // Replaces course 1 from the line above, so that course and continues match the table's row for
  // course 6 with two continues. Course 1 would give 5 cars, not 8.
  in.nCourse = 6;
  CarSetupOutput out;
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  ASSERT_EQ(out.nCarCount, 8);
  ASSERT_EQ(out.arCar.size(), 8u);
  EXPECT_EQ(out.nLapCount, 3);
  EXPECT_EQ(out.nPlayerCar, 0);
  EXPECT_EQ(out.bOwnNameSet, 0);

  const CCarMaterial& player = *out.arCar[0];
  // The table gives 16 for two continues and the set-up adds 1 with the default speed bonus.
  // Likewise rival 1 goes from 8.5 to 9.5.
  EXPECT_FLOAT_EQ(player.m_Param.fTopSpeed, 17.0f);
  EXPECT_FLOAT_EQ(out.arCar[1]->m_Param.fTopSpeed, 9.5f);
  EXPECT_EQ(player.m_nDriver, kDriverPlayer);
  EXPECT_EQ(player.m_bSoundOff, 0);
  // The comparison includes the order. Key 0 comes last, as does the car's own sound file; the
  // computer's cars further down hold key 0 alone.
  EXPECT_EQ(player.m_Sound.m_nKeys,
            (std::vector<unsigned>{1, 3, 5, 10, 11, 12, 13, 2, 4, 6, 7, 8, 9, 15, 0}));
  EXPECT_EQ(player.m_Sound.m_strFiles.back(), "sound\\car1.zwv");
  EXPECT_EQ(player.m_bFixedVolume, 1);
  EXPECT_EQ(player.m_nFixedVolume, -500);

  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const CCarMaterial& car = *out.arCar[i];
    EXPECT_EQ(car.m_nCarNo, i);
    EXPECT_EQ(car.m_nId, i);
    EXPECT_EQ(car.m_nPiece, 2);
    EXPECT_EQ(car.m_nStartPiece, 2);
    EXPECT_EQ(car.m_nGoalPiece, 38);
    EXPECT_EQ(car.m_nLapTarget, 3);
    EXPECT_EQ(car.m_nDriveState, kDriveNotStarted);
    EXPECT_EQ(car.m_bWaiting, 0);
    EXPECT_FLOAT_EQ(car.m_fSteerRate, car.m_Param.fSteerRate);
    if (i > 0) {
      EXPECT_EQ(car.m_nDriver, kDriverCpu);
      EXPECT_EQ(car.m_bSoundOff, 1);
      EXPECT_EQ(car.m_Sound.m_nKeys, (std::vector<unsigned>{0}));
    }
  }
  // The road runs along +z: the grid offsets stay as tabled, from the centre of piece 2.
  EXPECT_FLOAT_EQ(out.arCar[1]->m_vPos.x, 5005.0f);
  EXPECT_FLOAT_EQ(out.arCar[1]->m_vPos.z, PieceMidZ(2));
  EXPECT_FLOAT_EQ(out.arCar[7]->m_vPos.z, PieceMidZ(2) - 25);
  EXPECT_FLOAT_EQ(out.arCar[3]->m_vPos.x, 5010.0f);
  EXPECT_FLOAT_EQ(out.arCar[3]->m_vPos.z, PieceMidZ(2) - 5);

  // After the first update every car heads from the start piece to the next.
  CCarMaterial& rival = *out.arCar[2];
  // With no jitter and a speed of 1, one update has to move the car one unit along its heading,
  // which shows the direction directly.
  rival.m_Param.fJitter = 0;
  rival.m_dSpeed = 1;
  plat::Vec3 p = rival.m_vPos;
  rival.Update();
  EXPECT_NEAR(rival.m_vPos.x - p.x, 0.0f, 1e-3);
  EXPECT_NEAR(rival.m_vPos.z - p.z, 1.0f, 1e-3);
}

// On a road along +x the grid's x and z offsets change places. The first piece spans x 5000 to
// 5010 and z 4982 to 5018, so its centre is (5005, 5000). Car 1's offset (5, 0, 0) becomes (0, 0,
// 5) and puts it at (5005, 5005).
TEST_F(CarSetup, StartRoadAlongXSwapsTheGrid) {
  std::vector<std::unique_ptr<RoadPiece>> road;
  for (int i = 0; i < 10; ++i) {
    auto p = std::make_unique<RoadPiece>();
    const float x0 = 5000 + 10.0f * i, x1 = x0 + 10;
    p->vtx[0] = {x0, 0, 5018, 0, 0};
    p->vtx[1] = {x1, 0, 5018, 0, 0};
    p->vtx[2] = {x1, 0, 4982, 0, 0};
    p->vtx[3] = {x0, 0, 4982, 0, 0};
    road.push_back(std::move(p));
  }
  CarSetupInput in = Input(1);
  in.pRoadPiece = &road;
  in.nStartPiece = 0;
  CarSetupOutput out;
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  ASSERT_EQ(out.arCar.size(), 5u);
  EXPECT_FLOAT_EQ(out.arCar[1]->m_vPos.x, 5005.0f);
  EXPECT_FLOAT_EQ(out.arCar[1]->m_vPos.z, 5005.0f) << "five off in z instead of x";
  EXPECT_FLOAT_EQ(out.arCar[3]->m_vPos.x, 5000.0f) << "(10, 0, -5) becomes (-5, 0, 10)";
  EXPECT_FLOAT_EQ(out.arCar[3]->m_vPos.z, 5010.0f);

  CCarMaterial& rival = *out.arCar[1];
  rival.m_Param.fJitter = 0;
  rival.m_dSpeed = 1;
  plat::Vec3 p = rival.m_vPos;
  rival.Update();
  EXPECT_NEAR(rival.m_vPos.x - p.x, 1.0f, 1e-3) << "heading along +x";
  EXPECT_NEAR(rival.m_vPos.z - p.z, 0.0f, 1e-3);
}

TEST_F(CarSetup, JoiningRivalsWaitAtTheirPieces) {
  CarSetupInput in = Input(3);
  in.arJoinPiece = {10, 20, 30};  // for cars 2, 3 and 4; cars 5 to 7 find none
  CarSetupOutput out;
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  ASSERT_EQ(out.arCar.size(), 8u);
  EXPECT_EQ(out.arCar[1]->m_bWaiting, 0);
  // Car i takes entry i - 2 of the join list, which is piece 10 * (i - 1): car 2 waits at 10 and
  // car 4 at 30. Car 1 starts on the grid even though the list has entries.
  for (int i = 2; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const CCarMaterial& car = *out.arCar[i];
    EXPECT_EQ(car.m_bWaiting, 1);
    EXPECT_EQ(car.m_nPiece, 10 * (i - 1));
    EXPECT_FLOAT_EQ(car.m_vPos.x, kCx) << "no grid offset at a join piece";
    EXPECT_FLOAT_EQ(car.m_vPos.z, PieceMidZ(10 * (i - 1)));
  }
  EXPECT_EQ(out.arCar[5]->m_bWaiting, 0) << "without a join piece: on the grid";
  EXPECT_EQ(out.arCar[5]->m_nPiece, 2);

  in.bNetMatch = 1;  // a net match has no joining cars
  // The output still holds the eight cars of the first call. A second set-up has to replace them,
  // not append to them, for the count to be 2.
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  ASSERT_EQ(out.arCar.size(), 2u);
  EXPECT_EQ(out.arCar[1]->m_bNetRace, 1);
}

// A rival that joins on the way counts its lap from its join piece: driven on from there it
// finishes at the goal, and its progress never drops (the running order would jump).
TEST_F(CarSetup, JoiningRivalsCountTheirLapFromTheJoinPiece) {
  CarSetupInput in = Input(3);
  in.nLoopCount = 1;
  in.arJoinPiece = {10, 20, 30, 37};  // before the half, past it, in the last ten, at the goal's door
  CarSetupOutput out;
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  for (int i = 2; i <= 5; ++i) {
    SCOPED_TRACE(i);
    CCarMaterial& car = *out.arCar[static_cast<size_t>(i)];
    // The pointers are borrowed from road_, which keeps ownership. They are filled in before the
    // first progress reading.
    for (auto& piece : road_) car.m_arPiece.push_back(piece.get());
    int last = car.GetProgress();
    // Sets the piece by hand and counts once per piece, with no driving involved. The starting
    // progress is read before the first count, so a drop at the join piece itself is caught. A car
    // that misses the finish runs on to piece 39 and fails both checks after the loop.
    for (int p = car.m_nPiece; p < 40 && car.m_nFinishState != 3; ++p) {
      car.m_nPiece = p;
      car.CountLap();
      EXPECT_GE(car.GetProgress(), last) << "at piece " << p;
      last = car.GetProgress();
    }
    EXPECT_EQ(car.m_nFinishState, 3);
    EXPECT_EQ(car.m_nPiece, 38) << "home at the goal";
  }
}

TEST_F(CarSetup, TestRunAndEnduranceBuildOnlyThePlayer) {
  CarSetupInput in = Input(7, 3);
  in.bTestRun = 1;
  CarSetupOutput out;
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  EXPECT_EQ(out.nCarCount, 1) << "the fourth race's test run counts the one car it builds";
  ASSERT_EQ(out.arCar.size(), 1u);
  EXPECT_EQ(out.arCar[0]->m_bTestRun, 1);
  // The flag comes from the fourth race; the first race in the grid test leaves it 0.
  EXPECT_EQ(out.bOwnNameSet, 1);

  in = Input(2);
  // The input was built afresh just before, so the test run flag is gone and endurance alone
  // brings the 7 cars of course 2 down to 1. It also overrides the loop count of 3.
  in.bEndurance = 1;
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  EXPECT_EQ(out.nCarCount, 1);
  EXPECT_EQ(out.nLapCount, 1000);
  ASSERT_EQ(out.arCar.size(), 1u);
  EXPECT_EQ(out.arCar[0]->m_nLapTarget, 1000);
}

TEST_F(CarSetup, SpeedCourseAddsFortyNine) {
  CarSetupInput in = Input(4);
  CarSetupOutput normal, fast;
  ASSERT_EQ(SetupRaceCars(in, normal), 1);
  // The bonus replaces the default, which adds 1 to the top speed, so the difference is 50 - 1 =
  // 49 for the player and the rivals alike.
  in.fSpeedBonus = 50.0f;
  ASSERT_EQ(SetupRaceCars(in, fast), 1);
  for (size_t i = 0; i < normal.arCar.size(); ++i)
    EXPECT_NEAR(fast.arCar[i]->m_Param.fTopSpeed - normal.arCar[i]->m_Param.fTopSpeed, 49.0f, 1e-4);
}

TEST_F(CarSetup, PowerBodyDoublesTheDamageDivisor) {
  CarSetupInput in = Input(1);
  in.nEquip[2] = 1;
  CarSetupOutput out;
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  ASSERT_EQ(out.arCar.size(), 5u);
  CCarMaterial& player = *out.arCar[0];
  EXPECT_EQ(player.m_bPowerBody, 1);
  EXPECT_EQ(player.m_Param.nDamageDiv, 10);
  // The set-up leaves the cars in kDriveNotStarted, so the test puts the player in the running
  // state itself before the hits.
  player.m_nDriveState = kDriveRunning;
  for (int i = 0; i < 5; ++i) player.Update();
  // With a divisor of 10, nine hits leave the damage at 0 and the tenth raises it to 1. A divisor
  // of 5 would show damage within these nine.
  for (int i = 0; i < 9; ++i) player.Crash();
  EXPECT_EQ(player.m_nDamage, 0);
  player.Crash();
  EXPECT_EQ(player.m_nDamage, 1) << "after 10 hits instead of 5";
  EXPECT_EQ(out.arCar[3]->m_Param.nDamageDiv, 10) << "rival 3 has a power body of its own: 5 x 2";
}

TEST_F(CarSetup, MissingStartPiecesBuildNothing) {
  CarSetupInput in = Input(2);
  // Piece 39 exists, but the start direction is taken towards the next piece, and there is no
  // piece 40.
  in.nStartPiece = 39;  // the piece after it is missing
  CarSetupOutput out;
  EXPECT_EQ(SetupRaceCars(in, out), 0);
  EXPECT_TRUE(out.arCar.empty());
  in.pRoadPiece = nullptr;
  // Back to a start piece that would be valid, so the missing road alone makes the second call
  // return 0.
  in.nStartPiece = 0;
  EXPECT_EQ(SetupRaceCars(in, out), 0);
}

// Cars stay in slot order, with nPlayerCar pointing at the local one. The peer's car has its sound
// off yet still lists a sound file, the one the local player's record gave up.
TEST_F(CarSetup, LocalPlayerInTheSecondSlot) {
  CarSetupInput in = Input(0);
  in.bNetMatch = 1;
  in.nPlayerCar = 1;
  in.nCarRole[0] = 3;
  in.nCarRole[1] = 1;
  CarSetupOutput out;
  ASSERT_EQ(SetupRaceCars(in, out), 1);
  ASSERT_EQ(out.arCar.size(), 2u);
  EXPECT_EQ(out.nPlayerCar, 1);
  EXPECT_EQ(out.arCar[0]->m_nDriver, kDriverPeer);
  EXPECT_EQ(out.arCar[0]->m_bSoundOff, 1);
  EXPECT_EQ(out.arCar[1]->m_nDriver, kDriverPlayer);
  EXPECT_EQ(out.arCar[1]->m_Sound.m_strFiles.back(), "sound\\car1.zwv");
  EXPECT_EQ(out.arCar[0]->m_Sound.m_strFiles.back(), "sound\\car2.zwv");
}

}  // namespace
