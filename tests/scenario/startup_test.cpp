// Start-up and shutdown of the whole game, run headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Startup, FirstRunShowsTheMenuWritesSettingsAndShutsDownCleanly) {
  scenario::Run run = scenario::RunGame("5000 end\n");
  ASSERT_EQ(run.exitCode, 0);
  auto scenes = run.Of("scene");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.front().Get("id"), "0");
  EXPECT_EQ(scenes.front().t, 0);
  auto exits = run.Of("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].t, 5000);
  EXPECT_EQ(exits[0].Get("code"), "0");

  std::string ini = ReadAll(fs::path(run.dir) / "config/Brennick/Tarvel2/main.ini");
  EXPECT_NE(ini.find("INIT_START=dword:1"), std::string::npos);
  EXPECT_NE(ini.find("EXEC_PATH=sz:" + fs::canonical(run.programDir).string() + "\n"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(fs::path(run.dir) / "data/BRENNICK/TARVEL2/temp"));

  // The game tick and the render timer run at 100 ms from the start.
  bool tick = false, render = false;
  for (const auto& t : run.Of("timer")) {
    if (t.Get("id") == "1" && t.Get("ms") == "100") tick = true;
    if (t.Get("id") == "9998" && t.Get("ms") == "100") render = true;
  }
  EXPECT_TRUE(tick);
  EXPECT_TRUE(render);
}

TEST(Startup, SettingsSurviveARunAndASecondRun) {
  scenario::Run first = scenario::RunGame("100 end\n");
  ASSERT_EQ(first.exitCode, 0);
  fs::path ini = fs::path(first.dir) / "config/Brennick/Tarvel2/main.ini";
  std::string text = ReadAll(ini);
  // A value this program only stores is kept across runs.
  size_t p = text.find("color_masu=dword:6");
  ASSERT_NE(p, std::string::npos);
  text.replace(p, 18, "color_masu=dword:4");
  { std::ofstream(ini) << text; }
  scenario::Options opt;
  opt.reuseDir = first.dir;
  scenario::Run second = scenario::RunGame("100 end\n", opt);
  ASSERT_EQ(second.exitCode, 0);
  EXPECT_NE(ReadAll(ini).find("color_masu=dword:4"), std::string::npos);
}

}  // namespace
