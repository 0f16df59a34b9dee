// The race scene on a small loop course of its own, on virtual time: the start and countdown,
// the keys, laps, finishes and exit requests, the frame regulator, the drawn window of road
// and the minimap picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/DialogBase.h"
#include "course_fixture.h"
#include "platform/clock.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "race/ZuvRaceGame.h"

extern float g_fSpeedFactor;

namespace {

void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

// A 1 x 1 24-bit bitmap under the folder's "image" (the reader goes by the bytes, not the name).
void WritePicture(const std::string& folder, const std::string& name) {
  std::string bmp(58, '\0');
  const unsigned char head[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24};
  std::copy(std::begin(head), std::end(head), bmp.begin());
  bmp[54] = bmp[55] = bmp[56] = '\x40';
  std::filesystem::create_directories(std::filesystem::path(folder) / "image");
  std::ofstream(std::filesystem::path(folder) / "image" / name, std::ios::binary) << bmp;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A square loop of 3000 units a side, two laps, built without models or sound devices.
class RaceFixture : public testing::Test {
 protected:
  void Build(int testRun, int course = 0, int courseMode = 0, int lastCourse = 0) {
    const std::string path = dir_.Write(
        "map1/map1.xml",
        coursetest::CourseText({{0, 0, 0}, {0, 0, 3000}, {3000, 0, 3000}, {3000, 0, 0}}, /*loop=*/1, /*laps=*/2));
    race_ = std::make_unique<CZuvRaceGame>();
    RaceSetup setup;
    setup.course = course;
    setup.testRun = testRun;
    setup.courseMode = courseMode;
    setup.lastCourse = lastCourse;
    setup.folder = "C:\\game";
    race_->SetUp(setup);
    race_->LoadWithoutModels();
    ASSERT_EQ(race_->LoadCourseFrom({path}), 1);
    race_->SetObjectPos();
    race_->SetupCars();
    race_->ShareRoadPieces();
    ASSERT_FALSE(race_->Cars().empty());
  }

  // StartRace, timer 2, and frames every 100 ms until the cars are released.
  void StartAndRelease() {
    race_->StartRace();
    Advance(5000);
    race_->BeginCountdown();
    for (int i = 0; i < 100 && race_->RaceState() == kRaceCountdown; ++i) {
      race_->Tick();
      Advance(100);
    }
    ASSERT_EQ(race_->RaceState(), kRaceRunning);
  }

  CCarMaterial& Car(int i) { return *race_->Cars()[static_cast<size_t>(i)]; }
  int Pieces() const { return static_cast<int>(race_->Course().m_arRoadPiece.size()); }

  // Puts a car on the centre of a road piece, standing.
  void PutOn(CCarMaterial& car, int piece) {
    CMaterial m;
    m.SetRoadPiece(*race_->Course().m_arRoadPiece[static_cast<size_t>(WrapPiece(piece, Pieces()))]);
    plat::Vec3 c = m.GetLanePos(0);
    car.m_vPos = car.m_vPrevPos = plat::Vec3{c.x, 0, c.z};
  }
  // The same, as if the car had been tracked there.
  void PlaceOn(CCarMaterial& car, int piece) {
    PutOn(car, piece);
    car.m_nPiece = WrapPiece(piece, Pieces());
  }

  coursetest::TempDir dir_;
  std::unique_ptr<CZuvRaceGame> race_;
};

TEST_F(RaceFixture, AFreshRaceHasTheDefaultsTheMainWindowRelies) {
  CZuvRaceGame race;
  EXPECT_EQ(race.RaceState(), kRaceLoaded);
  EXPECT_EQ(race.GuideMode(), 3);
  EXPECT_EQ(race.Place(), 1);
  EXPECT_EQ(race.ExitRequest(), 0);
  EXPECT_EQ(race.LapCount(), 2);
  EXPECT_EQ(race.Commentary().m_nCommentGap, 3000);
  EXPECT_EQ(race.FrameInterval(), 100);
  EXPECT_FLOAT_EQ(race.SpeedBonus(), 1.0f);
  // Nothing runs or draws before the start.
  race.Tick();
  race.Draw();
  EXPECT_EQ(race.CountdownStep(), 0);
  // What the main window leaves unset: up to eight cars, the course's own laps, no best time.
  const RaceSetup unset;
  EXPECT_EQ(unset.maxCars, 8);
  EXPECT_EQ(unset.lapOverride, -1);
  EXPECT_EQ(unset.topScore, -1);
  // Outside a net match the player drives the first car and the computer every other one.
  Build(0, 2);
  ASSERT_EQ(race_->Cars().size(), 7u);  // course index 2: 2 * 2 + 3 cars, within the eight
  for (size_t i = 0; i < race_->Cars().size(); ++i)
    EXPECT_EQ(race_->Cars()[i]->m_nDriver, i == 0 ? kDriverPlayer : kDriverCpu) << i;
  EXPECT_EQ(race_->PlayerCarIndex(), 0);
}

TEST_F(RaceFixture, ARaceWithoutCourseOrCarsNeverStarts) {
  CZuvRaceGame race;
  plat::KillTimer(TIMER_RACE_START);
  race.StartRace();
  EXPECT_FALSE(race.Running());
  EXPECT_FALSE(plat::TimerActive(TIMER_RACE_START));
  // The main window runs a test run all the same: with nothing to drive, only Esc answers,
  // so the player is never held in an empty race.
  race.Run();
  race.Tick();
  EXPECT_EQ(race.OnKey(38), 0);
  EXPECT_EQ(race.OnKey(13), 0);
  EXPECT_EQ(race.OnKey(27), 1);
  EXPECT_EQ(race.ExitRequest(), kExitEsc);
}

TEST_F(RaceFixture, StartWaitsForTimerTwoAndGivesAmmunitionByCourse) {
  Build(0, 2, /*courseMode=*/2);
  ASSERT_TRUE(race_->Items());
  race_->StartRace();
  EXPECT_TRUE(race_->Running());
  EXPECT_EQ(plat::TimerInterval(TIMER_RACE_START), 5000u);
  // The third course starts every car with two of each weapon.
  for (auto& car : race_->Cars()) {
    EXPECT_EQ(car->m_nAmmo[5], 2);
    EXPECT_EQ(car->m_nAmmo[7], 2);
  }
  // The first course gives one of each, so the laser, which no box gives, can be fired there.
  Build(0, 0, /*courseMode=*/2);
  race_->StartRace();
  ASSERT_FALSE(race_->Cars().empty());
  for (auto& car : race_->Cars())
    for (int kind : {5, 6, 7}) EXPECT_EQ(car->m_nAmmo[kind], 1);
  // State 0 frames do nothing until the owner's timer 2 sets the countdown.
  Advance(3000);
  race_->Tick();
  EXPECT_EQ(race_->CountdownStep(), 0);
  EXPECT_EQ(race_->RaceState(), kRaceLoaded);
}

// Countdown frames `gap` ms apart: the times (from the first countdown frame) at which the
// boards sound and the green signal comes.
struct CountdownCase {
  uint32_t gap;
  std::vector<uint32_t> boards;  // steps 1..4 reached
  uint32_t green;
};

class Countdown : public RaceFixture, public testing::WithParamInterface<CountdownCase> {};

TEST_P(Countdown, BoardsOneSecondApartAndGreenAfterTheLast) {
  const CountdownCase c = GetParam();
  Build(0);
  race_->StartRace();
  Advance(5000);
  race_->BeginCountdown();
  const uint32_t t0 = plat::GetTickCount();
  std::vector<uint32_t> boards;
  uint32_t green = 0;
  int step = race_->CountdownStep();
  for (int i = 0; i < 200 && race_->RaceState() == kRaceCountdown; ++i) {
    race_->Tick();
    if (race_->CountdownStep() != step && race_->CountdownStep() <= 4)
      boards.push_back(plat::GetTickCount() - t0);
    step = race_->CountdownStep();
    if (race_->RaceState() == kRaceRunning) green = plat::GetTickCount() - t0;
    else Advance(c.gap);
  }
  EXPECT_EQ(boards, c.boards);
  EXPECT_EQ(green, c.green);
  // The green frame releases every car at once: race times count from it.
  for (auto& car : race_->Cars()) {
    EXPECT_EQ(car->m_nDriveState, kDriveRunning);
    EXPECT_EQ(car->m_dwStartTick, t0 + c.green);
    EXPECT_EQ(car->m_dwEndTick, car->m_dwStartTick);
  }
  EXPECT_EQ(race_->Commentary().m_nCommentPhase, 1);
}

INSTANTIATE_TEST_SUITE_P(
    FrameGaps, Countdown,
    testing::Values(CountdownCase{100, {0, 1000, 2000, 3000}, 4000},
                    // Slow frames: each board waits for the next frame; green is at least
                    // 2000 ms after board 2's frame and never on board 3's own frame.
                    CountdownCase{1500, {0, 1500, 3000, 4500}, 6000},
                    CountdownCase{2500, {0, 2500, 5000, 7500}, 10000}));

// The signal pictures are held while a countdown can show them: loaded for it, let go at
// the green light, and loaded again for a countdown that comes later.
TEST_F(RaceFixture, TheSignalPicturesAreHeldOnlyForTheCountdown) {
  const std::filesystem::path was = std::filesystem::current_path();
  for (int i = 0; i < 4; ++i) WritePicture(dir_.path(), "signal" + std::to_string(i) + ".png");
  std::filesystem::current_path(dir_.path());
  Build(0);  // the course alone: nothing is loaded for the display
  EXPECT_EQ(race_->Hud().SignalPicturesHeld(), 0);
  race_->StartRace();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    race_->BeginCountdown();
    EXPECT_EQ(race_->Hud().SignalPicturesHeld(), 4);
    race_->Tick();
    Advance(1500);
    race_->Tick();
    EXPECT_EQ(race_->CountdownStep(), 2);
    EXPECT_EQ(race_->Hud().SignalPicturesHeld(), 4);
    for (int i = 0; i < 100 && race_->RaceState() == kRaceCountdown; ++i) {
      race_->Tick();
      Advance(100);
    }
    EXPECT_EQ(race_->RaceState(), kRaceRunning);
    EXPECT_EQ(race_->Hud().SignalPicturesHeld(), 0);
    race_->StartRace();  // a start again on the same course
  }
  std::filesystem::current_path(was);
}

// A road or wall board's picture is read the first time its kind is wanted, and only then:
// a kind never wanted holds none, a missing picture is told once, not on every frame.
TEST(RaceSceneryBoards, APictureIsReadWhenItsKindIsFirstWantedAndOnlyThen) {
  coursetest::TempDir dir;
  const std::filesystem::path was = std::filesystem::current_path();
  for (const char* name : {"road001.png", "road003.png", "wall002.png"}) WritePicture(dir.path(), name);
  std::filesystem::current_path(dir.path());
  std::vector<std::string> boxes;
  plat::BoxPresenter presenter;
  presenter.open = [&boxes](const std::string& text, const std::string&, unsigned) { boxes.push_back(text); };
  plat::SetBoxPresenter(presenter);
  RaceScenery scenery;
  for (auto* boards : {&scenery.m_arRoadBoard, &scenery.m_arWallBoard})
    for (int i = 0; i < 5; ++i) boards->push_back(std::make_unique<CMaterial>());
  auto held = [](const std::vector<std::unique_ptr<CMaterial>>& boards) {
    std::string s;
    for (const auto& b : boards) s += b->m_pBoardTexture ? '1' : '0';
    return s;
  };
  EXPECT_EQ(held(scenery.m_arRoadBoard), "00000");
  ASSERT_EQ(scenery.WantRoadBoard(2), scenery.m_arRoadBoard[2].get());
  ASSERT_EQ(scenery.WantRoadBoard(0), scenery.m_arRoadBoard[0].get());
  EXPECT_EQ(held(scenery.m_arRoadBoard), "10100");
  EXPECT_EQ(scenery.WantWallBoard(1), scenery.m_arWallBoard[1].get());
  EXPECT_EQ(held(scenery.m_arWallBoard), "01000");
  // Wanted again, a picture is not read again: it is still held with its file gone.
  std::filesystem::remove(std::filesystem::path(dir.path()) / "image" / "road003.png");
  scenery.WantRoadBoard(2);
  EXPECT_EQ(held(scenery.m_arRoadBoard), "10100");
  EXPECT_TRUE(boxes.empty());
  // A missing picture: one box, whatever the frames that want it after.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(scenery.WantRoadBoard(4), scenery.m_arRoadBoard[4].get());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("road005.png"), std::string::npos);
  EXPECT_EQ(scenery.WantRoadBoard(5), nullptr);
  EXPECT_EQ(scenery.WantWallBoard(-1), nullptr);
  plat::SetBoxPresenter({});
  std::filesystem::current_path(was);
}

TEST_F(RaceFixture, KeysSteerAndThrottleThePlayersCarInSteps) {
  Build(1);
  CCarMaterial& p = Car(race_->PlayerCarIndex());
  const float rate = p.m_fSteerRate;
  // Before the start the car steers but does not accelerate.
  const double speed0 = p.m_dSpeed;
  EXPECT_EQ(race_->OnKey(38), 0);
  EXPECT_DOUBLE_EQ(p.m_dSpeed, speed0);
  struct KeyCase { int code; float steer; };
  for (const KeyCase k : {KeyCase{37, -1}, KeyCase{74, -1}, KeyCase{39, 1}, KeyCase{76, 1}}) {
    const float before = p.m_fSteer;
    EXPECT_EQ(race_->OnKey(k.code), 0);
    EXPECT_NEAR(p.m_fSteer - before, k.steer * 0.6f * rate, 1e-6) << k.code;
  }
  StartAndRelease();
  struct ThrottleCase { int code; double sign; };
  for (const ThrottleCase k : {ThrottleCase{38, 1}, ThrottleCase{73, 1}, ThrottleCase{40, -1}, ThrottleCase{75, -1}}) {
    const double before = p.m_dSpeed;
    EXPECT_EQ(race_->OnKey(k.code), 0);
    EXPECT_NEAR(p.m_dSpeed - before, k.sign * p.m_Param.fAccel * 0.2, 1e-6) << k.code;
  }
  // A keyboard device, once it has spoken, takes the arrows over.
  race_->OnKeyboardKey(0);
  const float steer = p.m_fSteer;
  race_->OnKey(37);
  EXPECT_FLOAT_EQ(p.m_fSteer, steer);
}

TEST_F(RaceFixture, EscEndsTheRaceEvenDuringTheCountdown) {
  Build(0);
  race_->StartRace();
  Advance(5000);
  race_->BeginCountdown();
  race_->Tick();
  EXPECT_EQ(race_->OnKey(27), 1);
  EXPECT_EQ(race_->ExitRequest(), kExitEsc);
  EXPECT_EQ(race_->Place(), 1);  // the place is written only at the finish
}

TEST_F(RaceFixture, TheGuideModeKeyCyclesThroughTheFourModes) {
  Build(1);
  std::vector<int> modes;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(race_->OnKey(88), 0);
    modes.push_back(race_->GuideMode());
  }
  EXPECT_EQ(modes, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(RaceFixture, ATestRunCountsTwoLapsFinishesFirstAndEnterGivesTheLastCourse) {
  Build(1);
  ASSERT_EQ(race_->Cars().size(), 1u);
  StartAndRelease();
  CCarMaterial& p = Car(race_->PlayerCarIndex());
  const uint32_t start = p.m_dwStartTick;
  const int n = Pieces();
  int piece = race_->StartPiece();
  int frames = 0;
  // One piece a frame round the course until the car has finished.
  while (p.m_nFinishState != 3 && frames < 4 * n) {
    PutOn(p, ++piece);
    race_->Tick();
    Advance(100);
    ++frames;
  }
  ASSERT_EQ(p.m_nFinishState, 3);
  EXPECT_EQ(p.m_nLap, 2);
  EXPECT_GT(frames, n);  // a lap counts only after passing the whole course
  EXPECT_EQ(race_->Place(), 1);
  EXPECT_EQ(race_->RaceTime(), static_cast<int>(p.m_dwEndTick - start));
  EXPECT_EQ(race_->RaceState(), kRaceOver);
  EXPECT_EQ(race_->Guide().m_bOff, 1);
  ASSERT_FALSE(race_->Music().m_Sound.m_strFiles.empty());
  EXPECT_TRUE(EndsWith(race_->Music().m_Sound.m_strFiles.back(), "\\bgm\\gamewin.zwv"));
  EXPECT_EQ(race_->FinishOrder(), (std::vector<int>{0}));
  EXPECT_FALSE(race_->TextLine(3).m_strText.empty());
  // After the finish only Enter and Space end the scene; Esc does nothing.
  EXPECT_EQ(race_->OnKey(27), 0);
  EXPECT_EQ(race_->OnKey(37), 0);
  EXPECT_EQ(race_->OnKey(13), 1);
  EXPECT_EQ(race_->ExitRequest(), kExitLastCourse);
}

TEST_F(RaceFixture, ARivalFinishingFirstLeavesThePlayerSecondWithTheLosingTune) {
  Build(0, 0, 0, /*lastCourse=*/7);
  ASSERT_GE(race_->Cars().size(), 2u);
  StartAndRelease();
  CCarMaterial& p = Car(race_->PlayerCarIndex());
  // Every rival stands still except car 1, which the test carries one piece ahead of the player.
  for (size_t i = 1; i < race_->Cars().size(); ++i) Car(static_cast<int>(i)).m_bFrozen = 1;
  CCarMaterial& rival = Car(1);
  const int n = Pieces();
  int piece = race_->StartPiece();
  for (int frames = 0; p.m_nFinishState != 3 && frames < 4 * n; ++frames) {
    ++piece;
    PutOn(p, piece);
    PutOn(rival, piece + 1);
    race_->Tick();
    Advance(100);
  }
  ASSERT_EQ(p.m_nFinishState, 3);
  EXPECT_EQ(rival.m_nFinishPlace, 1);
  EXPECT_EQ(p.m_nFinishPlace, 2);
  EXPECT_EQ(race_->Place(), 2);
  EXPECT_TRUE(EndsWith(race_->Music().m_Sound.m_strFiles.back(), "\\bgm\\gamelose.zwv"));
  // Over at the player's finish, in finishing order; the standing cars race on unlisted.
  EXPECT_EQ(race_->RaceState(), kRaceOver);
  EXPECT_EQ(race_->FinishOrder(), (std::vector<int>{1, 0}));
  EXPECT_EQ(race_->OnKey(32), 1);
  EXPECT_EQ(race_->ExitRequest(), kExitFinished);  // course 0 of a race of eight
}

TEST_F(RaceFixture, RunningOrderPlacesGapsAndNeighbours) {
  Build(0);
  ASSERT_EQ(race_->Cars().size(), 3u);
  StartAndRelease();
  for (int i = 1; i < 3; ++i) Car(i).m_bFrozen = 1;
  CCarMaterial& p = Car(0);
  const int base = race_->StartPiece() + 10;
  PlaceOn(p, base);
  PlaceOn(Car(1), base + 10);
  PlaceOn(Car(2), base + 10);
  // Car 2 stands a little nearer the front edge of the same piece, so it leads.
  const VertexSlot* v = race_->Course().m_arRoadPiece[static_cast<size_t>(base + 10)]->vtx;
  plat::Vec3 along = plat::Normalize(plat::Vec3{v[1].x - v[0].x, 0, v[1].z - v[0].z});
  Car(2).m_vPos = Car(2).m_vPrevPos = Car(2).m_vPos + along * 5.0f;
  race_->Tick();
  EXPECT_EQ(Car(2).m_nPlace, 1);
  EXPECT_EQ(Car(1).m_nPlace, 2);
  EXPECT_EQ(p.m_nPlace, 3);
  EXPECT_EQ(Car(2).m_pAhead, nullptr);
  EXPECT_EQ(Car(2).m_nGapAhead, -1);
  EXPECT_EQ(Car(2).m_pBehind, &Car(1));
  EXPECT_EQ(Car(2).m_nGapBehind, 0);
  EXPECT_EQ(p.m_pAhead, &Car(1));
  EXPECT_EQ(p.m_nGapAhead, 10);
  EXPECT_EQ(p.m_pBehind, nullptr);
  EXPECT_EQ(p.m_nGapBehind, -1);
  EXPECT_EQ(p.m_nProgressDiff[1], -10);
}

// Race time is real time: whatever the gaps between the main window's timer events (a slow
// drawing, a busy machine), ten virtual seconds run a hundred frames, and the game tick keeps
// its interval.
struct PaceCase {
  const char* name;
  std::vector<uint32_t> gaps;  // repeated until ten seconds have passed
};

class RaceFramePace : public RaceFixture, public testing::WithParamInterface<PaceCase> {};

TEST_P(RaceFramePace, TenVirtualSecondsRunAHundredFrames) {
  g_fSpeedFactor = 1.0f;
  // One car at a steady speed, no throttle: where it gets to counts the frames that ran.
  auto drive = [this](const std::vector<uint32_t>& gaps, int& frames) {
    Build(1);
    plat::SetTimer(TIMER_GAME, 100);
    StartAndRelease();
    CCarMaterial& p = *race_->PlayerCar();
    p.m_Param.fJitter = 0;
    p.m_dSpeed = 5.0;
    frames = race_->RunDueFrames();  // the first only starts the clock
    const plat::Vec3 from = p.m_vPos;
    frames = 0;
    uint32_t t = 0;
    for (size_t i = 0; t < 10000; ++i) {
      const uint32_t gap = std::min(gaps[i % gaps.size()], 10000 - t);
      Advance(gap);
      t += gap;
      frames += race_->RunDueFrames();
    }
    return std::hypot(p.m_vPos.x - from.x, p.m_vPos.z - from.z);
  };
  int steadyFrames = 0, frames = 0;
  const double steady = drive({100}, steadyFrames);
  const double moved = drive(GetParam().gaps, frames);
  EXPECT_EQ(steadyFrames, 100);
  EXPECT_EQ(frames, 100);
  EXPECT_NEAR(moved, steady, 1e-3);
  EXPECT_EQ(plat::TimerInterval(TIMER_GAME), 100u) << "the game tick is never shortened";
}

INSTANTIATE_TEST_SUITE_P(Gaps, RaceFramePace,
                         testing::Values(PaceCase{"Late", {150}}, PaceCase{"Early", {50}},
                                         PaceCase{"Jittery", {99, 101, 98, 102}},
                                         PaceCase{"SlowDrawing", {100, 100, 400, 100, 100, 100, 100, 100, 100, 100}}),
                         [](const testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

TEST_F(RaceFixture, AStallDoesNotRaceThroughTheLostSeconds) {
  g_fSpeedFactor = 1.0f;
  Build(1);
  StartAndRelease();
  race_->RunDueFrames();
  Advance(3000);
  EXPECT_EQ(race_->RunDueFrames(), 5);
  Advance(100);
  EXPECT_EQ(race_->RunDueFrames(), 1) << "and then goes on at its pace";
}

struct RangeCase {
  int c, n;
  int s1, e1, s2, e2;  // second range 0, 0 when it is not drawn
};

class DrawnRoad : public testing::TestWithParam<RangeCase> {};

TEST_P(DrawnRoad, WindowOfPiecesAroundThePlayer) {
  const RangeCase rc = GetParam();
  CZuvRaceGame::PieceRange a, b;
  CZuvRaceGame::DrawRanges(rc.c, rc.n, a, b);
  EXPECT_EQ(a.nStart, rc.s1);
  EXPECT_EQ(a.nEnd, rc.e1);
  EXPECT_EQ(b.nStart, rc.s2);
  EXPECT_EQ(b.nEnd, rc.e2);
}

INSTANTIATE_TEST_SUITE_P(Pieces, DrawnRoad,
                         testing::Values(RangeCase{5, 200, 0, 40, 195, 200}, RangeCase{190, 200, 170, 200, 0, 40},
                                         RangeCase{100, 200, 80, 130, 0, 0},
                                         // A lap shorter than 40 pieces is drawn whole, once.
                                         RangeCase{15, 30, 0, 30, 0, 0}));

TEST(RaceDrawing, TheNeedleStaysAtStandstillForANegativeSpeed) {
  EXPECT_NEAR(CRaceHud::NeedleAngle(0), -1.8849556f, 1e-6);
  EXPECT_FLOAT_EQ(CRaceHud::NeedleAngle(-5), CRaceHud::NeedleAngle(0));
  EXPECT_NEAR(CRaceHud::NeedleAngle(9.42 / 0.3), 1.8849556f, 1e-2);
}

TEST_F(RaceFixture, TheMinimapIsAHundredPixelSquareBitmapWithTheRoadInBlue) {
  // 3000 units across in x, 2500 in z: both axes share E = 3000 (plus the road's width).
  const std::string path = dir_.Write(
      "map1/map1.xml",
      coursetest::CourseText({{0, 0, 0}, {0, 0, 2500}, {3000, 0, 2500}, {3000, 0, 0}}, /*loop=*/1, /*laps=*/2));
  CZuvRaceGame race;
  ASSERT_EQ(race.LoadCourseFrom({path}), 1);
  std::vector<uint8_t> bmp = CRaceHud().MiniMapBitmap(race.Course().m_arRoadPiece);
  ASSERT_EQ(bmp.size(), 30054u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  auto u32 = [&](size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t(bmp[at + 3]) << 24; };
  EXPECT_EQ(u32(2), 30054u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(18), 100u);
  EXPECT_EQ(u32(22), 100u);
  EXPECT_EQ(bmp[28], 24);
  int minX = 100, maxX = -1, minRow = 100, maxRow = -1, other = 0;
  for (int row = 0; row < 100; ++row)
    for (int x = 0; x < 100; ++x) {
      const size_t at = 54 + static_cast<size_t>((99 - row) * 100 + x) * 3;  // bottom row first
      const bool red = bmp[at] == 0 && bmp[at + 1] == 0 && bmp[at + 2] == 255;
      const bool blue = bmp[at] == 220 && bmp[at + 1] == 0 && bmp[at + 2] == 0;
      if (!red && !blue) ++other;
      if (!blue) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
    }
  EXPECT_EQ(other, 0);
  // The centre line spans nearly the full width and about five sixths of the height.
  EXPECT_LE(minX, 2);
  EXPECT_GE(maxX, 96);
  EXPECT_LE(minRow, 2);
  EXPECT_NEAR(maxRow, 83, 3);
}

}  // namespace
