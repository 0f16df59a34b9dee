// Where the race's weapon sounds and engines are heard from, in the loopback mix: a launch
// from the car that fired, a hit from the car hit (a rival on the player's left is heard on
// the left), and a rival's engine rises in pitch as it comes at the listener.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "car_fixture.h"
#include "platform/audio.h"
#include "race/ZuvRaceGame.h"
#include "sound_fixture.h"

using namespace cartest;
using soundtest::Db;
using soundtest::Mix;
using soundtest::Rms;

namespace {

constexpr int kThunder = 100, kLaser = 6, kOil = 7;

std::string BaseName(const std::string& f) {
  const size_t p = f.find_last_of("\\/");
  return p == std::string::npos ? f : f.substr(p + 1);
}

class RaceSoundPlace : public CarTest {
 protected:
  void SetUp() override {
    CarTest::SetUp();
    plat::detail::UseLoopbackAudio();
    plat::detail::SetAudioCapture(true);
    race_ = std::make_unique<CZuvRaceGame>();
    race_->LoadWithoutModels();
    race_->UseWeaponRun(run_);
  }
  void TearDown() override {
    race_.reset();
    plat::detail::SetAudioCapture(false);
    CarTest::TearDown();
    plat::CloseAudioDevice();
  }

  // The player on piece 10 facing +z (x grows to its right) and a rival beside it, `side`
  // units along x; the weapon templates sound a steady tone. `rivalOnly`: the race has the
  // rival alone, the listener still where the player would stand; `thunderAt`: that piece is a
  // thunder zone.
  void Build(float side, bool rivalOnly = false, int thunderAt = -1) {
    CourseData road;
    road.m_arRoadPiece = StraightRoad(60);
    if (thunderAt >= 0) road.m_arRoadPiece[static_cast<size_t>(thunderAt)]->nCornerValue[0] = 3;
    race_->UseCourse(std::move(road));
    std::unique_ptr<CCarMaterial> cars[2];
    for (int i = 0; i < 2; ++i) {
      auto& car = cars[i];
      car = std::make_unique<CCarMaterial>();
      car->m_nCarNo = i;
      car->m_nDriver = i == 0 ? kDriverPlayer : kDriverPeer;
      GivePieces(*car, race_->Course().m_arRoadPiece);
      Place(*car, 10, 0.0);
      car->m_nPlace = 2 - i;
    }
    cars[1]->m_vPos.x += side;
    cars[1]->m_vPrevPos.x += side;
    const plat::Vec3 at = cars[0]->m_vPos;
    for (auto& car : cars)
      if (!rivalOnly || car->m_nDriver != kDriverPlayer) race_->AddCar(std::move(car));
    race_->LoadWeapons();
    static int window;
    const auto wave = soundtest::MonoWave16(soundtest::Sine(300, 22050, 2.0, 6000), 22050);
    for (auto& t : race_->Weapons().m_arWeaponKind) {
      for (auto& f : t->m_Sound.m_strFiles) f = dir_.Write(BaseName(f), wave);
      t->InitSound(&window, "");
      // Loaded up front: the first load makes the listener.
      t->m_Sound.LoadSound("", 0, 1);
      t->m_Sound.LoadSound("", 2, 1);
    }
    race_->Weapons().m_arWeaponKind.front()->m_Sound.SetListener(at.x, at.y, at.z, 0, 0, 1);
  }
  CCarMaterial& Car(int i) { return *race_->Cars()[static_cast<size_t>(i)]; }

