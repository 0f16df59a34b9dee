// What a player is told when the program folder or the machine lets the game down: a sound
// file that is not a sound, a course that gives no road, no sound card at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// A program folder like the built one, with `folder/file` replaced by `content`.
std::string FolderWith(const std::string& name, const std::string& folder, const std::string& file,
                       const std::string& content) {
  fs::path at = fs::temp_directory_path() / ("tarvel_broken_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(at);
  fs::create_directories(at / folder);
  const fs::path data = fs::path(TARVEL_BUILD_DIR) / "data";
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().filename() != folder) fs::create_directory_symlink(e.path(), at / e.path().filename());
  for (const auto& e : fs::directory_iterator(data / folder))
    if (e.path().filename() != file) fs::create_symlink(e.path(), at / folder / e.path().filename());
  std::ofstream(at / folder / file, std::ios::binary) << content;
  return at.string();
}

std::vector<std::string> BoxTexts(const scenario::Run& run) {
  std::vector<std::string> out;
  for (const auto& e : run.Of("box")) out.push_back(e.Get("text"));
  return out;
}

// The main menu's up/down click is not a sound: its box comes once, not again at every key.
TEST(BrokenData, ABadSoundFileIsToldOnceNotAtEveryPlay) {
  scenario::Options opt;
  opt.programDir = FolderWith("click", "sound", "ClickUpDown.zwv", "RIFF....JUNKnot a wave at all");
  std::ostringstream script;
  script << "200 answer 1\n";
  long t = scenario::Keys(script, 1000, 300, "Down", 4);
  script << t << " answer 1\n" << t + 300 << " answer 1\n" << t + 1000 << " end\n";
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(BoxTexts(run), std::vector<std::string>{"これはWAVファイルではありません"});
  // The keys still read the menu.
  auto spoken = run.Spoken();
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), "テストそうこう"), spoken.end());
  fs::remove_all(opt.programDir);
}

// A broken menu music: the box says which file could not be played, once, and so does the log.
TEST(BrokenData, ABrokenMusicFileIsNamedInItsBox) {
  scenario::Options opt;
  opt.programDir = FolderWith("music", "bgm", "menu_bak.zwv", "RIFF....JUNKnot a wave at all");
  std::ostringstream script;
  script << "200 answer 1\n";
  const long enter = scenario::MenuItem(script, 1000, "音量設定", 200);  // the menu once more after it
  script << enter + 500 << " key Esc\n" << enter + 1500 << " end\n";
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  const std::string told = "bgm/menu_bak.zwv を再生できません（これはWAVファイルではありません）";
  EXPECT_EQ(BoxTexts(run), std::vector<std::string>{told});
  auto spoken = run.Spoken();
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), told + "、エンター"), spoken.end());
  bool logged = false;
  for (const auto& e : run.Of("log"))
    logged = logged || e.Get("text") == "music: bgm/menu_bak.zwv: これはWAVファイルではありません";
  EXPECT_TRUE(logged);
  fs::remove_all(opt.programDir);
}

// テスト走行 on a course that gives no road: a box says so, then the menu is back.
TEST(BrokenData, AnUnusableCourseIsToldAndTheMenuComesBack) {
  const std::string point = "<MAPPOINT>\r\n<X>0</X>\r\n<Y>0</Y>\r\n<Z>0</Z>\r\n<TEX1>0</TEX1>\r\n<TEX2>0</TEX2>\r\n"
                            "<MODE1>0</MODE1>\r\n<MODE2>0</MODE2>\r\n</MAPPOINT>\r\n";
  std::string nanPoint = point;
  nanPoint.replace(nanPoint.find("<X>0</X>"), 8, "<X>nan</X>");
  nanPoint.replace(nanPoint.find("<Z>0</Z>"), 8, "<Z>nan</Z>");
  const std::string nan = nanPoint + nanPoint;
  struct Case { const char* name; std::string course; };
  const Case cases[] = {
      {"empty", ""},
      {"onepoint", "<COURSE>\r\n<MAPLOOP>0</MAPLOOP>\r\n<BAISUU>1</BAISUU>\r\n" + point + "</COURSE>\r\n"},
      {"nan", "<COURSE>\r\n<MAPLOOP>0</MAPLOOP>\r\n<BAISUU>1</BAISUU>\r\n" + nan + "</COURSE>\r\n"},
  };
  for (const Case& c : cases) {
    scenario::Options opt;
    opt.programDir = FolderWith(c.name, "map2", "map1.xml", c.course);  // the test run's course
    std::ostringstream script;
    const long enter = scenario::MenuItem(script, 500, "テスト走行", 200);
    script << enter + 1500 << " answer 1\n" << enter + 4000 << " end\n";
    scenario::Run run = scenario::RunGame(script.str(), opt);
    ASSERT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(BoxTexts(run), std::vector<std::string>{"このコースは使えません。メニューにもどります"}) << c.name;
    std::vector<std::string> scenes;
    for (const auto& e : run.Of("scene")) scenes.push_back(e.Get("id"));
    ASSERT_GE(scenes.size(), 3u) << c.name;
    EXPECT_EQ(scenes.back(), "0") << c.name << ": back to the menu";
    auto spoken = run.Spoken();
    EXPECT_NE(std::find(spoken.begin(), spoken.end(), "このコースは使えません。メニューにもどります、エンター"), spoken.end())
        << c.name;
    fs::remove_all(opt.programDir);
  }
}

// A road picture that cannot be made: the box shows its path and says its name in words,
// and the race still loads.
TEST(BrokenData, ABrokenRoadPictureIsShownByPathAndSaidByName) {
  scenario::Options opt;
  opt.programDir = FolderWith("road", "image", "road001.png", "not a picture");
  std::ostringstream script;
  const long enter = scenario::MenuItem(script, 500, "テスト走行", 200);
  script << enter + 1500 << " answer 1\n" << enter + 4000 << " end\n";
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(BoxTexts(run), std::vector<std::string>{"image\\road001.pngテクスチャの作成に失敗しました"});
  auto spoken = run.Spoken();
  EXPECT_NE(std::find(spoken.begin(), spoken.end(), "画像ロード001のテクスチャの作成に失敗しました、エンター"), spoken.end());
  std::vector<std::string> scenes;
  for (const auto& e : run.Of("scene")) scenes.push_back(e.Get("id"));
  ASSERT_FALSE(scenes.empty());
  EXPECT_NE(scenes.back(), "0") << "the race goes on without the picture";
  fs::remove_all(opt.programDir);
}

// Without a sound card nothing can be heard: the window says so, once.
TEST(BrokenData, NoSoundCardIsShownInABox) {
  scenario::Options opt;
  opt.env = {"TARVEL_AUDIO_FAIL=nodevice"};
  scenario::Run run = scenario::RunGame("300 answer 1\n1000 key Down\n1500 key Down\n3000 end\n", opt);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(BoxTexts(run), std::vector<std::string>{"サウンドデバイスが見つかりません。音は出ません"});
}

}  // namespace
