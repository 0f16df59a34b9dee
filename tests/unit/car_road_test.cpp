// The car on the road: laps, pieces ahead, measuring a piece, road following, drive states,
// engine slots, the chase camera and the time texts.
#include <cmath>

#include "car_fixture.h"

using namespace cartest;

namespace {

// The phase is the number of marks passed since the last lap. It is checked with the lap count to
// show where an incomplete lap got stuck.
struct LapCase {
  const char* name;
  int goal, start;
  std::vector<int> pieces;  // m_nPiece at each call
  int laps;
  int phase;
};

class CarLaps : public CarTest, public ::testing::WithParamInterface<LapCase> {};

// With the goal at 100 the marks are 50, 75 and the last ten pieces; crossing the line in phase 3
// adds the lap and returns to phase 0. CountLap judges only the piece at the moment of the call,
// so the order of the calls matters.
TEST_P(CarLaps, CountOnlyAfterEveryMarkInOrder) {
  const LapCase& c = GetParam();
  CCarMaterial car;
  car.m_nGoalPiece = c.goal;
  car.m_nStartPiece = c.start;
  // A target far above the laps driven keeps the finish out of these cases.
  car.m_nLapTarget = 100;
  int result = -1;
  for (int p : c.pieces) {
    car.m_nPiece = p;
    result = car.CountLap();
  }
  EXPECT_EQ(result, c.laps) << c.name;
  EXPECT_EQ(car.m_nLap, c.laps) << c.name;
  EXPECT_EQ(car.m_nLapPhase, c.phase) << c.name;
}

// A mark can also be missed by being too far on: 50 then 99 stays in phase 1, while 60 then 97
// reaches phase 3. Being near the goal is not enough for a lap either, as the car must next be
// seen at or just past the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarLaps,
    ::testing::Values(LapCase{"whole lap over the goal", 100, 0, {0, 50, 75, 90, 100}, 1, 0},
                      LapCase{"whole lap round to the start", 100, 0, {10, 60, 80, 95, 3}, 1, 0},
                      LapCase{"two laps", 100, 0, {50, 75, 90, 0, 50, 75, 90, 0}, 2, 0},
                      LapCase{"half skipped", 100, 0, {10, 80, 95, 0}, 0, 0},
                      LapCase{"three-quarter mark skipped", 100, 0, {50, 99, 0}, 0, 1},
                      LapCase{"last ten skipped", 100, 0, {50, 75, 89, 0}, 0, 2},
                      LapCase{"near the goal but not past it", 100, 0, {50, 75, 95, 50}, 0, 3},
                      LapCase{"one call can pass two marks", 100, 0, {60, 97}, 0, 3},
                      LapCase{"start piece moves the line", 100, 20, {50, 75, 95, 25}, 1, 0},
                      LapCase{"goal piece 0 never leaves phase 0", 0, 0, {0, 5, 50, 99, 0, 3}, 0, 0}),
    [](const ::testing::TestParamInfo<LapCase>& i) { return "Case" + std::to_string(i.index); });

// With the goal at 40 the marks fall at 20 and 30, 35 lies in the last ten, and 40 completes the
// lap. The finish state must still be 0 after the first of the two laps.
TEST_F(CarTest, LapTargetFinishes) {
  CCarMaterial car;
  car.m_nGoalPiece = 40;
  car.m_nLapTarget = 2;
  for (int lap = 0; lap < 2; ++lap) {
    EXPECT_EQ(car.m_nFinishState, 0);
    for (int p : {20, 30, 35, 40}) {
      car.m_nPiece = p;
      car.CountLap();
    }
  }
  EXPECT_EQ(car.m_nLap, 2);
  EXPECT_EQ(car.m_nFinishState, 3);
}

// Only flag 1 adds the look-ahead of 5; flag 2 behaves like 0 here. The offset k is added in
// either case.
struct AheadCase {
  int piece, flag, k;
  int expected;
};

