// Item boxes, weapons, turbo and thunder in a race on a straight road of 10-unit pieces: where
// the boxes go and who gets them, launches and what they use, flight, hits and spins, misses,
// the approach sounds of boxes ahead, the three turbos and the thunder strikes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "car_fixture.h"
#include "platform/audio.h"
#include "race/ItemKinds.h"
#include "race/ZuvRaceGame.h"
#include "race/ZuvRaceGameSchool.h"
#include "sound/SoundVolume.h"
#include "sound_fixture.h"

using namespace cartest;

namespace {

// Kind numbers shared by boxes, templates and shots. Missile and oil are both box and weapon
// kinds, while the laser has a weapon template but no box. The kinds below 100 index m_nAmmo in
// these tests; thunder at 100 does not.
constexpr int kThunder = 100, kLaser = 6, kMissile = 5, kOil = 7;

// Takes half sizes and centres the box on the origin, so (2, 1, 3) gives a car 4 wide, 2 high and
// 6 long. The corners are set first because SetHalfExtents is handed the whole box.
void SetBox(CMaterial& m, float hx, float hy, float hz) {
  m.m_Box.vMax = plat::Vec3(hx, hy, hz);
  m.m_Box.vMin = plat::Vec3(-hx, -hy, -hz);
  Geometry::SetHalfExtents(m.m_Box);
}

// Five updates' worth of history where the car stands, so that a spin can rewind.
void Settle(CCarMaterial& car) {
  // The cast goes through int32_t because turning a negative float straight into an unsigned type
  // is undefined. This way -1.5 becomes -1 and then wraps to 0xFFFFFFFF.
  car.m_arHistX.assign(5, static_cast<uint32_t>(static_cast<int32_t>(car.m_vPos.x)));
  car.m_arHistY.assign(5, static_cast<uint32_t>(static_cast<int32_t>(car.m_vPos.y)));
  car.m_arHistZ.assign(5, static_cast<uint32_t>(static_cast<int32_t>(car.m_vPos.z)));
}

// Cuts at the last separator of either style: "sound\oile.zwv" gives "oile.zwv", and a name
// without a separator comes back whole.
std::string BaseName(const std::string& f) {
  const size_t p = f.find_last_of("\\/");
  return p == std::string::npos ? f : f.substr(p + 1);
}

// A straight road of n pieces whose pieces 30..59 are a thunder zone.
std::vector<std::unique_ptr<RoadPiece>> ThunderZone(int n) {
  auto road = StraightRoad(n);
  for (int j = 30; j < 60; ++j) road[static_cast<size_t>(j)]->nCornerValue[0] = 3;
  return road;
}

class ItemRace : public CarTest {
 protected:
  void SetUp() override {
    CarTest::SetUp();
    NewRace(std::make_unique<CZuvRaceGame>());
  }
  // The race the test builds next (the driving school is a race of its own kind).
  void NewRace(std::unique_ptr<CZuvRaceGame> race) {
    race_ = std::move(race);
    race_->LoadWithoutModels();
    race_->UseWeaponRun(run_);  // a fresh run: no serial given and the thunder clock unstarted
  }
  void TearDown() override {
    race_.reset();
    CarTest::TearDown();
  }

  // A road of n pieces and `cars` cars: car 0 the player, the others driven from elsewhere so
  // the frame leaves them alone; car i stands on piece `at[i]`, place i + 1. A race of the
  // items mode unless `items` is 0; `net`: a net match.
  void Build(int n, const std::vector<int>& at, int items = 1, int net = 0) { Build(StraightRoad(n), at, items, net); }
  // The same on a road of its own; `gimmicks`: with the special surfaces.
  void Build(std::vector<std::unique_ptr<RoadPiece>> road, const std::vector<int>& at, int items = 1, int net = 0,
             int gimmicks = 0) {
    RaceSetup setup;
    setup.courseMode = gimmicks ? (items ? 3 : 1) : (items ? 2 : 0);
    setup.netMatch = net;
    race_->SetUp(setup);
    CourseData course;
    course.m_arRoadPiece = std::move(road);
    race_->UseCourse(std::move(course));
    for (size_t i = 0; i < at.size(); ++i) {
      auto car = std::make_unique<CCarMaterial>();
      car->m_nCarNo = static_cast<int>(i);
      car->m_nDriver = i == 0 ? kDriverPlayer : kDriverPeer;
      GivePieces(*car, race_->Course().m_arRoadPiece);
      Place(*car, at[i], 0.0);
      car->m_nPlace = static_cast<int>(i) + 1;
      SetBox(*car, 2, 1, 3);
      Settle(*car);
      race_->AddCar(std::move(car));
    }
    race_->LoadWeapons();
    race_->PlaceItemBoxes();
    for (auto* list : {&race_->Weapons().m_arWeaponKind, &race_->Weapons().m_arItemKind})
      for (auto& t : *list) SetBox(*t, 1, 1, 1);
  }
  CCarMaterial& Car(int i) { return *race_->Cars()[static_cast<size_t>(i)]; }
  CObjectMaterial& Shot(int i) { return *race_->Weapons().m_arProjectile[static_cast<size_t>(i)]; }
  // A box of the kind standing on the centre line of piece j.
  CObjectMaterial& AddBox(int kind, int j) {
    auto box = std::make_unique<CObjectMaterial>();
    box->m_nKind = kind;
    box->m_nPiece = j;
    box->m_bMoving = 0;
    box->m_vPos = plat::Vec3(kCx, 0, PieceMidZ(j));
    race_->Weapons().m_arItemBox.push_back(std::move(box));
    return *race_->Weapons().m_arItemBox.back();
  }
  // A projectile of the kind standing at the car, launched by nobody.
  CObjectMaterial& AddShot(int kind, const CCarMaterial& at) {
    auto p = std::make_unique<CObjectMaterial>();
    p->Launch(at);
    p->m_nKind = kind;
    p->m_vPos.y = 0.5f;
    p->m_nShooter = 99;
    race_->Weapons().m_arProjectile.push_back(std::move(p));
    return *race_->Weapons().m_arProjectile.back();
  }
  // Frames as the main window runs them, 100 ms apart.
  void Frames(int n) {
    race_->Run();
    race_->SkipCountdown();
    for (int i = 0; i < n; ++i) {
      race_->Tick();
      Advance(100);
    }
  }

