// The start gate as every course of the normal mode loads it: its beam spans the road, so its
// two posts stand beside the road on either side, and nothing of it stands in the lane the
// cars leave by.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/DialogBase.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "race/ZuvRaceGame.h"

namespace fs = std::filesystem;

namespace {

class StartGate : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(std::string(TARVEL_BUILD_DIR) + "/data");
    dlg_.m_strCurDir = fs::current_path().string();
    dlg_.m_strDataFolder = (fs::temp_directory_path() / ("tarvel_start_gate_" + std::to_string(getpid()))).string();
    fs::create_directories(fs::path(dlg_.m_strDataFolder) / "temp");
  }
  void TearDown() override {
    dlg_.DeleteScenes();
    fs::current_path(old_);
    fs::remove_all(dlg_.m_strDataFolder);
  }
  CTarvelDlg dlg_;
  fs::path old_;
};

// Whether (x, z) lies on one of the pieces around the start.
bool OnRoad(const CZuvRaceGame& race, float x, float z) {
  const int n = static_cast<int>(race.Course().m_arRoadPiece.size());
  for (int d = -6; d <= 6; ++d) {
    const int i = ((race.StartPiece() + d) % n + n) % n;
    if (IsOnRoadPiece(*race.Course().m_arRoadPiece[static_cast<size_t>(i)], x, z)) return true;
  }
  return false;
}

TEST_F(StartGate, StandsAcrossTheRoadOnEveryCourse) {
  for (int raceNo = 0; raceNo < 4; ++raceNo) {
    for (int course = 0; course < 8; ++course) {
      dlg_.m_nRace = raceNo;
      dlg_.m_nCourseMode = 0;
      dlg_.m_nCourse = course;
      dlg_.ChgSeen(DEF_SEEN_RACE);
      ASSERT_TRUE(dlg_.SceneObject<CZuvRaceGame>()) << raceNo + 1 << "/" << course + 1;
      const CZuvRaceGame& race = *dlg_.SceneObject<CZuvRaceGame>();
      ASSERT_FALSE(race.Course().m_arRoadPiece.empty());
      const CMaterial& gate = race.Scenery().m_StartPole;
      // The posts stand at ±20 on the model's x axis, which the heading turns as Draw does.
      const plat::Vec3 side{std::cos(gate.m_fHeading), 0, -std::sin(gate.m_fHeading)};
      const plat::Vec3 left{gate.m_vPos.x - 20 * side.x, 0, gate.m_vPos.z - 20 * side.z};
      const plat::Vec3 right{gate.m_vPos.x + 20 * side.x, 0, gate.m_vPos.z + 20 * side.z};
      const std::string where = std::to_string(raceNo + 1) + "/" + std::to_string(course + 1);
      EXPECT_TRUE(OnRoad(race, gate.m_vPos.x, gate.m_vPos.z)) << where;
      EXPECT_FALSE(OnRoad(race, left.x, left.z)) << where << ": a post stands on the road";
      EXPECT_FALSE(OnRoad(race, right.x, right.z)) << where << ": a post stands on the road";
      // Along the road the player's car leaves by, the gate is crossed, not followed.
      const CCarMaterial& p = *race.PlayerCar();
      const float h = p.m_fSteer / 3.1415927f;
      EXPECT_LT(std::fabs(side.x * std::sin(h) + side.z * std::cos(h)), 0.3f) << where;
    }
  }
}

}  // namespace
