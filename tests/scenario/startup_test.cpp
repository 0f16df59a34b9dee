// Start-up and shutdown of the whole game, run headless.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) { return scenario::ReadAll(p.string()); }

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
  // Logging is switched on at the end of start-up, which makes the log folder beside the binary.
  EXPECT_TRUE(fs::is_directory(fs::path(TARVEL_BUILD_DIR) / "Log"));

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

namespace {

// The live category volumes are held at -4000 and stored back at shutdown; the user strings
// go back too, whatever ends the run.
TEST(Startup, VolumesAreClampedAndStoredBackWithTheUserStrings) {
  scenario::Run first = scenario::RunGame("100 end\n");
  ASSERT_EQ(first.exitCode, 0);
  fs::path ini = fs::path(first.dir) / "config/Brennick/Tarvel2/main.ini";
  std::string text = ReadAll(ini);
  auto set = [&](const std::string& key, const std::string& value) {
    size_t p = text.find("\n" + key + "=");
    ASSERT_NE(p, std::string::npos) << key;
    size_t e = text.find('\n', p + 1);
    text.replace(p + 1, e - p - 1, key + "=" + value);
  };
  set("soundvol_3", "dword:-5000");
  set("soundvol_2", "dword:-5000");
  set("soundvol_1", "dword:-1200");
  set("name", "sz:たろう");
  set("eria", "sz:大阪");
  { std::ofstream(ini) << text; }
  scenario::Options opt;
  opt.reuseDir = first.dir;
  scenario::Run second = scenario::RunGame("300 end\n", opt);  // the window is closed
  ASSERT_EQ(second.exitCode, 0);
  std::string after = ReadAll(ini);
  EXPECT_NE(after.find("\nsoundvol_2=dword:-4000\n"), std::string::npos);
  EXPECT_NE(after.find("\nsoundvol_3=dword:-300\n"), std::string::npos) << "speech comes up to where it is heard";
  EXPECT_NE(after.find("\nsoundvol_1=dword:-1200\n"), std::string::npos);
  EXPECT_NE(after.find("\nname=sz:たろう\n"), std::string::npos);
  EXPECT_NE(after.find("\neria=sz:大阪\n"), std::string::npos);
  EXPECT_NE(after.find("\nsyogai=sz:視覚障害\n"), std::string::npos);
}

// A second copy started by hand is refused with a spoken box and ends; the first keeps running.
TEST(Startup, ASecondCopyIsRefused) {
  scenario::Run first = scenario::RunGame("100 end\n");
  ASSERT_EQ(first.exitCode, 0);
  // Hold the marker as a running first copy would.
  std::string marker = first.dir + "/runtime/Tarvel2.instance";
  int fd = ::open(marker.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  scenario::Options opt;
  opt.reuseDir = first.dir;
  scenario::Run second = scenario::RunGame("50 answer 1\n60000 end\n", opt);
  ::close(fd);
  ASSERT_EQ(second.exitCode, 0);
  auto boxes = second.Of("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Get("text"), "二重起動はできません");
  auto spoken = second.Spoken();
  ASSERT_FALSE(spoken.empty());
  EXPECT_EQ(spoken.front(), "二重起動はできません、エンター");  // with the key the box shows
  // It ends as soon as its loop runs, long before the script would end it.
  ASSERT_EQ(second.Of("exit").size(), 1u);
  EXPECT_LT(second.Of("exit")[0].t, 1000);
}

}  // namespace