  WeaponRun run_;
  std::unique_ptr<CZuvRaceGame> race_;
};

// ---- item boxes and templates

struct PlaceCase {
  // The road length and the piece numbers expected, in list order.
  int pieces;
  std::vector<int> boxAt;
};

class ItemBoxPlacement : public ItemRace, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ItemBoxPlacement, EveryTwentiethPieceAwayFromBothEnds) {
  const PlaceCase c = GetParam();
  Build(c.pieces, {});
  std::vector<int> at;
  const std::set<int> kinds = {kRepairBox, kDamageBox, kSpeedUpBox, kSpeedDownBox, kMissile, kOil, kSpinBox};
  for (auto& box : race_->Weapons().m_arItemBox) {
    at.push_back(box->m_nPiece);
    EXPECT_EQ(box->m_bMoving, 0);
    EXPECT_EQ(kinds.count(box->m_nKind), 1u) << box->m_nKind;
    CMaterial piece;
    piece.SetRoadPiece(*race_->Course().m_arRoadPiece[static_cast<size_t>(box->m_nPiece)]);
    bool onLane = false;
    for (int lane : {-1, 0, 1}) {
      const plat::Vec3 p = piece.GetLanePos(lane);
      onLane = onLane || (p.x == box->m_vPos.x && p.z == box->m_vPos.z && box->m_vPos.y == 0);
    }
    EXPECT_TRUE(onLane);
  }
  EXPECT_EQ(at, c.boxAt);
}

INSTANTIATE_TEST_SUITE_P(Courses, ItemBoxPlacement,
                         ::testing::Values(PlaceCase{45, {20, 40}}, PlaceCase{43, {20}}, PlaceCase{24, {20}},
                                           PlaceCase{23, {}}, PlaceCase{10, {}},
                                           PlaceCase{101, {20, 40, 60, 80}}));

TEST_F(ItemRace, EachBoxDrawsItsLaneThenItsKind) {
  plat::Srand(4242);
  Build(1001, {});
  ASSERT_EQ(race_->Weapons().m_arItemBox.size(), 49u);
  plat::Srand(4242);
  const int table[7] = {kRepairBox, kDamageBox, kSpeedUpBox, kSpeedDownBox, kMissile, kOil, kSpinBox};
  std::set<int> lanes, kinds;
  for (auto& box : race_->Weapons().m_arItemBox) {
    const int lane = static_cast<int>(2.0 * (plat::Rand() + 1) / 32767.0) - 1;
    const int index = std::min(static_cast<int>(7.0 * (plat::Rand() + 1) / 32767.0), 6);
    CMaterial piece;
    piece.SetRoadPiece(*race_->Course().m_arRoadPiece[static_cast<size_t>(box->m_nPiece)]);
    EXPECT_FLOAT_EQ(box->m_vPos.x, piece.GetLanePos(lane).x);
    EXPECT_EQ(box->m_nKind, table[index]);
    lanes.insert(lane);
    kinds.insert(box->m_nKind);
  }
  // Half the boxes on each of the two left lanes; there is no laser box.
  EXPECT_EQ(lanes, (std::set<int>{-1, 0}));
  EXPECT_GE(kinds.size(), 6u);
  EXPECT_EQ(kinds.count(kLaser), 0u);
}

// Three race flags and the number of boxes expected on 45 pieces, where a local item race gets
// two.
struct WhoCase {
  int items, net, lesson;
  size_t boxes;
};

class ItemBoxModes : public ItemRace, public ::testing::WithParamInterface<WhoCase> {};

