// The minimap as seen from above: x to the right and the far end of the course at the top, so
// a right bend on the road is a right bend on the map, and each car's icon lands on the line
// where the car is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "course_fixture.h"
#include "platform/graphics.h"
#include "race/ZuvRaceGame.h"

namespace {

bool Blue(const std::vector<uint8_t>& bmp, int x, int row) {
  if (x < 0 || row < 0 || x >= 100 || row >= 100) return false;
  const size_t at = 54 + static_cast<size_t>((99 - row) * 100 + x) * 3;  // bottom row first
  return bmp[at] == 220 && bmp[at + 1] == 0 && bmp[at + 2] == 0;
}

TEST(Minimap, ARightBendIsDrawnTurningRightAndEveryCarsIconSitsOnTheLine) {
  coursetest::TempDir dir;
  // North 2000 units, then a right turn: east 2000 units.
  const std::string path = dir.Write(
      "map1/map1.xml", coursetest::CourseText({{0, 0, 0}, {0, 0, 2000}, {2000, 0, 2000}}, /*loop=*/0, /*laps=*/1));
  CZuvRaceGame race;
  race.LoadWithoutModels();
  ASSERT_EQ(race.LoadCourseFrom({path}), 1);
  CRaceHud hud;
  const std::vector<uint8_t> bmp = hud.MiniMapBitmap(race.Course().m_arRoadPiece);
  const MiniMapRange& r = hud.Range();
  ASSERT_EQ(bmp.size(), 30054u);

  // Picture pixels of the first, the corner and the last piece's centre line.
  CMaterial piece;
  auto pixelOf = [&](size_t i) {
    piece.SetRoadPiece(*race.Course().m_arRoadPiece[i]);
    const plat::Vec3 c = piece.GetLanePos(0);
    const float E = static_cast<float>(std::max(r.nMaxX - r.nMinX, r.nMaxZ - r.nMinZ));
    return std::pair<int, int>{static_cast<int>((c.x - r.nMinX) * 100 / E), static_cast<int>((r.nMaxZ - c.z) * 100 / E)};
  };
  const size_t n = race.Course().m_arRoadPiece.size();
  const auto start = pixelOf(0), early = pixelOf(n / 5), late = pixelOf(n - 1 - n / 5), end = pixelOf(n - 1);
  EXPECT_TRUE(Blue(bmp, start.first, start.second));
  EXPECT_TRUE(Blue(bmp, end.first, end.second));
  // It starts at the bottom and heads up the map (rows count downward), and ends heading to
  // the right: turning clockwise on the screen, as the driver turns.
  EXPECT_GT(start.second, 80);
  EXPECT_LT(early.second, start.second);
  EXPECT_GT(end.first, late.first);
  const int d1x = early.first - start.first, d1y = early.second - start.second;
  const int d2x = end.first - late.first, d2y = end.second - late.second;
  EXPECT_GT(d1x * d2y - d1y * d2x, 0) << "the bend turns left on the map";

  // The map board as the race loads it; an icon's point, taken back through the board's
  // scaling into picture pixels, is on the blue line for a car on any piece.
  const std::string bmpPath = dir.path() + "/map.bmp";
  std::ofstream(bmpPath, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
  hud.LoadMiniMap(dir.path());
  ASSERT_TRUE(hud.MiniMapBoard().m_pBoardTexture);
  const plat::gfx::Texture& t = *hud.MiniMapBoard().m_pBoardTexture;
  const float sx = 1.5f * t.Width() / t.SourceWidth(), sy = 1.5f * t.Height() / t.SourceHeight();
  for (size_t i = 0; i < n; i += 7) {
    piece.SetRoadPiece(*race.Course().m_arRoadPiece[i]);
    const plat::Vec3 at = hud.MiniMapPoint(piece.GetLanePos(0));
    const int px = static_cast<int>(std::floor((at.x - 10) / sx)), py = static_cast<int>(std::floor((at.y - 10) / sy));
    EXPECT_TRUE(Blue(bmp, px, py)) << "piece " << i << " at (" << at.x << ", " << at.y << ") is off the line";
  }
}

}  // namespace
