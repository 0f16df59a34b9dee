// The spoken main menu and the list screens behind it, heard as a player hears them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/graphics.h"

namespace fs = std::filesystem;

namespace {

using scenario::Keys;
std::string ReadAll(const fs::path& p) { return scenario::ReadAll(p.string()); }

const char* const kMenuGuide =
    "ターベルつーきどう、エンターキーでゲームかいし、じょうげキーでほかモードへうつります";
const std::vector<std::string> kReadings = {
    "レースいち",   "レースに",   "レースさん", "キャノンボール", "テストそうこう", "はしりかたきょうしつ",
    "おんせいかくにん", "おんりょうせってい", "せってい", "ヘルプ", "ネットたいせん", "アップデート", "しゅうりょう"};
const char* const kCourseModeGuide =
    "コースモードをせんたくします、じょうげキーでこうもくいどう.エンターでけってい、ノーマル";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The click files played at time t, by their last path component.
const auto& ClicksAt = scenario::PlaysAt;

// The clicks are only heard when the data set has them, or when the sound layer reports
// every play; a tree without either can still check what is spoken.
bool ClicksHeard(const scenario::Run& run) {
  if (fs::exists(fs::path(run.programDir) / "sound" / "ClickUpDown.zwv")) return true;
  for (const auto& e : run.Of("sound"))
    if (e.Get("op") == "play") return true;
  return false;
}

// A program folder of its own with three short click sounds, so the clicks can be heard
// whatever the built data set holds.
std::string ClickFolder() {
  fs::path dir = fs::temp_directory_path() / ("tarvel_menu_clicks_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sound");
  for (const char* name : {"ClickOK.zwv", "ClickUpDown.zwv", "ClickNG.zwv"}) {
    const uint32_t samples = 800, bytes = samples * 2;
    std::ofstream out(dir / "sound" / name, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4); u32(36 + bytes); out.write("WAVE", 4);
    out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    out.write("data", 4); u32(bytes);
    for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>((i / 8) % 2 ? 8000 : -8000));
  }
  return dir.string();
}

TEST(MainMenu, EveryItemIsReadWithItsClickAndEnterLeadsToTheCourseModeList) {
  std::ostringstream script;
  std::vector<long> downs, ups;
  long t = Keys(script, 1000, 300, "Down", 12, &downs);
  const long ngDown = t;
  script << ngDown << " key Down\n";
  const long letter = ngDown + 300;
  script << letter << " key A\n";
  t = Keys(script, letter + 300, 300, "Up", 12, &ups);
  const long enter = t;
  script << enter << " key Enter\n";
  const long esc = enter + 3000;
  script << esc << " key Esc\n";
  script << esc + 1000 << " end\n";

  scenario::Options opt;
  opt.programDir = ClickFolder();
  scenario::Run run = scenario::RunGame(script.str(), opt);
  fs::remove_all(opt.programDir);
  ASSERT_EQ(run.exitCode, 0);

  std::vector<std::string> expected = {kMenuGuide};
  for (int i = 1; i <= 12; ++i) expected.push_back(kReadings[i]);
  expected.push_back(kReadings[12]);  // the thirteenth Down stays on the last item
  expected.push_back(kReadings[12]);  // a letter key reads it again
  for (int i = 11; i >= 0; --i) expected.push_back(kReadings[i]);
  expected.push_back(kCourseModeGuide);
  expected.push_back(kMenuGuide);  // Esc goes back to the menu
  EXPECT_EQ(run.Spoken(), expected);

  // Each word comes at its key.
  std::vector<long> speakTimes;
  for (const auto& e : run.Of("speak")) speakTimes.push_back(e.t);
  ASSERT_EQ(speakTimes.size(), expected.size());
  EXPECT_EQ(speakTimes[0], 0);
  for (size_t i = 0; i < downs.size(); ++i) EXPECT_EQ(speakTimes[1 + i], downs[i]);

  std::vector<std::pair<long, std::string>> scenes;
  for (const auto& e : run.Of("scene")) scenes.emplace_back(e.t, e.Get("id"));
  std::vector<std::pair<long, std::string>> wantScenes = {{0, "0"}, {enter, "8"}, {esc, "0"}};
  EXPECT_EQ(scenes, wantScenes);
  EXPECT_EQ(run.Of("exit").size(), 1u) << "Esc must never end the program";

  if (!ClicksHeard(run)) {
    GTEST_SKIP() << "no click files in " << run.programDir << " and no sound plays reported";
  }
  for (long d : downs) EXPECT_EQ(ClicksAt(run, d), std::vector<std::string>{"ClickUpDown.zwv"}) << "at " << d;
  EXPECT_EQ(ClicksAt(run, ngDown), (std::vector<std::string>{"ClickNG.zwv", "ClickUpDown.zwv"}));
  EXPECT_EQ(ClicksAt(run, letter), std::vector<std::string>{"ClickUpDown.zwv"});
  EXPECT_EQ(ClicksAt(run, enter), std::vector<std::string>{"ClickOK.zwv"});

  // The Enter click is not cut by the switch that follows it.
  for (const auto& e : run.Of("sound")) {
    if (e.t >= enter && e.Get("op") == "stop") {
      EXPECT_FALSE(EndsWith(e.Get("file"), "ClickOK.zwv")) << e.raw;
    }
  }
}

