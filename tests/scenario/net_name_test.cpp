// The way to a net match as a player takes it: the name typed in the game window at the first
// start, and a name the lobby would refuse said before the game closes, the player staying.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"
#include "platform/graphics.h"

namespace fs = std::filesystem;

namespace {

bool Heard(const scenario::Run& run, const std::string& part) {
  for (const auto& s : run.Spoken())
    if (s.find(part) != std::string::npos) return true;
  return false;
}

// From the first menu item down to "ネット対戦" and Enter; the time after.
long ChooseNetMatch(std::ostream& script, long start) {
  return scenario::MenuItem(script, start, "ネット対戦", 200) + 200;
}

TEST(NetName, AFreshProfileTypesItsNameInTheGameWindowAndGoesToTheLobby) {
  std::ostringstream script;
  script << "200 text たろう\n250 shot entry\n300 key Enter\n"  // name
            "400 text 大阪\n500 key Enter\n"     // area
            "600 key Enter\n";                    // disability description, as preset
  long t = ChooseNetMatch(script, 1500);
  script << t + 5000 << " end\n";  // only reached when the game did not close for the match
  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Heard(run, "名前を入力してください")) << "the entry is spoken before the menu";
  EXPECT_TRUE(Heard(run, "たろう、決定"));
  // Shown too: the entry's panel lies over the middle of the window while it is open.
  plat::gfx::Picture shot;
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/entry.png", &shot));
  uint32_t middle = shot.pixels[static_cast<size_t>(shot.height / 2) * shot.width + shot.width / 2] & 0xFFFFFFu;
  EXPECT_NE(middle, 0u) << "the panel, not the black window";
  auto starts = run.Of("process");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(scenario::BaseName(starts[0].Get("file")), "ZuvLobbyClient");
  EXPECT_NE(starts[0].raw.find("/NAME=たろう\\u001f"), std::string::npos) << starts[0].raw;
  ASSERT_EQ(run.Of("exit").size(), 1u);
  EXPECT_LT(run.Of("exit")[0].t, t + 5000) << "the game closed for the match";
  std::string ini = scenario::ReadAll(fs::path(run.dir) / "config/Brennick/Tarvel2/main.ini");
  EXPECT_NE(ini.find("\nname=sz:たろう\n"), std::string::npos) << "the name is kept for the next start";
}

// A name the lobby would refuse is said in a box, nothing is started, and the menu still answers.
TEST(NetName, ABadNameIsSaidAndThePlayerStaysInTheMenu) {
  struct Case {
    const char* what;
    std::string name;  // set in the settings before the run; empty: a fresh profile that cancels
    const char* said;
  } cases[] = {
      {"a blank", "た ろう", "空白"},
      {"over 32 bytes", "たろうたろうたろうたろうたろう", "長すぎます"},
      {"a quote", "ta'ro", "使えない文字"},
      {"no name, the entry cancelled", "", "名前の登録が必要"},
  };
  for (const Case& c : cases) {
    scenario::Options opt;
    if (!c.name.empty()) {
      scenario::Run first = scenario::RunGame("100 end\n");
      fs::path ini = fs::path(first.dir) / "config/Brennick/Tarvel2/main.ini";
      std::string text = scenario::ReadAll(ini);
      size_t p = text.find("\nname=");
      ASSERT_NE(p, std::string::npos);
      text.replace(p + 1, text.find('\n', p + 1) - p - 1, "name=sz:" + c.name);
      std::ofstream(ini) << text;
      opt.reuseDir = first.dir;
    }
    std::ostringstream script;
    // The entry waits for typing only in a script that types: Esc closes it at the first start.
    script << "100 text x\n200 key Esc\n";
    long t = ChooseNetMatch(script, 1000);
    if (c.name.empty()) script << t << " key Esc\n";  // the net match's own name entry
    script << t + 300 << " answer 1\n" << t + 600 << " key Up\n" << t + 1500 << " end\n";
    scenario::Run run = scenario::RunGame(script.str(), opt);
    ASSERT_EQ(run.exitCode, 0) << c.what;
    auto boxes = run.Of("box");
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_NE(boxes[0].Get("text").find(c.said), std::string::npos) << c.what << ": " << boxes[0].Get("text");
    EXPECT_TRUE(Heard(run, c.said)) << c.what << ": the box is spoken";
    EXPECT_TRUE(run.Of("process").empty()) << c.what << ": no lobby client";
    ASSERT_EQ(run.Of("exit").size(), 1u);
    EXPECT_GE(run.Of("exit")[0].t, t + 1500) << c.what << ": the game stayed";
    EXPECT_EQ(run.Spoken().back(), "ヘルプ") << c.what << ": the menu still answers";
  }
}

// The first run's name prompt as a low-vision and a blind player meet it: as large as a box's
// text, a blank refused alone, what is typed read back on Up, and the name kept even when the
// area's prompt after it is cancelled.
TEST(NetName, TheFirstNamePromptIsLargeReadsBackAndKeepsTheNameAcceptedFirst) {
  std::ostringstream script;
  script << "200 text ab c\n250 shot entry\n300 key Up\n400 key Enter\n"  // the name
            "600 key Esc\n"                                                // the area, cancelled
            "2000 end\n";
  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  const auto spoken = run.Spoken();
  auto heard = [&](const std::string& s) { return std::find(spoken.begin(), spoken.end(), s) != spoken.end(); };
  EXPECT_TRUE(heard("ab、空白は使えません、c")) << "one line: the blank goes, the c stays";
  EXPECT_TRUE(heard("いまは、abc"));
  EXPECT_TRUE(heard("abc、決定"));
  const std::string ini = scenario::ReadAll(fs::path(run.dir) / "config/Brennick/Tarvel2/main.ini");
  EXPECT_NE(ini.find("\nname=sz:abc\n"), std::string::npos) << ini;

  // The prompt's first line of text, in the panel over the middle of the window.
  plat::gfx::Picture shot;
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/entry.png", &shot));
  const int w = shot.width, h = shot.height;
  auto at = [&](int x, int y) { return shot.pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFFu; };
  const uint32_t back = at(w / 2, h / 3 + 3);  // the panel's own colour, above its text
  int first = -1, last = -1;
  for (int y = h / 3 + 3; y < h / 2; ++y) {
    int ink = 0;
    for (int x = w / 6 + 4; x < w - w / 6 - 4; ++x) ink += at(x, y) != back;
    if (ink > 2 && first < 0) first = y;
    if (ink > 2) last = y;
    else if (first >= 0) break;
  }
  ASSERT_GE(first, 0) << "the prompt is drawn";
  EXPECT_GE(last - first + 1, 28) << "the prompt's glyphs are as tall as a box's";
}

}  // namespace