TEST_P(ItemBoxModes, TemplatesAlwaysBoxesOnlyInALocalItemRace) {
  const WhoCase c = GetParam();
  if (c.lesson) NewRace(std::make_unique<CZuvRaceGameSchool>());
  Build(45, {}, c.items, c.net);
  EXPECT_EQ(race_->Weapons().m_arItemKind.size(), 7u);
  EXPECT_EQ(race_->Weapons().m_arItemBox.size(), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(Modes, ItemBoxModes,
                         ::testing::Values(WhoCase{1, 0, 0, 2}, WhoCase{1, 1, 0, 0}, WhoCase{0, 0, 1, 0}));

TEST_F(ItemRace, ANetRaceKeepsTheBoxesItWasGiven) {
  AddBox(3, 20);
  AddBox(8, 40);
  Build(45, {}, 1, /*net=*/1);
  ASSERT_EQ(race_->Weapons().m_arItemBox.size(), 2u);
  EXPECT_EQ(race_->Weapons().m_arItemBox[1]->m_nKind, 8);
}

TEST_F(ItemRace, TemplatesCarryTheirKindsSoundsAndTheGameVolumeParkedOffTheCourse) {
  g_nSoundVol[1] = -700;
  Build(45, {});
  struct Expect {
    int kind;
    unsigned key[2];
    const char* file[2];
  };
  const Expect boxes[] = {{1, {1, 2}, {"powerupwhile.zwv", "kaihuku.zwv"}},
                          {2, {1, 2}, {"powerdownwhile.zwv", "bom.zwv"}},
                          {3, {1, 2}, {"powerupwhile.zwv", "speedup.zwv"}},
                          {4, {1, 2}, {"powerdownwhile.zwv", "bom.zwv"}},
                          {5, {1, 2}, {"powerupwhile.zwv", "getmissile.zwv"}},
                          {7, {1, 2}, {"powerupwhile.zwv", "speedup.zwv"}},
                          {8, {1, 2}, {"powerdownwhile.zwv", "bom.zwv"}}};
  const Expect weapons[] = {{kThunder, {0, 2}, {"thunder.zwv", "Bom2.zwv"}},
                            {kLaser, {0, 2}, {"Lazer1.zwv", "Bom2.zwv"}},
                            {kMissile, {0, 2}, {"Lazer1.zwv", "Bom2.zwv"}},
                            {kOil, {0, 2}, {"oile.zwv", "Bom2.zwv"}}};
  auto check = [](const ObjectList& list, const Expect* e, size_t n) {
    ASSERT_EQ(list.size(), n);
    for (size_t i = 0; i < n; ++i) {
      const CObjectMaterial& t = *list[i];
      EXPECT_EQ(t.m_nKind, e[i].kind);
      EXPECT_FLOAT_EQ(t.m_vPos.x, 0);
      EXPECT_FLOAT_EQ(t.m_vPos.z, -1000);
      EXPECT_EQ(t.m_bFixedVolume, 1);
      EXPECT_EQ(t.m_nFixedVolume, -700);
      ASSERT_EQ(t.m_Sound.m_nKeys.size(), 2u);
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(t.m_Sound.m_nKeys[static_cast<size_t>(k)], e[i].key[k]);
        EXPECT_EQ(t.m_Sound.m_strFiles[static_cast<size_t>(k)], std::string("sound\\") + e[i].file[k]);
      }
    }
  };
  check(race_->Weapons().m_arItemKind, boxes, 7);
  check(race_->Weapons().m_arWeaponKind, weapons, 4);
  g_nSoundVol[1] = 0;
}

// ---- pick-ups in the frame

class ItemPickup : public ItemRace {
 protected:
  void SetUp() override {
    ItemRace::SetUp();
    plat::detail::UseLoopbackAudio();
    plat::detail::SetAudioCapture(true);
    saved_ = g_SoundVolume;
  }
  void TearDown() override {
    g_SoundVolume = saved_;
    plat::detail::SetAudioCapture(false);
    ItemRace::TearDown();
    plat::CloseAudioDevice();
  }
  // The templates' sounds from the scratch folder, on a device.
  void Sounded() {
    static int window;
    const auto wave = soundtest::MonoWave16(soundtest::Sine(300, 22050, 2.0, 6000), 22050);
    for (auto* list : {&race_->Weapons().m_arWeaponKind, &race_->Weapons().m_arItemKind})
      for (auto& t : *list) {
        for (auto& f : t->m_Sound.m_strFiles) f = dir_.Write(BaseName(f), wave);
        t->InitSound(&window, "");
      }
  }
  static bool Playing(CObjectMaterial* t, int slot) {
    return t && (t->m_Sound.GetStatus(slot) & plat::SOUND_STATUS_PLAYING) != 0;
  }
  soundtest::TempDir dir_;
  CSoundVolume saved_;
};

TEST_F(ItemPickup, ThePlayerRunsOverABoxTakesItHearsItAndTheBoxGoes) {
  Build(60, {10});
  race_->Weapons().m_arItemBox.clear();
  Sounded();
  AddBox(kMissile, 12);
  Car(0).m_dSpeed = 4.0;
  CObjectMaterial* missileBox = CZuvRaceGame::FindKind(race_->Weapons().m_arItemKind, kMissile);
  int taken = -1;
  for (int f = 0; f < 12 && taken < 0; ++f) {
    Frames(1);
    if (race_->Weapons().m_arItemBox.front()->m_bOver) taken = f;
  }
  ASSERT_GE(taken, 0);
  EXPECT_EQ(Car(0).m_nAmmo[kMissile], 1);
  EXPECT_EQ(race_->Weapons().m_arItemBox.front()->m_bUnspent, 0);
  EXPECT_TRUE(Playing(missileBox, 2));
  // Gone by the next frame.
  Frames(1);
  EXPECT_TRUE(race_->Weapons().m_arItemBox.empty());
  EXPECT_EQ(Car(0).m_nAmmo[kMissile], 1);
}

TEST_F(ItemPickup, ARivalTakesBoxesSilentlyAndEveryBoxInReachCounts) {
  Build(60, {30, 10});
  race_->Weapons().m_arItemBox.clear();
  Sounded();
  AddBox(kOil, 10);
  AddBox(3, 10).m_vPos.z += 1.0f;
  race_->HitObjects(Car(1));
  EXPECT_EQ(race_->Weapons().m_arItemBox[0]->m_bOver, 1);
  EXPECT_EQ(race_->Weapons().m_arItemBox[1]->m_bOver, 1);
  EXPECT_EQ(Car(1).m_nAmmo[kOil], 1);
  EXPECT_DOUBLE_EQ(Car(1).m_dSpeedLoss, -0.5);  // the speed box
  EXPECT_FALSE(Playing(CZuvRaceGame::FindKind(race_->Weapons().m_arItemKind, kOil), 2));
  EXPECT_EQ(Car(0).m_nAmmo[kOil], 0);
}

TEST_F(ItemPickup, TheBoxAheadLoopsItsKindsSoundFromTwelvePiecesOnItsSideAndLouderAsItNears) {
  Build(60, {1});
  race_->Weapons().m_arItemBox.clear();
  Sounded();
  // A high tone for the missile box: the ears tell its side by level, as with the real loop.
  CObjectMaterial* missile = CZuvRaceGame::FindKind(race_->Weapons().m_arItemKind, kMissile);
  CObjectMaterial* spin = CZuvRaceGame::FindKind(race_->Weapons().m_arItemKind, 8);
  missile->m_Sound.m_strFiles[0] = dir_.Write("high.wav", soundtest::MonoWave16(soundtest::Sine(1500, 22050, 2.0, 6000), 22050));
  AddBox(kMissile, 13).m_vPos.x += 4.5f;  // to the right of the car, which faces +z
  AddBox(8, 12);  // also in reach, but the first box in the list is the one that counts
  AddBox(3, 40);
  CCarMaterial& p = Car(0);
  // Twelve pieces short of the missile box it is not heard yet; the spin box, one nearer, is.
  race_->ItemApproachSounds();
  EXPECT_FALSE(Playing(missile, 1));
  EXPECT_TRUE(Playing(spin, 1));
  struct Heard {
    double left, right;
  };
  // The road here has 10-unit pieces: the car is put as far back as a race's pieces would
  // have it, on the piece that counts.
  auto hearFrom = [&](int piece, float back) {
    Place(p, piece, 0.0);
    p.m_vPos.z = p.m_vPrevPos.z = PieceMidZ(13) - back;
    p.UpdateListener();
    race_->ItemApproachSounds();
    EXPECT_TRUE(Playing(missile, 1)) << piece;
    EXPECT_NE(missile->m_Sound.GetStatus(1) & plat::SOUND_STATUS_LOOPING, 0u);
    EXPECT_FALSE(Playing(spin, 1)) << piece;
    soundtest::Mix::Render(0.05);
    const soundtest::Mix m = soundtest::Mix::Render(0.3);
    return Heard{soundtest::Rms(m.left), soundtest::Rms(m.right)};
  };
  const Heard far = hearFrom(2, 600), mid = hearFrom(7, 250), near = hearFrom(12, 10);
  // On its side from the first, though 4.5 across is under half a degree at 600 ahead.
  EXPECT_GT(soundtest::Db(far.right, far.left), 3.0);
  EXPECT_GT(soundtest::Db(near.right, near.left), 3.0);
  // Louder on the way in, and at full level over the last stretch.
  EXPECT_GT(soundtest::Db(mid.right, far.right), 4.0);
  EXPECT_GT(soundtest::Db(near.right, mid.right), -0.5);
  // The template stands where the box is, for the hit test.
  EXPECT_FLOAT_EQ(missile->m_vPos.x, kCx + 4.5f);
  EXPECT_FLOAT_EQ(missile->m_vPos.z, PieceMidZ(13));
  // From piece 14 on the box is behind.
  Place(p, 14, 0.0);
  race_->ItemApproachSounds();
  EXPECT_EQ(missile->m_bSoundOff, 1);
  EXPECT_FALSE(Playing(missile, 1));
}

// ---- launches

struct FireCase {
  // What is fired, with which stock, by whom, and what should come of it. The flight values and
  // the target are compared only when a shot is launched.
  int kind;
  int ammo;
  int shooter;  // car index; places are car index + 1
  int launched;
  int factor, range, moving;
  int ammoAfter;
  int target;
};

class WeaponLaunch : public ItemRace, public ::testing::WithParamInterface<FireCase> {};

TEST_P(WeaponLaunch, UsesOneOfItsKindAndSetsItsFlight) {
  const FireCase c = GetParam();
  Build(60, {30, 20, 10});
  CCarMaterial& car = Car(c.shooter);
  // Thunder is no weapon of a car: it has no stock either.
  const bool stocked = c.kind < 100;
  if (stocked) car.m_nAmmo[c.kind] = c.ammo;
  car.m_dSpeed = 2.5;
  const int serialBefore = run_.nSerial;
  race_->FireWeapon(c.kind, car, 0);
  if (stocked) {
    EXPECT_EQ(car.m_nAmmo[c.kind], c.ammoAfter);
  }
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), static_cast<size_t>(c.launched));
  if (!c.launched) {
    EXPECT_EQ(run_.nSerial, serialBefore);
    return;
  }
  const CObjectMaterial& p = Shot(0);
  EXPECT_EQ(p.m_nKind, c.kind);
  EXPECT_EQ(p.m_nSpeedFactor, c.factor);
  EXPECT_EQ(p.m_nRange, c.range);
  EXPECT_EQ(p.m_bMoving, c.moving);
  EXPECT_EQ(p.m_nTarget, c.target);
  EXPECT_FLOAT_EQ(p.m_vPos.y, 0.5f);
  EXPECT_FLOAT_EQ(p.m_vPos.z, car.m_vPos.z);
  EXPECT_FLOAT_EQ(p.m_vLaunch.z, car.m_vPos.z);
  EXPECT_EQ(p.m_nMode, 2);
  EXPECT_EQ(p.m_nShooter, car.m_nCarNo);
  EXPECT_EQ(p.m_nCommentShooter, car.m_nCarNo);
  EXPECT_FLOAT_EQ(p.m_fSpeed, 2.5f);
  EXPECT_EQ(p.m_nSerial, serialBefore + 1);
  EXPECT_EQ(run_.nSerial, serialBefore + 1);
  // The launch sound of the kind.
  EXPECT_EQ(CZuvRaceGame::FindKind(race_->Weapons().m_arWeaponKind, c.kind)->m_bPlaying, 1);
  EXPECT_TRUE(race_->Weapons().m_arNetEventKind.empty());
}

