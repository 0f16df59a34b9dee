// The spoken main menu and the list screens behind it, heard as a player hears them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>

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

// The three settings steps: each says what it sets and the value set now, and opens on it.
const char* const kSettingGuides[3] = {
    "がめんせっていをせんたくします、じょうげキーでこうもくいどう.エンターでけってい、いまのせっていは、",
    "ガイドおんのならしかたをせんたくします、じょうげキーでこうもくいどう.エンターでけってい、いまのせっていは、",
    "マウスのしようをせんたくします、じょうげキーでこうもくいどう.エンターでけってい、いまのせっていは、"};

std::vector<std::string> SettingGuides(const scenario::Run& run) {
  std::vector<std::string> out;
  for (const auto& s : run.Spoken())
    for (const char* g : kSettingGuides)
      if (s.rfind(g, 0) == 0) out.push_back(s);
  return out;
}

bool IniHas(const scenario::Run& run, const std::string& key, int value) {
  const std::string ini = ReadAll(fs::path(run.dir) / "config/Brennick/Tarvel2/main.ini");
  return ini.find("\n" + key + "=dword:" + std::to_string(value) + "\n") != std::string::npos;
}

TEST(MainMenu, DisplaySettingsStoreTheirThreeStepsAndSayWhenTheyTakeEffect) {
  std::ostringstream script;
  long t = scenario::MenuItem(script, 500, "設定", 200);  // step 0: the display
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

  const std::vector<std::string> guides = SettingGuides(run);
  EXPECT_EQ(guides, (std::vector<std::string>{std::string(kSettingGuides[0]) + "つうじょうがめん",
                                              std::string(kSettingGuides[1]) + "どうろちゅうおうからはなれたときにおとをならす",
                                              std::string(kSettingGuides[2]) + "まうすをしようする"}));

  auto boxes = run.Of("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Get("text"), "画面の設定はすぐに、ガイド音の設定は次のレースから有効になります");
  EXPECT_EQ(boxes[0].t, t + 2000);
  auto scenes = run.Of("scene");
  EXPECT_EQ(scenes.back().t, t + 2000);

  EXPECT_TRUE(IniHas(run, "yakan", 1));
  EXPECT_TRUE(IniHas(run, "gaidance_road", 0));
  EXPECT_TRUE(IniHas(run, "mause", 1));
}

// A player who only listens: each step opens on and says the stored value, and Esc at any step
// goes back with every stored value kept.
TEST(MainMenu, EscInTheSettingsKeepsWhatIsStored) {
  scenario::Run first = scenario::RunGame("100 end\n");
  ASSERT_EQ(first.exitCode, 0);
  const fs::path ini = fs::path(first.dir) / "config/Brennick/Tarvel2/main.ini";
  std::string text = ReadAll(ini);
  for (const char* key : {"yakan", "gaidance_road", "mause"}) {
    const size_t p = text.find(std::string("\n") + key + "=");
    ASSERT_NE(p, std::string::npos) << key;
    text.replace(p + 1, text.find('\n', p + 1) - p - 1, std::string(key) + "=dword:1");
  }
  { std::ofstream(ini) << text; }

  std::ostringstream script;
  const long open1 = scenario::MenuItem(script, 500, "設定", 200), esc1 = open1 + 500;  // Esc at step 0
  script << esc1 << " key Esc\n";
  const long open2 = scenario::MenuItem(script, esc1 + 500, "設定", 200), esc2 = open2 + 1000;
  script << open2 + 500 << " key Enter\n" << esc2 << " key Esc\n";  // Enter keeps step 0's 1, Esc at step 1
  const long open3 = scenario::MenuItem(script, esc2 + 500, "設定", 200), esc3 = open3 + 1500;
  script << open3 + 500 << " key Enter\n" << open3 + 1000 << " key Enter\n";
  script << esc3 << " key Esc\n" << esc3 + 1000 << " end\n";  // Esc at step 2
  scenario::Options opt;
  opt.reuseDir = first.dir;
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);

  std::vector<std::pair<long, std::string>> scenes;
  for (const auto& e : run.Of("scene")) scenes.emplace_back(e.t, e.Get("id"));
  const std::vector<std::pair<long, std::string>> want = {
      {0, "0"},         {open1, "40"},        {esc1, "0"},           {open2, "40"}, {open2 + 500, "40"},
      {esc2, "0"},      {open3, "40"},        {open3 + 500, "40"},   {open3 + 1000, "40"}, {esc3, "0"}};
  EXPECT_EQ(scenes, want);
  const std::vector<std::string> guides = SettingGuides(run);
  ASSERT_EQ(guides.size(), 6u);
  for (size_t i : {0, 1, 3}) EXPECT_EQ(guides[i], std::string(kSettingGuides[0]) + "しろくろがめん") << i;
  for (size_t i : {2, 4}) EXPECT_EQ(guides[i], std::string(kSettingGuides[1]) + "ちかづいてきたときにおとをならす") << i;
  EXPECT_EQ(guides[5], std::string(kSettingGuides[2]) + "まうすをしようしない");
  EXPECT_TRUE(run.Of("box").empty()) << "no notice when nothing was set through";

  EXPECT_TRUE(IniHas(run, "yakan", 1));
  EXPECT_TRUE(IniHas(run, "gaidance_road", 1));
  EXPECT_TRUE(IniHas(run, "mause", 1));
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

// The menu's cars drive below its text, never over it: at 1280 x 1024 in a lane of their own,
// and at 1024 x 768, where there is no room below 終了, not at all. Shot while they cross the
// whole width.
TEST(MainMenu, TheCarsNeverCoverTheMenuText) {
  struct Size { const char* desktop; int width, height; bool carsShown; };
  for (const Size& size : {Size{"1280x1024", 1280, 1024, true}, Size{"1024x768", 1024, 768, false}}) {
    std::ostringstream script;
    for (int k = 0; k < 8; ++k) script << 1000 + 4000 * k << " shot cars" << k << "\n";
    script << "33000 end\n";
    scenario::Options opt;
    opt.env = {std::string("TARVEL_DESKTOP=") + size.desktop};
    scenario::Run run = scenario::RunGame(script.str(), opt);
    ASSERT_EQ(run.exitCode, 0) << size.desktop;
    // A car's body or windows: coloured, and neither grey nor the yellow of the cursor line.
    auto car = [](uint32_t c) {
      const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      return std::abs(r - g) >= 40 && (std::abs(g - b) >= 60 || std::abs(r - b) >= 60);
    };
    const int textBottom = 100 + 50 * 12 + 48;
    long below = 0;
    for (int k = 0; k < 8; ++k) {
      plat::gfx::Picture pic;
      ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/cars" + std::to_string(k) + ".png", &pic));
      ASSERT_EQ(pic.width, size.width);
      long over = 0;
      for (int y = 95; y < std::min(textBottom + 2, pic.height); ++y)
        for (int x = 0; x < pic.width; ++x) over += car(pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFFu);
      for (int y = textBottom + 2; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) below += car(pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFFu);
      EXPECT_EQ(over, 0) << size.desktop << ", shot " << k << ": car pixels among the menu's lines";
    }
    EXPECT_EQ(below > 0, size.carsShown) << size.desktop;
  }
}

}  // namespace
