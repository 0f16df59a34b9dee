// The rivals' look ahead for a car in the way, on the game's own car models: trying the box
// round a car before its triangles gives exactly the hits the triangles alone give.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "race/CarMaterial.h"

namespace fs = std::filesystem;

namespace {

TEST(CarRay, TheBoxFirstFindsTheSameCarsInTheWayAsTheWholeMesh) {
  const fs::path old = fs::current_path();
  fs::current_path(std::string(TARVEL_BUILD_DIR) + "/data");
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> around(-8.0f, 8.0f), reach(-25.0f, 25.0f), up(-0.5f, 3.0f);
  for (int model = 1; model <= 8; ++model) {
    CCarMaterial car;
    const std::string file = "car" + std::to_string(model) + ".X";
    ASSERT_EQ(car.LoadModel("material", file), 1) << file;
    car.m_vPos = plat::Vec3(5000.0f, 0.0f, 5200.0f);
    int hits = 0, misses = 0;
    for (int i = 0; i < 4000; ++i) {
      const plat::Vec3 from = car.m_vPos + plat::Vec3(around(gen), up(gen), around(gen));
      const plat::Vec3 to = from + plat::Vec3(reach(gen), 0.0f, reach(gen));
      float dist = 0;
      const bool mesh = car.RayHit(from, to, dist) && dist >= 0 && dist <= 1.0f;
      ASSERT_EQ(car.SegmentHitsCar(from, to), mesh) << file << " segment " << i;
      (mesh ? hits : misses) += 1;
    }
    // Both answers were asked for many times.
    EXPECT_GT(hits, 200) << file;
    EXPECT_GT(misses, 200) << file;
  }
  fs::current_path(old);
}

}  // namespace