// The missile of car 2 shows the whole path: it is in place 3, aims at place 2, which is car 1,
// and its stock goes from 2 to 1. A missile refused for want of a target keeps its stock at 2.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WeaponLaunch,
    ::testing::Values(FireCase{kLaser, 1, 0, 1, 5, 700, 1, 0, -1},
                      FireCase{kLaser, 0, 1, 0, 0, 0, 0, 0, -1},
                      FireCase{kLaser, -2, 1, 0, 0, 0, 0, 0, -1},   // a stock below 0 comes back to 0
                      FireCase{kMissile, 2, 0, 0, 0, 0, 0, 2, -1},  // the leader has nobody to aim at
                      FireCase{kMissile, 2, 2, 1, 3, 1000, 1, 1, 1},
                      FireCase{kMissile, 0, 2, 0, 0, 0, 0, 0, -1},
                      FireCase{kOil, 3, 0, 1, 0, 0, 0, 2, -1},
                      FireCase{8, 3, 1, 0, 0, 0, 0, 3, -1},         // no weapon of that kind
                      FireCase{kThunder, 3, 1, 0, 0, 0, 0, 3, -1}));

TEST_F(ItemRace, TheTargetIsTheCarOnePlaceAheadAndTheLeaderHasNone) {
  Build(60, {30, 20, 10, 5});
  // Car 3 still waits at a join piece: never ranked, place 0.
  Car(3).m_nPlace = 0;
  // One place ahead of the leader is place 0, which car 3 holds just now, so a plain search for
  // place minus one would wrongly pick car 3.
  EXPECT_EQ(race_->FindTargetCar(Car(0)), -1);
  EXPECT_EQ(race_->FindTargetCar(Car(1)), 0);
  EXPECT_EQ(race_->FindTargetCar(Car(2)), 1);
  EXPECT_EQ(race_->FindTargetCar(Car(3)), -1);
  // Two cars in the same place: the first in list order.
  Car(3).m_nPlace = 2;
  EXPECT_EQ(race_->FindTargetCar(Car(2)), 1);
  Car(1).m_nPlace = 4;
  // Car 1 has left place 2, so the search goes on to car 3.
  EXPECT_EQ(race_->FindTargetCar(Car(2)), 3);
}

