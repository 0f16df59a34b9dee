// Moving objects on virtual time: the displacement per update, the range and the lifetime that
// end them, the standing object, turning towards a target, and the running sound's switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/clock.h"
#include "race/ObjectMaterial.h"
#include "sound_fixture.h"

// Steps CObjectMaterial through its life: Launch() copies place and heading from a car and notes
// the tick, then each Move() advances the object and sets m_bOver once it is past its range or
// lifetime. Time is virtual and stands still until Advance() is called, so moves and milliseconds
// can be tested apart. The global speed factor scales every step, which is why the fixture saves
// and restores it. Steering and the looping sound are checked at the end, the sound on a loopback
// fixture.
extern float g_fSpeedFactor;

namespace {

constexpr float kPi = 3.1415927f;

// The clock is set to an absolute tick, so the current one is added to turn ms into a step
// forward.
void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

class ObjectTest : public ::testing::Test {
 protected:
  // Tests overwrite the global factor, and without the restore a later test would move at the
  // wrong speed.
  void SetUp() override { saved_ = g_fSpeedFactor; }
  void TearDown() override { g_fSpeedFactor = saved_; }
  // An object launched from a car standing at `at` with the heading.
  static void LaunchFrom(CObjectMaterial& o, plat::Vec3 at, float heading) {
    // This car is gone when the helper returns, so the tests see only what Launch() stored in the
    // object itself.
    CMaterial car;
    car.m_vPos = at;
    car.m_fHeading = heading;
    o.Launch(car);
  }
  float saved_ = 1.0f;
};

TEST_F(ObjectTest, ANewObjectIsAStillBoardWithNothingSet) {
  CObjectMaterial o;
  EXPECT_EQ(o.m_nMode, 1);
  EXPECT_EQ(o.m_nKind, 0);
  EXPECT_EQ(o.m_bOver, 0);
  EXPECT_EQ(o.m_bUnspent, 1);
  EXPECT_EQ(o.m_nShooter, -1);
  EXPECT_EQ(o.m_nPiece, -1);
  EXPECT_EQ(o.m_nTarget, -1);
  EXPECT_EQ(o.m_nCommentShooter, -1);
  EXPECT_EQ(o.m_bSoundOff, 1);
  // A new object counts as moving even with speed 0, and its first Move() takes it one unit ahead.
  EXPECT_EQ(o.m_bMoving, 1);
  EXPECT_EQ(o.m_nSerial, 0);
}

struct StepCase {
  float speed;
  int factor;
  float speedFactor;
  float heading;
  plat::Vec3 step;  // expected displacement of one update
};

class ObjectStep : public ObjectTest, public ::testing::WithParamInterface<StepCase> {};

// The step is (speed + 1) * factor * speed factor, where a factor of 0 counts as 1. Speed 2 with
// factor 3 gives 9 units; speed 100 with factor 0 gives 101. Heading 0 points along +z and a
// quarter turn along +x.
TEST_P(ObjectStep, MovesItsSpeedPlusOneTimesItsFactorAlongItsHeading) {
  const StepCase c = GetParam();
  g_fSpeedFactor = c.speedFactor;
  CObjectMaterial o;
  LaunchFrom(o, {100, 0.5f, 200}, c.heading);
  o.m_fSpeed = c.speed;
  o.m_nSpeedFactor = c.factor;
  for (int i = 1; i <= 3; ++i) {
    o.Move();
    EXPECT_NEAR(o.m_vPos.x, 100 + i * c.step.x, 1e-3) << i;
    EXPECT_FLOAT_EQ(o.m_vPos.y, 0.5f);
    EXPECT_NEAR(o.m_vPos.z, 200 + i * c.step.z, 1e-3) << i;
  }
  EXPECT_EQ(o.m_bOver, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, ObjectStep,
    ::testing::Values(StepCase{0, 0, 1.0f, 0, {0, 0, 1}},            // speed 0, factor 0: one unit
                      StepCase{0, 0, 2.0f, 0, {0, 0, 2}},            // ... times the speed factor
                      StepCase{0, 5, 1.0f, 0, {0, 0, 5}},            // a laser fired standing
                      StepCase{2, 3, 1.0f, kPi / 2, {9, 0, 0}},      // a missile at speed 2, along +x
                      StepCase{1, 5, 0.5f, kPi, {0, 0, -5}},         // half-speed ticks, backwards
                      StepCase{100, 0, 1.0f, -kPi / 2, {-101, 0, 0}}));

// Speed stays 0 in these cases, so each move covers exactly factor units and lastAlive is the
// range divided by factor, rounded down.
struct RangeCase {
  int range;
  int factor;
  int lastAlive;  // moves after which it is still in flight; -1: never over
};

class ObjectRange : public ObjectTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ObjectRange, IsOverOnTheFirstMovePastItsRange) {
  const RangeCase c = GetParam();
  g_fSpeedFactor = 1.0f;
  CObjectMaterial o;
  LaunchFrom(o, {0, 0, 0}, 0);
  o.m_nRange = c.range;
  o.m_nSpeedFactor = c.factor;
  // For a range of zero or less, 5000 moves of 5 units carry the object 25000 units out without
  // ending it.
  const int moves = c.lastAlive < 0 ? 5000 : c.lastAlive;
  for (int i = 0; i < moves; ++i) o.Move();
  EXPECT_EQ(o.m_bOver, 0);
  if (c.lastAlive < 0) return;
  o.Move();
  EXPECT_EQ(o.m_bOver, 1);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ObjectRange,
                         ::testing::Values(RangeCase{700, 5, 140},   // 705 > 700 at the 141st move
                                           RangeCase{1000, 3, 333},  // 1002 at the 334th
                                           RangeCase{700, 7, 100},   // exactly 700 is not past it
                                           RangeCase{0, 5, -1},      // no range, no end
                                           RangeCase{-5, 5, -1}));

TEST_F(ObjectTest, RangeCountsInThreeDimensionsFromTheLaunchPoint) {
  CObjectMaterial o;
  LaunchFrom(o, {10, 0, 10}, 0);
  o.m_nRange = 5;
  o.m_bMoving = 0;
  // The offset is 3 across and 4.1 up. Measured on the ground alone it would be inside the range
  // of 5. The object is also standing, so the range is checked even when Move() does not shift it.
  o.m_vPos = plat::Vec3(13, 4.1f, 10);  // 5.08 away, mostly upwards
  o.Move();
  EXPECT_EQ(o.m_bOver, 1);
}

struct LifeCase {
  int lifetime;
  uint32_t alive;  // ms after launch at which it still lives
  uint32_t over;   // ms at which a move ends it; 0: never
};

class ObjectLife : public ObjectTest, public ::testing::WithParamInterface<LifeCase> {};

// The limit is strict: at exactly 3000 ms a lifetime of 3000 still holds, and at 3001 the next
// move ends it. The clock alone changes nothing, as m_bOver is set inside Move().
TEST_P(ObjectLife, EndsOnTheFirstMoveMoreThanItsLifetimeAfterLaunch) {
  const LifeCase c = GetParam();
  CObjectMaterial o;
  LaunchFrom(o, {0, 0, 0}, 0);
  EXPECT_EQ(o.m_dwLaunchTick, plat::GetTickCount());
  o.m_nLifetime = c.lifetime;
  o.m_bMoving = 0;
  Advance(c.alive);
  o.Move();
  EXPECT_EQ(o.m_bOver, 0);
  if (!c.over) {
    // Another ten minutes show that a lifetime of 0 or -1 means no limit, and that -1 is not taken
    // for a huge or already expired one.
    Advance(600000);
    o.Move();
    EXPECT_EQ(o.m_bOver, 0);
    return;
  }
  Advance(c.over - c.alive);
  o.Move();
  EXPECT_EQ(o.m_bOver, 1);
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, ObjectLife,
                         ::testing::Values(LifeCase{3000, 3000, 3001, }, LifeCase{3000, 2900, 3100},
                                           LifeCase{3, 3, 4},  // a thunder strike: one frame
                                           LifeCase{0, 100000, 0}, LifeCase{-1, 100000, 0}));

TEST_F(ObjectTest, AStandingObjectStaysButStillEndsByTime) {
  CObjectMaterial o;
  LaunchFrom(o, {50, 0.5f, 60}, 1.0f);
  o.m_bMoving = 0;
  o.m_fSpeed = 30;
  o.m_nSpeedFactor = 5;
  // A single real step would be (30 + 1) * 5 = 155 units, far past this range, so any movement
  // would show up as an early end. The clock stands still during the ten moves, which keeps the
  // lifetime out of it.
  o.m_nRange = 1;
  o.m_nLifetime = 200;
  for (int i = 0; i < 10; ++i) o.Move();
  EXPECT_FLOAT_EQ(o.m_vPos.x, 50);
  EXPECT_FLOAT_EQ(o.m_vPos.z, 60);
  EXPECT_EQ(o.m_bOver, 0);
  Advance(201);
  o.Move();
  EXPECT_EQ(o.m_bOver, 1);
}

TEST_F(ObjectTest, LaunchTakesTheCarsPlaceHeadingAndCorners) {
  CMaterial car;
  car.m_vPos = plat::Vec3(5000, 0, 5100);
  car.m_fHeading = 0.3f;
  // Each corner gets its own x and z, so corners copied in the wrong order or left out would be
  // noticed.
  for (int i = 0; i < 5; ++i) car.m_Quad[i] = VertexSlot{float(i), 1, float(2 * i), 0.5f, 0.25f};
  CObjectMaterial o;
  o.Launch(car);
  EXPECT_FLOAT_EQ(o.m_vLaunch.z, 5100);
  EXPECT_FLOAT_EQ(o.m_vPos.x, 5000);
  EXPECT_FLOAT_EQ(o.m_fHeading, 0.3f);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(o.m_Quad[i].x, float(i));
    EXPECT_FLOAT_EQ(o.m_Quad[i].z, float(2 * i));
  }
}

