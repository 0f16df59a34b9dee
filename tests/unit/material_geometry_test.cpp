// What the race asks a 3D object: does it touch another, where are the lanes of the road piece it
// holds, does a ray meet its mesh; and that its sound wrappers reach the speakers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "display/Material.h"
#include "display/RoadPiece.h"
#include "platform/msgbox.h"
#include "sound/SoundPlay.h"
#include "sound/SoundVolume.h"
#include "sound_fixture.h"

namespace fs = std::filesystem;
using plat::Vec3;

namespace {

// A text `.x` model of one axis-aligned box between the two corners, one plain material.
std::string BoxModel(Vec3 lo, Vec3 hi) {
  std::ostringstream x;
  x << "xof 0303txt 0032\n"
       "Material Grey { 0.5;0.5;0.5;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
       "Mesh Box {\n  8;\n";
  for (int i = 0; i < 8; ++i) {
    x << "  " << (i & 1 ? hi.x : lo.x) << ";" << (i & 2 ? hi.y : lo.y) << ";" << (i & 4 ? hi.z : lo.z) << ";"
      << (i < 7 ? "," : ";") << "\n";
  }
  x << "  6; 4;0,2,3,1;, 4;4,5,7,6;, 4;0,1,5,4;, 4;2,6,7,3;, 4;0,4,6,2;, 4;1,3,7,5;;\n"
       "  MeshMaterialList { 1; 6; 0,0,0,0,0,0;; { Grey } }\n"
       "}\n";
  return x.str();
}

// Objects load their models from a scratch folder; message boxes are caught, not shown.
class MaterialGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarvel_material_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    plat::BoxPresenter p;
    p.open = [this](const std::string& t, const std::string&, unsigned) { boxes_.push_back(t); };
    plat::SetBoxPresenter(p);
  }
  void TearDown() override {
    plat::SetBoxPresenter({});
    fs::remove_all(dir_);
  }
  // Loads a box model into m; the folder is left empty so the file's own path stands.
  void LoadBox(CMaterial& m, Vec3 lo, Vec3 hi) {
    std::string path = (dir_ / ("box" + std::to_string(models_++) + ".x")).string();
    std::ofstream(path) << BoxModel(lo, hi);
    ASSERT_EQ(m.LoadMesh("", path, ""), 1);
  }
  fs::path dir_;
  int models_ = 0;
  std::vector<std::string> boxes_;
};