  soundtest::TempDir dir_;
  WeaponRun run_;
  std::unique_ptr<CZuvRaceGame> race_;
};

struct PlaceCase {
  const char* what;
  int kind;
  bool hit;  // the rival is hit by a shot standing at it; otherwise the rival fires
};

class WeaponSoundSide : public RaceSoundPlace, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(WeaponSoundSide, IsHeardOnTheRivalsSide) {
  const PlaceCase c = GetParam();
  for (float side : {-8.0f, 8.0f}) {
    SCOPED_TRACE(std::string(c.what) + (side < 0 ? " on the left" : " on the right"));
    race_ = std::make_unique<CZuvRaceGame>();
    race_->LoadWithoutModels();
    race_->UseWeaponRun(run_);
    Build(side, /*rivalOnly=*/c.kind == kThunder && !c.hit, /*thunderAt=*/c.kind == kThunder ? 10 : -1);
    Mix::Render(0.05);
    if (c.hit) {
      auto p = std::make_unique<CObjectMaterial>();
      p->Launch(Car(1));
      p->m_nKind = c.kind;
      p->m_nShooter = 0;
      race_->Weapons().m_arProjectile.push_back(std::move(p));
      for (auto& t : race_->Weapons().m_arWeaponKind) {
        t->m_Box.vMax = plat::Vec3(1, 1, 1);
        t->m_Box.vMin = plat::Vec3(-1, -1, -1);
        Geometry::SetHalfExtents(t->m_Box);
      }
      Car(1).m_Box = race_->Weapons().m_arWeaponKind.front()->m_Box;
      race_->HitObjects(Car(1));
      ASSERT_EQ(race_->Weapons().m_arProjectile.front()->m_bOver, 1) << "no hit";
    } else if (c.kind == kThunder) {
      run_.bThunderClock = 1;
      run_.dwThunderTick = plat::GetTickCount() - 20000;
      race_->ThunderStrike();  // the draw can only pick the rival
      ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u) << "no strike";
    } else {
      Car(1).m_nAmmo[c.kind] = 1;
      race_->FireWeapon(c.kind, Car(1), 0);
      ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
    }
    const Mix m = Mix::Render(0.3);
    const double near = side < 0 ? Rms(m.left) : Rms(m.right), far = side < 0 ? Rms(m.right) : Rms(m.left);
    EXPECT_GT(near, 100.0);
    EXPECT_GT(Db(near, far), 3.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sounds, WeaponSoundSide,
                         ::testing::Values(PlaceCase{"laser launch", kLaser, false},
                                           PlaceCase{"oil launch", kOil, false},
                                           PlaceCase{"thunder", kThunder, false},
                                           PlaceCase{"laser hit", kLaser, true}));

// The engine's pitch as heard: a rival 40 units ahead, coming at the listener or going away
// at the same speed, against the same rival standing.
TEST_F(RaceSoundPlace, ARivalsEngineIsHigherComingAndLowerGoing) {
  Build(0);
  static int window;
  const auto tone = soundtest::MonoWave16(soundtest::Sine(400, 22050, 3.0, 8000), 22050);
  CCarMaterial& rival = Car(1);
  rival.m_vPos.z += 40;
  rival.AddSound(kCarSndEngine, dir_.Write("engine.wav", tone), 0);
  rival.InitSound(&window, "");
  rival.m_bSoundOff = 0;
  rival.m_nDriveState = kDriveRunning;
  rival.PlaySound(kCarSndEngine, 1, 0);
  rival.SetSoundPos(kCarSndEngine, rival.m_vPos.x, rival.m_vPos.y, rival.m_vPos.z);
  auto pitchAt = [&](double speed, float heading) {
    rival.m_dSpeed = speed;
    rival.m_fHeading = heading;
    rival.Accelerate(0);
    Mix::Render(0.05);
    return soundtest::Pitch(Mix::Render(0.3).left, 0, SIZE_MAX, plat::detail::kLoopbackRate);
  };
  const double standing = pitchAt(0, 0);
  const double coming = pitchAt(5, 3.1415927f);
  const double going = pitchAt(5, 0);
  EXPECT_NEAR(standing, 400.0, 3.0);
  EXPECT_GT(coming, standing * 1.05);
  EXPECT_LT(going, standing * 0.95);
}

}  // namespace