class CarPieceAhead : public CarTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(CarPieceAhead, WrapsOnceAndNeverGoesNegative) {
  const AheadCase c = GetParam();
  auto road = StraightRoad(20);
  CCarMaterial car;
  GivePieces(car, road);
  car.m_Param.nLookAhead = 5;
  car.m_nPiece = c.piece;
  EXPECT_EQ(car.GetPieceAhead(c.flag, c.k), c.expected);
}

// On 20 pieces, 18 + 5 = 23 wraps to 3 and 15 + 5 = 20 wraps to 0. Going below zero does not wrap:
// 3 - 10 gives 0, not 13, and a car without a piece also gets 0.
INSTANTIATE_TEST_SUITE_P(Cases, CarPieceAhead,
                         ::testing::Values(AheadCase{3, 1, 0, 8}, AheadCase{3, 0, 0, 3}, AheadCase{18, 1, 0, 3},
                                           AheadCase{19, 0, 1, 0}, AheadCase{3, 2, 0, 3}, AheadCase{3, 0, -10, 0},
                                           AheadCase{-1, 0, 0, 0}, AheadCase{15, 1, 0, 0}));

struct EdgeCase {
  float x;
  float z;
  float front, side;
};

class CarMeasure : public CarTest, public ::testing::WithParamInterface<EdgeCase> {};

// The front distance runs to the far end of the piece: from z 5021 to 5030 is 9. The side offset
// is the distance to the farther side, positive towards the second and negative towards the first:
// x 4990 gives 5018 - 4990 = 28, x 5010 gives -28.
TEST_P(CarMeasure, FrontDistanceAndSideOffset) {
  const EdgeCase c = GetParam();
  auto road = StraightRoad(5);
  CCarMaterial car;
  GivePieces(car, road);
  car.m_vPos = plat::Vec3(c.x, 0, c.z);
  // A stale count shows that measuring on a piece clears it.
  car.m_nOffRoad = 7;
  EXPECT_EQ(car.MeasureEdges(2), -1) << "same surface";
  EXPECT_EQ(car.m_nPiece, 2);
  EXPECT_EQ(car.m_nOffRoad, 0);
  EXPECT_NEAR(car.m_fFrontDist, c.front, 1e-3);
  EXPECT_NEAR(car.m_fSideOffset, c.side, 1e-3);
}

// Piece 2 runs from z 5020 to 5030, its first side at x 4982, its second at 5018.
INSTANTIATE_TEST_SUITE_P(Cases, CarMeasure,
                         ::testing::Values(EdgeCase{5000, 5025, 5, 18}, EdgeCase{4990, 5021, 9, 28},
                                           EdgeCase{5010, 5029, 1, -28}, EdgeCase{5017, 5020, 10, -35}));

// MeasureEdges returns the new surface when it changes and -1 otherwise. 0 cannot mean no change,
// because it is itself a surface. With no pieces the off-road count is still cleared but the piece
// stays -1.
TEST_F(CarTest, MeasureReportsSurfaceChangesAndHandlesNoPieces) {
  CCarMaterial empty;
  empty.m_nOffRoad = 4;
  EXPECT_EQ(empty.MeasureEdges(0), -1);
  EXPECT_EQ(empty.m_nOffRoad, 0);
  EXPECT_EQ(empty.m_nPiece, -1);

  auto road = StraightRoad(4);
  road[2]->nCornerValue[0] = 2;
  CCarMaterial car;
  GivePieces(car, road);
  car.m_bSoundOff = 0;
  EXPECT_EQ(car.MeasureEdges(1), -1);
  EXPECT_EQ(car.MeasureEdges(2), 2);
  EXPECT_EQ(car.m_nSurface, 2);
  EXPECT_EQ(car.m_bSoundOff, 0) << "the engine came back on after the change";
  EXPECT_EQ(car.MeasureEdges(2), -1);
  EXPECT_EQ(car.MeasureEdges(3), 0);
  // Index 4 is one past a list of four, so the car keeps its last valid piece.
  EXPECT_EQ(car.MeasureEdges(4), -1) << "past the list: not measured";
  EXPECT_EQ(car.m_nPiece, 3);

  CCarMaterial silent;
  GivePieces(silent, road);
  EXPECT_EQ(silent.MeasureEdges(2), 2);
  EXPECT_EQ(silent.m_bSoundOff, 0) << "a changing surface switches the engine on";
  // The surface does change in the next call, from 2 to 0, so only the mute can keep the engine
  // off.
  silent.m_bMute = 1;
  silent.m_bSoundOff = 1;
  EXPECT_EQ(silent.MeasureEdges(1), 0);
  EXPECT_EQ(silent.m_bSoundOff, 1) << "a muted car's sound switch is left alone";
}