TEST_F(MaterialGeometry, MeshCollisionBoxComesFromItsBoundingBox) {
  CMaterial m;
  // Off-centre on purpose: the half extents are half the size, not the far corner.
  LoadBox(m, {-1, 0, -4}, {3, 2, 4});
  EXPECT_EQ(m.m_nMode, 2);
  EXPECT_EQ(m.m_Box.vMax, Vec3(3, 2, 4));
  EXPECT_EQ(m.m_Box.vMin, Vec3(-1, 0, -4));
  EXPECT_FLOAT_EQ(m.m_Box.fExtent[0], 2);
  EXPECT_FLOAT_EQ(m.m_Box.fExtent[1], 1);
  EXPECT_FLOAT_EQ(m.m_Box.fExtent[2], 4);
  ASSERT_TRUE(m.m_pBoxMesh);
  ASSERT_TRUE(m.m_pBoxMaterial);
  EXPECT_FLOAT_EQ(m.m_pBoxMaterial->diffuse.a, 0.3f);
  EXPECT_FLOAT_EQ(m.m_pBoxMaterial->power, 120.0f);
  EXPECT_TRUE(boxes_.empty());

  // A second model replaces the box whole.
  LoadBox(m, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
  EXPECT_FLOAT_EQ(m.m_Box.fExtent[0], 0.5f);
  EXPECT_FLOAT_EQ(m.m_Box.fExtent[2], 0.5f);

  m.ReleaseModel();
  EXPECT_FALSE(m.m_pBoxMesh);
  EXPECT_FALSE(m.m_pBoxMaterial);
  m.ReleaseModel();  // twice is harmless

  // Without a mesh there is nothing to measure: the box stays as it was.
  CMaterial board;
  EXPECT_EQ(board.MakeCollisionBox(), E_FAIL);
  EXPECT_EQ(board.m_Box.fExtent[0], 0);
  EXPECT_EQ(board.m_Box.vAxis[0], Vec3(1, 0, 0));
}

TEST_F(MaterialGeometry, ObjectsHitByTheHeadingOfTheirLastDraw) {
  // A long box (6 along x, 2 across) and a cube of side 2, 3.5 apart along z.
  CMaterial car, cube;
  LoadBox(car, {-3, -1, -1}, {3, 1, 1});
  LoadBox(cube, {-1, -1, -1}, {1, 1, 1});
  car.m_vPos = {0, 0, 0};
  cube.m_vPos = {0, 0, 3.5f};
  car.Draw();
  cube.Draw();
  EXPECT_EQ(car.HitTest(cube), 0);

  // Turned a quarter, the long side reaches along z; the test reads the drawn rotation only.
  car.m_fHeading = static_cast<float>(M_PI / 2);
  EXPECT_EQ(car.HitTest(cube), 0) << "heading changed but not drawn yet";
  car.m_bHide = 1;  // a hidden object still keeps its matrices
  car.Draw();
  EXPECT_EQ(car.HitTest(cube), 1);
  EXPECT_EQ(cube.HitTest(car), 1);

  // The model's own turn is drawn but is not part of the box's rotation.
  car.m_fHeading = 0;
  car.m_fModelAngle = static_cast<float>(M_PI / 2);
  car.Draw();
  EXPECT_EQ(car.HitTest(cube), 0);

  // Turned by 45 degrees the cube's corner comes 1.41 towards the car: 2.5 apart it touches,
  // straight it does not.
  car.m_fModelAngle = 0;
  car.Draw();
  cube.m_vPos = {0, 0, 2.3f};
  EXPECT_EQ(car.HitTest(cube), 0);
  cube.m_fHeading = static_cast<float>(M_PI / 4);
  cube.Draw();
  EXPECT_EQ(car.HitTest(cube), 1);
  EXPECT_EQ(cube.HitTest(car), 1);
}

TEST_F(MaterialGeometry, BoardHitsOnlyWhereABoxReachesItsPosition) {
  CMaterial car, board;
  LoadBox(car, {-2, -1, -3}, {2, 1, 3});
  car.m_vPos = {0, 0, 0};
  car.Draw();
  board.m_vPos = {1.9f, 0, 2.9f};
  EXPECT_EQ(board.HitTest(car), 1);
  board.m_vPos = {2.1f, 0, 0};
  EXPECT_EQ(board.HitTest(car), 0);
  EXPECT_EQ(car.HitTest(board), 0);
}

TEST_F(MaterialGeometry, RayMeetsTheMeshAtTheObjectsPositionUnturned) {
  CMaterial m;
  LoadBox(m, {-1, -1, -1}, {1, 1, 1});
  m.m_vPos = {10, 0, 0};
  m.m_fHeading = static_cast<float>(M_PI / 4);
  m.Draw();
  struct Case {
    const char* what;
    Vec3 a, b;
    int hit;
    float dist;
  } cases[] = {
      {"through the front face", {10, 0, -5}, {10, 0, 5}, 1, 0.4f},
      {"segment short of it", {10, 0, -5}, {10, 0, -4}, 1, 4.0f},
      // A turned box would reach 1.41 out; the ray is tested against the unturned one.
      {"beside the unturned box", {11.2f, 0, -5}, {11.2f, 0, 5}, 0, 0},
      {"at the origin, not the object", {0, 0, -5}, {0, 0, 5}, 0, 0},
  };
  for (const Case& c : cases) {
    float dist = -1;
    EXPECT_EQ(m.RayHit(c.a, c.b, dist), c.hit) << c.what;
    if (c.hit) {
      EXPECT_NEAR(dist, c.dist, 1e-4) << c.what;
    }
  }
  CMaterial board;
  float dist = -1;
  EXPECT_EQ(board.RayHit({0, 0, -5}, {0, 0, 5}, dist), 0);
  EXPECT_EQ(dist, -1);
}

RoadPiece RectPiece() {
  // First side along x = -1, second along x = 1, one unit along the road.
  RoadPiece p;
  const float c[5][2] = {{-1, 0}, {-1, 1}, {1, 1}, {1, 0}, {0, 0.5f}};
  for (int i = 0; i < 5; ++i) p.vtx[i] = {c[i][0], 0, c[i][1], 0.25f * i, 1};
  p.x = 0, p.y = 2, p.z = 0.5f;
  p.fHeading = static_cast<float>(M_PI / 2);
  for (int i = 0; i < 5; ++i) p.nCornerValue[i] = 10 + i;
  p.nSignValue[0] = 7;
  return p;
}

TEST(MaterialLanes, RoadPieceCopiedInGivesItsLanes) {
  CMaterial road;
  road.m_nId = 5;
  road.m_nKind = 3;
  road.SetRoadPiece(RectPiece());
  EXPECT_EQ(road.m_vPos, Vec3(0, 2, 0.5f));
  EXPECT_FLOAT_EQ(road.m_fHeading, static_cast<float>(M_PI / 2));
  EXPECT_FLOAT_EQ(road.m_Quad[4].x, 0);
  EXPECT_FLOAT_EQ(road.m_Quad[4].u, 1);
  EXPECT_EQ(road.m_nCornerValue[0], 10);
  EXPECT_EQ(road.m_nCornerValue[4], 14);
  // Nothing else of the object changes.
  EXPECT_EQ(road.m_nId, 5);
  EXPECT_EQ(road.m_nKind, 3);
  EXPECT_EQ(road.m_nMode, 0);

  const float laneX[7] = {-1.5f, -1, -0.5f, 0, 0.5f, 1, 1.5f};
  for (int lane = -3; lane <= 3; ++lane) {
    Vec3 p = road.GetLanePos(lane);
    EXPECT_NEAR(p.x, laneX[lane + 3], 1e-5) << "lane " << lane;
    EXPECT_NEAR(p.z, 0.5f, 1e-5) << "lane " << lane;
    EXPECT_EQ(p.y, 0) << "lane " << lane;
  }

  // The quad goes to another object; its own corner values stay.
  CMaterial holder;
  holder.m_nCornerValue[0] = 99;
  road.CopyQuad(holder);
  EXPECT_EQ(holder.m_nCornerValue[0], 99);
  EXPECT_FLOAT_EQ(holder.m_Quad[4].u, 1);
  EXPECT_FLOAT_EQ(holder.GetLanePos(-3).x, -1.5f);
  EXPECT_EQ(holder.m_vPos, Vec3(0, 1, 0));
}

TEST(MaterialLanes, NearLaneAndBoardOfTheHeldPiece) {
  CMaterial road;
  road.SetRoadPiece(RectPiece());
  struct Case {
    const char* what;
    float x;  // a line along the road at this x
    int lane;
    float dist;
  } cases[] = {
      {"centre line", 0, 0, 0},
      {"second side", 1, 2, 0},
      {"outside the first side", -1.6f, -3, 0.1f},
      {"halfway between lanes -2 and -1: the lower", -0.75f, -2, 0.25f},
      {"far outside", 10, 3, 8.5f},
  };
  for (const Case& c : cases) {
    float dist = -1;
    EXPECT_EQ(road.GetNearLane({c.x, 0, -3}, {c.x, 0, 7}, dist), c.lane) << c.what;
    EXPECT_NEAR(dist, c.dist, 1e-5) << c.what;
  }

  // Points are cut to whole numbers first; the edges belong to the board.
  struct OnCase {
    float x, z;
    int on;
  } on[] = {{0, 0.5f, 1}, {1.9f, 0.9f, 1}, {-1.9f, 0.5f, 1}, {2.0f, 0.5f, 0}, {0, 1.99f, 1}, {0, 2.0f, 0}, {0, -1.0f, 0}};
  for (const OnCase& c : on) EXPECT_EQ(road.IsOnBoard(c.x, c.z), c.on) << c.x << "," << c.z;
}

// ---- sound wrappers ----

class MaterialSound : public soundtest::LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    saved_ = g_SoundVolume;
    for (int& v : g_SoundVolume.m_nSlotVolume) v = 0;
    tone_ = dir_.Write("tone.zwv", soundtest::MonoWave16(soundtest::Sine(440, 22050, 1.0, 12000), 22050));
  }
  void TearDown() override {
    g_SoundVolume = saved_;
    LoopbackTest::TearDown();
  }
  // The objects take a window handle; any token the loopback device accepts will do.
  static HWND Win() { return const_cast<void*>(Window()); }
  CSoundVolume saved_;
  std::string tone_;
};

