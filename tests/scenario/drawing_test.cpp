// A headless run draws pixels only for its shots. Skipping them must change nothing else:
// the same trace, the same mix and the same shots as a run that draws every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control_client.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

struct Drawn {
  scenario::Run run;
  std::string wav, shot;
};

Drawn RaceWithAShot(bool drawAll) {
  // Into race 1, the start, a drive with steering (box tests against walls and cars), a shot.
  const char* script =
      "1000 key Enter\n2000 key Enter\n3000 key Enter\n"
      "9000 hold Up 14000\n15000 hold Left 700\n18000 hold Right 900\n"
      "20000 shot race\n21000 key Esc\n23000 end\n";
  Drawn d;
  std::string wav = (fs::temp_directory_path() / ("tarvel_draw_" + std::to_string(::getpid()) + "_" + std::to_string(drawAll) + ".wav")).string();
  scenario::Options opt;
  opt.env = {"TARVEL_AUDIO_OUT=" + wav};
  if (drawAll) opt.env.push_back("TARVEL_DRAW=always");
  d.run = scenario::RunGame(script, opt);
  d.wav = scenario::ReadAll(wav);
  d.shot = scenario::ReadAll(d.run.dir + "/frames/race.png");
  fs::remove(wav);
  return d;
}

TEST(HeadlessDrawing, SkippingThePixelsOfUnshotFramesChangesNoEventSampleOrShot) {
  Drawn all = RaceWithAShot(true), some = RaceWithAShot(false);
  ASSERT_EQ(all.run.exitCode, 0);
  ASSERT_EQ(some.run.exitCode, 0);
  ASSERT_FALSE(all.run.Of("scene").empty());
  EXPECT_EQ(scenario::TraceLines(some.run), scenario::TraceLines(all.run));
  EXPECT_FALSE(all.wav.empty());
  EXPECT_TRUE(some.wav == all.wav) << "the mixes differ";
  EXPECT_FALSE(all.shot.empty());
  EXPECT_TRUE(some.shot == all.shot) << "the shot differs";
}

TEST(HeadlessDrawing, AShotAskedOverTheSocketIsTakenAtTheNextFrame) {
  bool before = true, after = false;
  scenario::Run run = scenario::RunControlled({}, [&](scenario::Controller& c, const std::string& dir) {
    std::vector<int16_t> mix;
    ASSERT_TRUE(c.Step(1000, &mix));
    ASSERT_EQ(c.Command("shot menu"), "ok");
    const fs::path png = fs::path(dir) / "frames" / "menu.png";
    before = fs::exists(png);  // the last frame was not drawn: nothing to take yet
    ASSERT_TRUE(c.Step(200, &mix));
    after = fs::exists(png) && fs::file_size(png) > 0;
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

}  // namespace