TEST_F(ItemRace, TheWeaponKeysFireFromThePlayersCar) {
  Build(60, {20, 30});
  Car(0).m_nPlace = 2;
  Car(1).m_nPlace = 1;
  Car(0).m_nAmmo[kLaser] = 1;
  Car(0).m_nAmmo[kMissile] = 1;
  Car(0).m_nAmmo[kOil] = 0;
  Car(0).m_Param.nTurbo = 3;
  const std::string& panel = race_->MessagePanel().m_strLine[0];
  // One key tells every stock at once.
  EXPECT_EQ(race_->OnKey('Z'), 0);
  EXPECT_EQ(panel, "レーザー1、ミサイル1、オイル0、ターボ3");
  EXPECT_EQ(race_->OnKey('A'), 0);
  EXPECT_EQ(race_->OnKey('S'), 0);
  // Nothing left: nothing leaves, and the key says so.
  EXPECT_EQ(race_->OnKey('D'), 0);
  EXPECT_EQ(panel, "オイルが、ありません");
  EXPECT_EQ(race_->OnKey('A'), 0);
  EXPECT_EQ(panel, "レーザーが、ありません");
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 2u);
  EXPECT_EQ(Shot(0).m_nKind, kLaser);
  EXPECT_EQ(Shot(1).m_nKind, kMissile);
  EXPECT_EQ(Shot(1).m_nTarget, 1);
  race_->OnKey('Z');
  EXPECT_EQ(panel, "レーザー0、ミサイル0、オイル0、ターボ3");
  // In the lead a missile has nobody to go for, and is kept.
  Car(0).m_nPlace = 1;
  Car(1).m_nPlace = 2;
  Car(0).m_nAmmo[kMissile] = 1;
  race_->OnKey('S');
  EXPECT_EQ(panel, "まえに、くるまが、いません");
  EXPECT_EQ(Car(0).m_nAmmo[kMissile], 1);
  EXPECT_EQ(race_->Weapons().m_arProjectile.size(), 2u);
}

TEST_F(ItemRace, ANetRaceQueuesItsOwnLaunchesOnceAndReplaysThePeersWithTheirSerials) {
  Build(60, {30, 20}, 1, /*net=*/1);
  Car(0).m_nAmmo[kLaser] = 2;
  Car(1).m_nAmmo[kOil] = 1;
  race_->FireWeapon(kLaser, Car(0), 0);
  const int own = run_.nSerial;
  race_->FireWeapon(kOil, Car(1), 77);
  EXPECT_EQ(run_.nSerial, own);
  race_->FireWeapon(kLaser, Car(0), 0);
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 3u);
  EXPECT_EQ(Shot(0).m_nSerial, own);
  EXPECT_EQ(Shot(1).m_nSerial, 77);
  EXPECT_EQ(Shot(2).m_nSerial, own + 1);
  EXPECT_EQ(race_->Weapons().m_arNetEventKind, (std::vector<unsigned>{kLaser, kLaser}));
  EXPECT_EQ(race_->Weapons().m_arNetEventSerial,
            (std::vector<unsigned>{static_cast<unsigned>(own), static_cast<unsigned>(own + 1)}));
  // A replayed launch still needs its stock on the peer's car here.
  race_->FireWeapon(kOil, Car(1), 78);
  EXPECT_EQ(race_->Weapons().m_arProjectile.size(), 3u);
}