TEST_F(MaterialSound, PlaysAtItsFixedVolumeAndStops) {
  CMaterial m;
  m.m_Sound.m_nDevice = 1;  // stereo: heard whatever the listener's place
  m.InitSound(Win(), dir_.Path());
  m.AddSound(0, tone_, 0);
  m.m_bFixedVolume = 1;
  m.m_nFixedVolume = -600;
  ASSERT_EQ(m.PlaySound(0, 1, 0), 1);
  EXPECT_EQ(m.m_bPlaying, 1);
  EXPECT_EQ(m.m_Sound.GetVolume(0), -600);
  EXPECT_EQ(g_SoundVolume.m_nSlotVolume[0], -600);
  EXPECT_TRUE(m.m_Sound.GetStatus(0) & plat::SOUND_STATUS_PLAYING);
  // The mix settles within its first twentieth of a second; samples are on the 16-bit scale.
  const size_t from = plat::detail::kLoopbackRate / 20;
  auto playing = soundtest::Mix::Render(0.3);
  EXPECT_GT(soundtest::Rms(playing.left, from), 500.0);

  m.SetSoundVolume(0, -1200);
  EXPECT_EQ(m.m_Sound.GetVolume(0), -1200);
  EXPECT_EQ(g_SoundVolume.m_nSlotVolume[0], -1200);

  m.StopSound(0);
  EXPECT_EQ(m.m_bPlaying, 0);
  EXPECT_FALSE(m.m_Sound.GetStatus(0) & plat::SOUND_STATUS_PLAYING);
  auto stopped = soundtest::Mix::Render(0.3);
  EXPECT_LT(soundtest::Rms(stopped.left, from), 1.0);
}