// FollowRoad acts from the third frame off the road and puts the car in the middle of its current
// piece. The piece advances only when the count is a multiple of 6, so 3 centres the car on piece
// 4 and 6 moves it on to 5.
TEST_F(CarTest, FollowRoadCarriesALostCarAlongTheCentre) {
  auto road = StraightRoad(30);
  CCarMaterial car;
  GivePieces(car, road);
  Place(car, 4, 0.0);
  car.m_vPos = plat::Vec3(4900, 0, 5045);

  car.m_nOffRoad = 2;
  car.FollowRoad();
  EXPECT_FLOAT_EQ(car.m_vPos.x, 4900) << "two frames off the road are tolerated";

  car.m_nOffRoad = 3;
  car.FollowRoad();
  EXPECT_EQ(car.m_nPiece, 4);
  EXPECT_NEAR(car.m_vPos.x, kCx, 1e-3);
  EXPECT_NEAR(car.m_vPos.z, PieceMidZ(4), 1e-3);

  car.m_nOffRoad = 6;
  car.FollowRoad();
  EXPECT_EQ(car.m_nPiece, 5) << "one piece on every sixth frame";
  EXPECT_NEAR(car.m_vPos.z, PieceMidZ(5), 1e-3);

  car.m_nPiece = 20;  // the last ten pieces: left alone
  car.m_vPos = plat::Vec3(4900, 0, 5000);
  // 12 is past the tolerance and a multiple of 6, so the car would move on if it were not on piece
  // 20 of 30.
  car.m_nOffRoad = 12;
  car.FollowRoad();
  EXPECT_EQ(car.m_nPiece, 20);
  EXPECT_FLOAT_EQ(car.m_vPos.x, 4900);

  CCarMaterial lost;  // never measured on a piece
  GivePieces(lost, road);
  // The count would call for a rescue, but a piece of -1 gives no place on the road to put the
  // car, so nothing changes.
  lost.m_nOffRoad = 7;
  lost.FollowRoad();
  EXPECT_EQ(lost.m_nPiece, -1);
}

TEST_F(CarTest, DriveStatesReturnThePreviousOneAndStartRuns) {
  CCarMaterial car;
  car.m_nDriver = kDriverPlayer;
  car.m_bSoundOff = 0;
  EXPECT_EQ(car.GetEngineSoundNo(), kCarSndEngineIdle);
  // Start is a request and not a lasting state: the call returns the old state, and the car goes
  // straight to running.
  EXPECT_EQ(car.SetDriveState(kDriveStart, 0), kDriveNotStarted);
  EXPECT_EQ(car.m_nDriveState, kDriveRunning);
  EXPECT_EQ(car.m_bSoundOff, 0) << "the running engine replaces the idle sound";
  EXPECT_EQ(car.GetEngineSoundNo(), kCarSndEngine);
  car.m_nSurface = 1;
  EXPECT_EQ(car.GetEngineSoundNo(), kCarSndEngineIce);
  EXPECT_EQ(car.SetDriveState(7, 0), kDriveRunning);
  EXPECT_EQ(car.m_nDriveState, 7) << "other values are only stored";

  CCarMaterial rival;
  rival.m_nDriver = kDriverCpu;
  // A rival uses the running engine slot even before the start, where the player's car idles.
  EXPECT_EQ(rival.GetEngineSoundNo(), kCarSndEngine);
  rival.SetDriveState(kDriveStart, 0);
  EXPECT_EQ(rival.m_bSoundOff, 0) << "a rival whose engine was off has it on";

  CCarMaterial muted;
  muted.m_bMute = 1;
  muted.SetDriveState(kDriveStart, 0);
  EXPECT_EQ(muted.m_nDriveState, kDriveRunning);
  EXPECT_EQ(muted.m_bSoundOff, 1);
}