TEST(MainMenu, DisplaySettingsStoreTheirThreeStepsAndEndWithTheRestartNotice) {
  std::ostringstream script;
  long t = Keys(script, 500, 200, "Down", 8);  // to "設定"
  script << t << " key Enter\n";              // step 0: the display
  script << t + 500 << " key Down\n";
  script << t + 700 << " key Enter\n";        // 白黒画面: yakan 1
  script << t + 1200 << " key Enter\n";       // step 1 keeps line 0: gaidance_road 0
  script << t + 1700 << " key Down\n";
  script << t + 1900 << " answer 1\n";
  script << t + 2000 << " key Enter\n";       // step 2 line 1: mause 1, then the notice
  script << t + 3000 << " end\n";

  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);

  std::vector<std::string> ids;
  for (const auto& e : run.Of("scene")) ids.push_back(e.Get("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "40", "40", "40", "0"}));

  // Each step's guide ends with that step's first line.
  std::vector<std::string> guides;
  for (const auto& s : run.Spoken())
    if (s.rfind("がめんせっていをせんたくします", 0) == 0) guides.push_back(s);
  ASSERT_EQ(guides.size(), 3u);
  EXPECT_TRUE(EndsWith(guides[0], "、つうじょうがめん")) << guides[0];
  EXPECT_TRUE(EndsWith(guides[1], "、どうろちゅうおうからはなれたときにおとをならす")) << guides[1];
  EXPECT_TRUE(EndsWith(guides[2], "、まうすをしようする")) << guides[2];

  auto boxes = run.Of("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Get("text"), "再起動後に有効になります");
  EXPECT_EQ(boxes[0].t, t + 2000);
  auto scenes = run.Of("scene");
  EXPECT_EQ(scenes.back().t, t + 2000);

  std::string ini = ReadAll(fs::path(run.dir) / "config/Brennick/Tarvel2/main.ini");
  EXPECT_NE(ini.find("\nyakan=dword:1\n"), std::string::npos);
  EXPECT_NE(ini.find("\ngaidance_road=dword:0\n"), std::string::npos);
  EXPECT_NE(ini.find("\nmause=dword:1\n"), std::string::npos);
}

TEST(MainMenu, ARaceIsChosenThroughTheListsUpToTheRace) {
  // レース2, normal mode with nothing won yet: no course list, straight to the equipment.
  std::string script =
      "500 key Down\n"
      "1000 key Enter\n"   // course mode
      "2000 key Enter\n"   // ノーマル -> equipment
      "3000 key Down\n"
      "3500 key Esc\n"     // back to the menu
      "4000 key Enter\n"   // cursor starts again at レース1
      "5000 key Enter\n"
      "6000 key Enter\n"   // equipment line 0 -> the race
      "7000 end\n";
  scenario::Run run = scenario::RunGame(script);
  ASSERT_EQ(run.exitCode, 0);
  std::vector<std::string> ids;
  for (const auto& e : run.Of("scene")) ids.push_back(e.Get("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "8", "7", "0", "8", "7", "1"}));
  std::vector<std::string> spoken = run.Spoken();
  ASSERT_GE(spoken.size(), 4u);
  EXPECT_EQ(spoken[3],
            "オプションをせんたくします、じょうげキーでこうもくいどう.えんたーキーでそうびをせんたくします、タイヤ、スタッドレス");
  EXPECT_EQ(spoken[4], "ハンドル、パワステ");
  // Music: the menu asks for its tune, every other scene stops it.
  auto music = run.Of("music");
  ASSERT_GE(music.size(), 2u);
  EXPECT_EQ(music[0].Get("op"), "play");
  EXPECT_TRUE(EndsWith(music[0].Get("file"), "bgm\\menu_bak.zwv") || EndsWith(music[0].Get("file"), "bgm/menu_bak.zwv"))
      << music[0].raw;
  EXPECT_EQ(music[1].Get("op"), "stop");
  EXPECT_EQ(music[1].t, 1000);
}

}  // namespace

namespace {

// The main menu as a sighted player sees it: the title picture at the top left and the
// thirteen items with the cursor line in yellow.
TEST(MainMenu, TheFrameShowsTheTitleAndTheCursorLineInYellow) {
  scenario::Run run = scenario::RunGame("500 shot menu\n700 end\n");
  ASSERT_EQ(run.exitCode, 0);
  plat::gfx::Picture pic;
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/menu.png", &pic));
  EXPECT_EQ(pic.width, 1280);
  EXPECT_EQ(pic.height, 1024);
  auto at = [&](int x, int y) { return pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFFu; };
  auto count = [&](int x0, int y0, int x1, int y1, auto pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(at(x, y)) ? 1 : 0;
    return n;
  };
  auto yellow = [](uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) < 80; };
  auto white = [](uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200; };
  auto lit = [](uint32_t c) { return c != 0; };
  // The title picture lands from (99, 45), 0.7 times its size, above the first line (y 100).
  EXPECT_GT(count(100, 46, 500, 95, lit), 2000);
  // Line 0 (the cursor) is yellow, line 1 is white and not yellow.
  EXPECT_GT(count(100, 100, 400, 145, yellow), 200);
  EXPECT_GT(count(100, 150, 400, 195, white), 200);
  EXPECT_EQ(count(100, 150, 400, 195, yellow), 0);
  // The last item, 終了, is drawn at y 700.
  EXPECT_GT(count(100, 700, 300, 745, white), 100);
}

}  // namespace