// ---- flight, hits and misses

// The range is measured in 3D from the car's own point, and the laser flies half a unit above
// it: 700 units down the road is already just past 700, so it ends at its 140th move.
TEST_F(ItemRace, ALaserFiredStandingFliesFiveAUpdateAndEndsAtSevenHundred) {
  Build(200, {0, 150});
  Car(0).m_nAmmo[kLaser] = 1;
  race_->FireWeapon(kLaser, Car(0), 0);
  for (int i = 0; i < 139; ++i) race_->MoveProjectiles();
  EXPECT_FLOAT_EQ(Shot(0).m_vPos.z, Car(0).m_vPos.z + 695);
  race_->RemoveSpentObjects();
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
  race_->MoveProjectiles();
  EXPECT_EQ(Shot(0).m_bOver, 1);
  race_->RemoveSpentObjects();
  EXPECT_TRUE(race_->Weapons().m_arProjectile.empty());
}

TEST_F(ItemRace, AProjectileLeavesAtTheShootersSpeed) {
  Build(200, {0, 150});
  Car(0).m_nAmmo[kLaser] = 1;
  Car(0).m_dSpeed = 2.0;
  race_->FireWeapon(kLaser, Car(0), 0);
  race_->MoveProjectiles();
  // A standing shooter gives 5 a move, a speed of 2 gives 15. The launch speed is thus multiplied
  // by the laser's factor of 5; added as it is, it would give 7.
  EXPECT_FLOAT_EQ(Shot(0).m_vPos.z, Car(0).m_vPos.z + 15);
}

struct HitCase {
  int kind;
  int spin;  // the car's spin count after the hit: 20 for kind 0, 15 for oil
};

class WeaponHit : public ItemRace, public ::testing::WithParamInterface<HitCase> {};