// The request is kept while the sound is off and cleared only once it can be played, so a skid is
// not lost.
TEST_F(CarTest, SkidSoundWaitsWhileTheSoundIsOff) {
  CCarMaterial car;
  car.m_nSkidSound = 2;
  car.m_bSoundOff = 1;
  car.PlaySkidSound();
  EXPECT_EQ(car.m_nSkidSound, 2);
  car.m_bSoundOff = 0;
  car.PlaySkidSound();
  EXPECT_EQ(car.m_nSkidSound, 0);
}

// An argument of -1 places the camera straight behind the car and leaves the orbit angle alone; 0
// circles the car and advances the angle.
TEST_F(CarTest, ChaseCameraBehindOrCircling) {
  CCarMaterial car;
  car.m_vPos = plat::Vec3(100, 0, 200);
  car.m_fHeading = 0;
  car.SetCameraBehind(-1);
  // From 14 behind and 4.5 up, looking at the road 5 ahead of the car.
  plat::Matrix behind = plat::LookAtLH({100, 4.5f, 186}, {100, 1, 205}, {0, 1, 0});
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(car.m_mView.m[r][c], behind.m[r][c], 1e-4);
  EXPECT_FLOAT_EQ(car.m_fOrbitAngle, 0.0f);

  car.m_fOrbitAngle = 1.5707963f;
  // At a quarter turn the 14 units behind lie along x: 100 - 14 = 86, with the look point at 105.
  // The view uses the angle held before the call, and the 0.1 is added for the next one.
  car.SetCameraBehind(0);
  plat::Matrix side = plat::LookAtLH({86, 4.5f, 200}, {105, 1, 200}, {0, 1, 0});
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(car.m_mView.m[r][c], side.m[r][c], 1e-3);
  EXPECT_NEAR(car.m_fOrbitAngle, 1.6707963f, 1e-6);
}

struct TimeCase {
  uint32_t ms;
  const char* running;
  const char* result;  // place 3, car number 5
};

class CarTimes : public CarTest, public ::testing::WithParamInterface<TimeCase> {};

// Hundredths are cut, not rounded: 3723456 ms is 1 h 2 min 3 s and 456 ms, shown as 45. The result
// text leaves the hours out, so 83:20:00 becomes 20:00.
TEST_P(CarTimes, TextsOfTheRaceTime) {
  const TimeCase c = GetParam();
  CCarMaterial car;
  car.m_dwStartTick = 4000000000u;  // the tick count may wrap during a race
  // The longest case wraps: 4000000000 + 300000000 exceeds 32 bits and is stored as 5032704. Only
  // an unsigned difference gives the elapsed time back.
  car.m_dwEndTick = car.m_dwStartTick + c.ms;
  car.m_nFinishPlace = 3;
  // Car numbers count from 0 inside and from 1 in the text, so 4 is shown as 05.
  car.m_nCarNo = 4;
  EXPECT_EQ(car.GetRaceTimeTextAt(car.m_dwStartTick + c.ms), c.running);
  EXPECT_EQ(car.GetResultText(), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, CarTimes,
                         ::testing::Values(TimeCase{3723456, "01:02:03 45", "03位　05番　02:03 45"},
                                           TimeCase{59999, "00:00:59 99", "03位　05番　00:59 99"},
                                           TimeCase{600010, "00:10:00 01", "03位　05番　10:00 01"},
                                           TimeCase{300000000, "83:20:00 00", "03位　05番　20:00 00"}));

// Equal start and end ticks mean no finish time yet, so the text stays empty even though a place
// is set. The running time is still formatted, as all zeros.
TEST_F(CarTest, ResultTextIsEmptyBeforeTheFinish) {
  CCarMaterial car;
  car.m_dwStartTick = car.m_dwEndTick = 12345;
  car.m_nFinishPlace = 1;
  EXPECT_EQ(car.GetResultText(), "");
  EXPECT_EQ(car.GetRaceTimeTextAt(12345), "00:00:00 00");
}

}  // namespace
