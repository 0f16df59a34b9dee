// The settings file as a player keeps it across runs, hand edits included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// One line a player typed by hand (the README's own untyped form, a wrong value, a stray
// blank) must not throw away the course progress and the name: the course list still offers
// the six courses reached, and the file keeps them after the run.
TEST(SettingsFile, OneBadLineKeepsEveryOtherValue) {
  scenario::Run first = scenario::RunGame("100 end\n");
  ASSERT_EQ(first.exitCode, 0);
  fs::path ini = fs::path(first.dir) / "config/Brennick/Tarvel2/main.ini";
  std::string text = scenario::ReadAll(ini.string());
  auto set = [&](const std::string& key, const std::string& value) {
    size_t p = text.find("\n" + key + "=");
    ASSERT_NE(p, std::string::npos) << key;
    size_t e = text.find('\n', p + 1);
    text.replace(p + 1, e - p - 1, key + "=" + value);
  };
  set("game_stage_0_0", "dword:5");
  set("name", "sz:たろう");
  text += "service_host=localhost\nlevel=dword:two\n \n";
  { std::ofstream(ini) << text; }

  // Race 1, normal courses, then down the course list past its end.
  std::ostringstream script;
  script << "1000 key Enter\n2500 key Enter\n";
  long t = scenario::Keys(script, 4000, 400, "Down", 6);
  script << t + 1000 << " end\n";
  scenario::Options opt;
  opt.reuseDir = first.dir;
  scenario::Run second = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(second.exitCode, 0);
  auto spoken = second.Spoken();
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), "ろくコース"), spoken.end());
  EXPECT_EQ(std::find(spoken.begin(), spoken.end(), "ななコース"), spoken.end());

  std::string after = scenario::ReadAll(ini.string());
  EXPECT_NE(after.find("\ngame_stage_0_0=dword:5\n"), std::string::npos);
  EXPECT_NE(after.find("\nname=sz:たろう\n"), std::string::npos);
  EXPECT_NE(after.find("\nservice_host=localhost\n"), std::string::npos);
  EXPECT_NE(after.find("\nlevel=dword:2\n"), std::string::npos);
}

}  // namespace