TEST_F(MaterialSound, MutedObjectLeavesThePlayerAlone) {
  CMaterial m;
  m.InitSound(Win(), dir_.Path());
  m.AddSound(3, tone_, 0);
  m.m_bMute = 1;
  EXPECT_EQ(m.PlaySound(3, 0, 0), 0);
  EXPECT_FALSE(m.m_Sound.HasBuffer(3));
  EXPECT_EQ(m.m_bPlaying, 0);
  EXPECT_EQ(m.m_Sound.m_nLastSlot, -1);
}

TEST_F(MaterialSound, PositionNeedsAPositionalBuffer) {
  CMaterial m;
  m.InitSound(Win(), dir_.Path());
  m.AddSound(2, tone_, 0);
  EXPECT_EQ(m.SetSoundPos(2, 1, 0, 1), 0);  // nothing loaded yet
  ASSERT_EQ(m.PlaySound(2, 0, 0), 1);
  EXPECT_TRUE(m.m_Sound.Has3DBuffer(2));
  EXPECT_EQ(m.SetSoundPos(2, 1, 0, 1), 1);
  EXPECT_EQ(m.SetSoundPos(101, 1, 0, 1), 0);
  m.StopSound(2);
  EXPECT_FALSE(m.m_Sound.GetStatus(2) & plat::SOUND_STATUS_PLAYING);

  // The stereo player stops only its music slot; its clicks play out.
  CMaterial menu;
  menu.m_Sound.m_nDevice = 1;
  menu.InitSound(Win(), dir_.Path());
  menu.AddSound(1, tone_, 0);
  ASSERT_EQ(menu.PlaySound(1, 0, 0), 1);
  EXPECT_EQ(menu.SetSoundPos(1, 0, 0, 0), 0);
  menu.StopSound(1);
  EXPECT_EQ(menu.m_bPlaying, 0);
  EXPECT_TRUE(menu.m_Sound.GetStatus(1) & plat::SOUND_STATUS_PLAYING);
}

}  // namespace