struct FaceCase {
  plat::Vec3 target;
};

class ObjectFace : public ObjectTest, public ::testing::WithParamInterface<FaceCase> {};

// Sine and cosine are compared instead of the angle, since headings a full turn apart are equal.
// Checking both also catches a heading that points the opposite way. The target's height plays no
// part.
TEST_P(ObjectFace, FaceToPointsItsHeadingAtTheTarget) {
  CObjectMaterial o;
  o.m_vPos = plat::Vec3(10, 0.5f, 20);
  CMaterial target;
  target.m_vPos = GetParam().target;
  o.FaceTo(target);
  const float dx = target.m_vPos.x - 10, dz = target.m_vPos.z - 20;
  const float len = std::sqrt(dx * dx + dz * dz);
  EXPECT_NEAR(std::sin(o.m_fHeading), dx / len, 1e-5);
  EXPECT_NEAR(std::cos(o.m_fHeading), dz / len, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Targets, ObjectFace,
                         ::testing::Values(FaceCase{{10, 0, 120}}, FaceCase{{-90, 0, 20}}, FaceCase{{40, 3, -10}},
                                           FaceCase{{11, 0, 19}}));

// The target is about 219 units away, so at 3 units a move, with a speed factor of 1, it is
// reached after some 73 of the 100 moves.
TEST_F(ObjectTest, AHomingObjectReachesItsTarget) {
  CObjectMaterial o;
  LaunchFrom(o, {0, 0, 0}, 0);
  o.m_nSpeedFactor = 3;
  CMaterial target;
  target.m_vPos = plat::Vec3(-200, 0, 90);
  // The nearest distance is kept because the object flies past the target and turns back, so its
  // last position may not be the closest.
  float best = 1e9f;
  for (int i = 0; i < 100; ++i) {
    o.FaceTo(target);
    o.Move();
    best = std::min(best, std::hypot(o.m_vPos.x - target.m_vPos.x, o.m_vPos.z - target.m_vPos.z));
  }
  EXPECT_LT(best, 3.0f);
}

class ObjectSound : public soundtest::LoopbackTest {};

TEST_F(ObjectSound, TheRunningSoundStartsOnceAndStops) {
  const std::string wave = dir_.Write("run.zwv", soundtest::MonoWave16(soundtest::Sine(440, 22050, 1.0, 8000), 22050));
  CObjectMaterial o;
  o.InitSound(const_cast<void*>(Window()), "");
  o.AddSound(1, wave, 0);
  auto playing = [&] { return (o.m_Sound.GetStatus(1) & plat::SOUND_STATUS_PLAYING) != 0; };

  // No buffer exists yet after this call, which shows that the wave is not set up until the sound
  // is first switched on.
  o.SetSoundOff(1);  // already off: nothing happens
  EXPECT_FALSE(o.m_Sound.HasBuffer(1));
  o.SetSoundOff(0);
  EXPECT_TRUE(playing());
  EXPECT_EQ(o.m_bSoundOff, 0);
  // The sound loops, so it runs on beyond the length of its wave until it is switched off.
  EXPECT_NE(o.m_Sound.GetStatus(1) & plat::SOUND_STATUS_LOOPING, 0u);
  // A second "on" leaves the sound alone: stopped by hand, it stays stopped.
  o.m_Sound.StopSlot(1);
  // SetSoundOff() acts only when the flag changes. The flag already says on, so the slot stopped
  // by hand is not started again.
  o.SetSoundOff(0);
  EXPECT_FALSE(playing());
  // Writing the flag directly makes the next call a real change from off to on, and that restarts
  // the sound.
  o.m_bSoundOff = 1;
  o.SetSoundOff(0);
  EXPECT_TRUE(playing());
  o.SetSoundOff(1);
  EXPECT_FALSE(playing());
  EXPECT_EQ(o.m_bPlaying, 0);
}

}  // namespace