TEST_P(WeaponHit, SpinsTheCarAndIsSpent) {
  const HitCase c = GetParam();
  Build(60, {20, 40});
  CObjectMaterial& p = AddShot(c.kind, Car(1));
  race_->Commentary().m_nCommentPhase = 2;
  race_->HitObjects(Car(1));
  EXPECT_EQ(Car(1).m_nDriveState, kDriveSpin);
  // One update of the spin has run.
  EXPECT_EQ(Car(1).m_nSpin, c.spin - 1);
  EXPECT_EQ(p.m_bUnspent, 0);
  EXPECT_EQ(p.m_bOver, 1);
  EXPECT_EQ(CZuvRaceGame::FindKind(race_->Weapons().m_arWeaponKind, c.kind)->m_bPlaying, 1);
  race_->RemoveSpentObjects();
  EXPECT_TRUE(race_->Weapons().m_arProjectile.empty());
  EXPECT_EQ(Car(0).m_nSpin, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WeaponHit,
                         ::testing::Values(HitCase{kLaser, 20}, HitCase{kMissile, 20}, HitCase{kOil, 15},
                                           HitCase{kThunder, 20}));

TEST_F(ItemRace, ACarIsNeverHitByItsOwnShotAndOneHitPerFrameIsEnough) {
  Build(60, {20, 40});
  Car(1).m_nAmmo[kOil] = 1;
  race_->FireWeapon(kOil, Car(1), 0);
  race_->HitObjects(Car(1));
  EXPECT_EQ(Car(1).m_nSpin, 0);
  // The car stands right on its oil, so it is the shooter's number that spares it and not the
  // distance.
  EXPECT_EQ(Shot(0).m_bOver, 0);
  // Two shots on the player: the first hits, the second waits.
  AddShot(kLaser, Car(0));
  AddShot(kMissile, Car(0));
  race_->HitObjects(Car(0));
  EXPECT_EQ(Shot(1).m_bOver, 1);
  EXPECT_EQ(Shot(2).m_bOver, 0);
  EXPECT_EQ(Shot(2).m_bUnspent, 1);
}

TEST_F(ItemRace, OilStaysUntilACarRunsOverIt) {
  Build(60, {20, 10});
  Car(0).m_nAmmo[kOil] = 1;
  race_->FireWeapon(kOil, Car(0), 0);
  for (int i = 0; i < 600; ++i) {
    race_->MoveProjectiles();
    race_->RemoveSpentObjects();
    Advance(100);
  }
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
  EXPECT_FLOAT_EQ(Shot(0).m_vPos.z, PieceMidZ(20));
  Car(1).m_vPos = Car(1).m_vPrevPos = plat::Vec3(kCx, 0, PieceMidZ(20) + 1);
  race_->HitObjects(Car(1));
  EXPECT_EQ(Car(1).m_nSpin, 14);
  race_->RemoveSpentObjects();
  EXPECT_TRUE(race_->Weapons().m_arProjectile.empty());
}

TEST_F(ItemRace, AMissileHomesOnTheCarAheadAndHitsIt) {
  Build(60, {20, 5});
  // Twelve units aside is far more than the half widths of car and missile together, 2 + 1, so a
  // missile flying straight on would miss.
  Car(0).m_vPos.x = Car(0).m_vPrevPos.x = kCx + 12;
  Settle(Car(0));
  Car(0).m_nPlace = 1;
  Car(1).m_nPlace = 2;
  Car(1).m_nAmmo[kMissile] = 1;
  race_->FireWeapon(kMissile, Car(1), 0);
  ASSERT_EQ(Shot(0).m_nTarget, 0);
  int hitAt = -1;
  for (int f = 0; f < 80 && hitAt < 0; ++f) {
    race_->MoveProjectiles();
    race_->HitObjects(Car(0));
    if (Shot(0).m_bOver) hitAt = f;
  }
  EXPECT_GE(hitAt, 0);
  // m_bOver alone could also mean the end of the range; this and the spin show that the missile
  // really hit.
  EXPECT_EQ(Shot(0).m_bUnspent, 0);
  EXPECT_EQ(Car(0).m_nDriveState, kDriveSpin);
}

TEST_F(ItemRace, InTheFrameALaserKeyHitsTheCarAheadAndTheShotIsGoneTheFrameAfter) {
  Build(80, {10, 20});
  Car(0).m_nAmmo[kLaser] = 1;
  Car(0).m_dSpeed = 1.0;
  race_->Commentary().m_nCommentPhase = 2;
  race_->OnKey('A');
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
  int hit = -1;
  for (int f = 0; f < 20 && hit < 0; ++f) {
    Frames(1);
    if (Car(1).m_nDriveState == kDriveSpin) hit = f;
  }
  ASSERT_GE(hit, 0);
  // 100 units at 10 a frame, less the car's length.
  EXPECT_LE(hit, 10);
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
  EXPECT_EQ(Shot(0).m_bUnspent, 0);
  Frames(1);
  EXPECT_TRUE(race_->Weapons().m_arProjectile.empty());
  EXPECT_EQ(Car(0).m_nSpin, 0);
}

TEST_F(ItemRace, InTheFrameThunderWaitsTenSecondsOnlyWhenGimmicksAreOn) {
  // The car stands on the zone, on piece 40, where a box stands too: the box is taken away, so
  // only a thunder strike can spin the car.
  Build(ThunderZone(80), {40});
  race_->Weapons().m_arItemBox.clear();
  Car(0).m_bFrozen = 1;
  Frames(150);
  EXPECT_EQ(run_.bThunderClock, 0);
  // The same race with the special surfaces.
  NewRace(std::make_unique<CZuvRaceGame>());
  Build(ThunderZone(80), {40}, 1, 0, /*gimmicks=*/1);
  race_->Weapons().m_arItemBox.clear();
  Car(0).m_bFrozen = 1;
  int struck = -1;
  for (int f = 0; f < 120 && struck < 0; ++f) {
    Frames(1);
    if (Car(0).m_nSpin > 0) struck = f;
  }
  // The first frame starts the clock; 10000 ms later comes the strike.
  EXPECT_EQ(struck, 100);
}

struct WarnCase {
  int phase;
  int shooterNamed;  // 0: a shot the commentary does not name (a thunder strike)
  int warned;
};

class IncomingWarning : public ItemRace, public ::testing::WithParamInterface<WarnCase> {};

TEST_P(IncomingWarning, IsGivenOnceForAShotAtThePlayerWhileTheCommentaryRuns) {
  const WarnCase c = GetParam();
  Build(200, {100, 5});
  Car(0).m_nPlace = 1;
  Car(1).m_nPlace = 2;
  Car(1).m_nAmmo[kMissile] = 1;
  race_->FireWeapon(kMissile, Car(1), 0);
  if (!c.shooterNamed) Shot(0).m_nCommentShooter = -1;
  race_->Commentary().m_nCommentPhase = c.phase;
  race_->MoveProjectiles();
  EXPECT_EQ(Shot(0).m_bWarned, c.warned);
}

INSTANTIATE_TEST_SUITE_P(Phases, IncomingWarning,
                         ::testing::Values(WarnCase{2, 1, 1}, WarnCase{1, 1, 1}, WarnCase{0, 1, 0},
                                           WarnCase{2, 0, 0}));

// ---- turbo

struct TurboCase {
  int stock;
  int presses;
  int uses;
};

class Turbo : public ItemRace, public ::testing::WithParamInterface<TurboCase> {};

TEST_P(Turbo, EachPressWithStockBoostsTheCar) {
  const TurboCase c = GetParam();
  Build(60, {10});
  Car(0).m_Param.nTurbo = c.stock;
  int boosts = 0;
  for (int i = 0; i < c.presses; ++i) {
    // Cleared before each press, so that 40 can only come from this one and not from the press
    // before. With a stock of 3 and 5 presses that counts 3 boosts and ends at 0, not at -2.
    Car(0).m_nBoost = 0;
    race_->OnKey('C');
    if (Car(0).m_nBoost == 40) boosts += 1;
  }
  EXPECT_EQ(boosts, c.uses);
  EXPECT_EQ(Car(0).m_Param.nTurbo, c.stock - c.uses);
}

INSTANTIATE_TEST_SUITE_P(Stocks, Turbo,
                         ::testing::Values(TurboCase{0, 2, 0}, TurboCase{3, 5, 3}, TurboCase{1, 1, 1}));

TEST_F(ItemRace, ABoostWindsDownOverFortyUpdates) {
  Build(300, {10});
  Car(0).m_dSpeed = 1.0;
  Car(0).m_Param.nTurbo = 3;
  race_->UseTurbo();
  const float z0 = Car(0).m_vPos.z;
  for (int i = 0; i < 40; ++i) Car(0).Update();
  EXPECT_EQ(Car(0).m_nBoost, 0);
  // Faster than forty plain updates would have carried it.
  CCarMaterial plain;
  // Same piece and same speed as the boosted car, so z0 is the starting point of both.
  Place(plain, 10, 1.0);
  for (int i = 0; i < 40; ++i) plain.Update();
  EXPECT_GT(Car(0).m_vPos.z - z0, plain.m_vPos.z - z0);
}

// ---- thunder

class ThunderRace : public ItemRace {
 protected:
  // Pieces 0..29 normal, 30..59 thunder zone.
  void BuildZone(const std::vector<int>& at) { Build(ThunderZone(60), at); }
};

TEST_F(ThunderRace, NoDecisionInTheFirstTenSecondsThenOneThatStrikes) {
  BuildZone({40});
  race_->ThunderStrike();
  Advance(9999);
  race_->ThunderStrike();
  EXPECT_TRUE(race_->Weapons().m_arProjectile.empty());
  EXPECT_EQ(run_.nThunderInterval, 10000);
  Advance(1);
  race_->ThunderStrike();
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
  EXPECT_GE(run_.nThunderInterval, 10000);
  EXPECT_LE(run_.nThunderInterval, 15000);
  const CObjectMaterial& t = Shot(0);
  EXPECT_EQ(t.m_nKind, kThunder);
  EXPECT_EQ(t.m_nShooter, 0);
  EXPECT_EQ(t.m_nCommentShooter, -1);
  EXPECT_EQ(t.m_bMoving, 0);
  EXPECT_EQ(t.m_nLifetime, 3);
  EXPECT_EQ(t.m_nTarget, -1);  // nobody ahead of the only car
  EXPECT_EQ(Car(0).m_nSpin, 10);
  EXPECT_EQ(CZuvRaceGame::FindKind(race_->Weapons().m_arWeaponKind, kThunder)->m_bPlaying, 1);
}

TEST_F(ThunderRace, ADecisionOffTheZoneStrikesNothingAndStartsTheWaitAgain) {
  BuildZone({10});
  race_->ThunderStrike();
  Advance(10000);
  race_->ThunderStrike();
  EXPECT_TRUE(race_->Weapons().m_arProjectile.empty());
  EXPECT_EQ(run_.dwThunderTick, plat::GetTickCount());
  const int wait = run_.nThunderInterval;

  Car(0).m_vPos = plat::Vec3(kCx, 0, PieceMidZ(40));
  Car(0).m_nPiece = 40;
  Advance(static_cast<uint32_t>(wait) - 1);
  race_->ThunderStrike();
  EXPECT_TRUE(race_->Weapons().m_arProjectile.empty());
  Advance(1);
  race_->ThunderStrike();
  EXPECT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
}

TEST_F(ThunderRace, APowerBodyKeepsDriving) {
  BuildZone({40});
  Car(0).m_bPowerBody = 1;
  run_.bThunderClock = 1;
  run_.dwThunderTick = plat::GetTickCount() - 20000;
  race_->ThunderStrike();
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
  EXPECT_EQ(Car(0).m_nSpin, 0);
  EXPECT_EQ(Car(0).m_nDriveState, kDriveRunning);
}

TEST_F(ThunderRace, KnocksOverTheCarsAroundTheStruckOneInTheSameFrameAndIsGoneTheNext) {
  BuildZone({40, 40, 48});
  for (int i = 0; i < 3; ++i) Car(i).m_nPlace = 1;  // the first draw is taken
  Car(1).m_vPos.x = Car(1).m_vPrevPos.x = kCx + 2.5f;
  Settle(Car(1));
  run_.bThunderClock = 1;
  run_.dwThunderTick = plat::GetTickCount() - 20000;
  race_->ThunderStrike();
  ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
  const int struck = Shot(0).m_nShooter;
  ASSERT_NE(struck, 2) << "the car on piece 48 is not beside the others";
  const int beside = struck == 0 ? 1 : 0;
  const int spun = Car(struck).m_nSpin;
  for (int i = 0; i < 3; ++i) race_->HitObjects(Car(i));
  EXPECT_EQ(Car(struck).m_nSpin, spun);  // not hit by its own strike
  EXPECT_EQ(Car(beside).m_nSpin, 19);
  EXPECT_EQ(Car(2).m_nSpin, 0);
  Advance(100);
  race_->MoveProjectiles();
  race_->RemoveSpentObjects();
  EXPECT_TRUE(race_->Weapons().m_arProjectile.empty());
}

TEST_F(ThunderRace, TheLeaderIsStruckAboutOneTimeInThree) {
  BuildZone({31, 33, 35, 37, 39, 41, 43, 45});
  for (int i = 0; i < 8; ++i) {
    Car(i).m_nPlace = i == 5 ? 1 : 2 + (i < 5 ? i : i - 1);
    Car(i).m_bPowerBody = 1;
  }
  run_.bThunderClock = 1;
  int leader = 0;
  const int decisions = 3000;
  for (int d = 0; d < decisions; ++d) {
    run_.dwThunderTick = plat::GetTickCount() - 20000;
    race_->ThunderStrike();
    ASSERT_EQ(race_->Weapons().m_arProjectile.size(), 1u);
    if (Shot(0).m_nShooter == 5) leader += 1;
    race_->Weapons().m_arProjectile.clear();
  }
  // 1 - (7/8)^3 = 0.33
  EXPECT_GT(leader, decisions * 28 / 100);
  EXPECT_LT(leader, decisions * 39 / 100);
}

}  // namespace
