// The race as seen at two window sizes: the player's own car is a small part of the 3D
// picture, the road is seen far ahead, and the speedometer stands whole inside the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "platform/graphics.h"

namespace fs = std::filesystem;

namespace {

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  long count = 0;
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    ++count;
  }
  long Area() const { return right < left ? 0 : long(right - left + 1) * (bottom - top + 1); }
};

bool Near(uint32_t px, int r, int g, int b, int tolerance) {
  return std::abs(int((px >> 16) & 0xFF) - r) <= tolerance && std::abs(int((px >> 8) & 0xFF) - g) <= tolerance &&
         std::abs(int(px & 0xFF) - b) <= tolerance;
}

struct Size {
  int w, h;
};

class RaceView : public ::testing::TestWithParam<Size> {};

TEST_P(RaceView, TheOwnCarTakesUnderAThirdTheRoadIsSeenAheadAndTheHudFits) {
  const Size size = GetParam();
  // Race 1, course 1, driven a little way along the road; the shot is taken while driving.
  const char* script =
      "1000 key Enter\n2000 key Enter\n3000 key Enter\n9000 hold Up 12000\n20000 shot race\n21000 key Esc\n23000 end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_DESKTOP=" + std::to_string(size.w) + "x" + std::to_string(size.h)};
  scenario::Run run = scenario::RunGame(script, opt);
  ASSERT_EQ(run.exitCode, 0);
  plat::gfx::Picture pic;
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/race.png", &pic));
  ASSERT_EQ(pic.width, size.w);
  ASSERT_EQ(pic.height, size.h);
  // The 3D picture is what the message panel over the lower fifth leaves.
  const int view = (size.h / 5) * 4 + 1;
  auto at = [&](int x, int y) { return pic.pixels[size_t(y) * size.w + x]; };
  Box rim;
  long farRoad = 0;
  for (int y = 0; y < view; ++y)
    for (int x = 0; x < size.w; ++x) {
      const uint32_t px = at(x, y);
      if (Near(px, 66, 66, 74, 3)) rim.Add(x, y);  // the speedometer's rim, in the board's 5-bit colour
      const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
      // Road grey in the upper half of the view: the road far down the course.
      if (y < view / 2 && r > 60 && r < 140 && std::abs(r - g) < 6 && b >= r && b - r < 10) ++farRoad;
    }
  // The own car: its red body (lit by itself), glass and tyres, as one shape grown from the
  // lowest body pixel of the middle column, where the chase view keeps it.
  auto carColour = [&](uint32_t px) {
    return Near(px, 254, 34, 34, 8) || Near(px, 124, 177, 230, 8) || Near(px, 24, 24, 33, 8) ||
           (((px >> 16) & 0xFF) > 180 && ((px >> 8) & 0xFF) < 70 && (px & 0xFF) < 70);
  };
  int seedY = -1;
  for (int y = view - 1; y >= 0 && seedY < 0; --y)
    if (Near(at(size.w / 2, y), 254, 34, 34, 8)) seedY = y;
  ASSERT_GE(seedY, 0) << "no own car in the middle of the view";
  std::vector<char> seen(size_t(size.w) * view, 0);
  std::vector<std::pair<int, int>> todo = {{size.w / 2, seedY}};
  Box car;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= size.w || y >= view || seen[size_t(y) * size.w + x]) continue;
    seen[size_t(y) * size.w + x] = 1;
    if (!carColour(at(x, y))) continue;
    car.Add(x, y);
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  const double share = double(car.count) / (double(size.w) * view);
  std::printf("%dx%d: the own car covers %.1f %% of the 3D picture\n", size.w, size.h, 100 * share);
  EXPECT_GT(share, 0.02) << "the own car is seen";
  EXPECT_LT(share, 1.0 / 3);
  EXPECT_GT(farRoad, 2000) << "the road ahead is seen";
  ASSERT_GT(rim.count, 100) << "the speedometer is drawn";
  EXPECT_LT(rim.right, size.w - 4) << "the speedometer runs off the right edge";
  EXPECT_GT(rim.top, 0);
  fs::remove_all(run.dir);
}

INSTANTIATE_TEST_SUITE_P(Windows, RaceView, ::testing::Values(Size{1280, 1024}, Size{1024, 768}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

// The share of the message panel's area (the lower fifth) in its day colour, light yellow.
double PanelShare(const plat::gfx::Picture& pic) {
  long panel = 0, all = 0;
  for (int y = (pic.height / 5) * 4 + 1; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x, ++all)
      if (Near(pic.pixels[size_t(y) * pic.width + x], 255, 255, 128, 8)) ++panel;
  return all ? double(panel) / double(all) : 0;
}

// The endurance run shows its commentary in the message panel, as every other race does.
TEST(EnduranceView, TheMessagePanelStandsOverTheLowerFifthAsInARace) {
  std::ostringstream endurance;
  const long start = scenario::ToEnduranceRace(endurance);
  endurance << start + 11000 << " hold Up 6000\n" << start + 16000 << " shot race\n";
  endurance << start + 17000 << " key Esc\n" << start + 19000 << " end\n";
  const char* race = "1000 key Enter\n2000 key Enter\n3000 key Enter\n9000 hold Up 6000\n14000 shot race\n"
                     "15000 key Esc\n17000 end\n";
  double share[2] = {0, 0};
  int i = 0;
  for (const std::string& script : {endurance.str(), std::string(race)}) {
    scenario::Run run = scenario::RunGame(script);
    ASSERT_EQ(run.exitCode, 0);
    plat::gfx::Picture pic;
    ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/race.png", &pic));
    share[i++] = PanelShare(pic);
    fs::remove_all(run.dir);
  }
  EXPECT_GT(share[1], 0.5) << "the race's panel";
  EXPECT_GT(share[0], 0.5) << "the endurance run's panel";
}

}  // namespace
