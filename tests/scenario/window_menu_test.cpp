// The window menu as a blind player meets it: opened from the keyboard, every highlighted
// item spoken and shown large on a black page, the scene held while it is open, and its
// commands (version box, help pages, exit).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/graphics.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SpokenBetween(const scenario::Run& run, long from, long to) {
  std::vector<std::string> out;
  for (const auto& e : run.Of("speak"))
    if (e.t >= from && e.t <= to) out.push_back(e.Get("text"));
  return out;
}

int PlaysBetween(const scenario::Run& run, long from, long to) {
  int n = 0;
  for (const auto& e : run.Of("sound"))
    if (e.t >= from && e.t <= to && e.Get("op") == "play") ++n;
  return n;
}

bool Opaque(const plat::gfx::Picture& pic, int x0, int y0, int x1, int y1, bool (*pred)(uint32_t)) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!pred(pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFFu)) return false;
  return true;
}
int Count(const plat::gfx::Picture& pic, int x0, int y0, int x1, int y1, bool (*pred)(uint32_t)) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pred(pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFFu);
  return n;
}
bool Black(uint32_t c) { return c == 0; }
bool White(uint32_t c) { return c == 0xFFFFFFu; }
bool Lit(uint32_t c) { return c != 0; }

// F10 opens the menu on the first title; the arrows walk the bar and the pull-downs; Esc goes
// back to the bar and then closes. Nothing of it reaches the main menu, which carries on after.
TEST(WindowMenu, ReadsEveryHighlightAndHoldsTheSceneUntilEscCloses) {
  std::ostringstream s;
  s << "450 key F10\n"
       "900 key Down\n"      // ファイル opens: お知らせ
       "1300 key Down\n"     // 終了
       "1700 key Down\n"     // wraps to お知らせ
       "2100 key Right\n"    // 掲示板, its first item
       "2500 key Up\n"       // wraps to its last item
       "2900 key Left\n"     // back to ファイル
       "3000 key Left\n"     // ヘルプ (the bar wraps too)
       "3300 shot page\n"
       "3400 key Esc\n"      // the pull-down closes: the title again
       "3800 key Esc\n"      // the menu closes
       "4300 shot scene\n"
       "4500 key Down\n"     // the main menu's own cursor
       "5500 end\n";
  scenario::Run run = scenario::RunGame(s.str());
  ASSERT_EQ(run.exitCode, 0);

  const std::vector<std::string> heard = {
      "ファイル", "お知らせ", "終了", "お知らせ", "掲示板", "掲示板参照", "掲示板書き込み",
      "ファイル", "お知らせ", "ヘルプ", "本ゲームの特徴", "ヘルプ"};
  EXPECT_EQ(SpokenBetween(run, 450, 3800), heard);
  // Keys went to the menu: no click, no speech of the main menu while it was open.
  EXPECT_EQ(PlaysBetween(run, 450, 3800), 0);

  // The scene was not ticked: the main menu's speed probe, which began with its first
  // ticks, only ends at the first tick after the menu closed, with the few ticks it had,
  // which slows the tick.
  bool slowed = false;
  for (const auto& e : run.Of("timer"))
    if (e.Get("id") == "1" && e.t >= 3800 && e.t <= 4000) slowed = e.Get("ms") != "100";
  EXPECT_TRUE(slowed);

  // After Esc the main menu answers its keys again.
  auto after = SpokenBetween(run, 4500, 4500);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], "レースに");
  EXPECT_GT(PlaysBetween(run, 4500, 4500), 0);

  // While open: a black page with the item in white near y 200, and none of the title picture.
  plat::gfx::Picture page, scene;
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/page.png", &page));
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/scene.png", &scene));
  EXPECT_TRUE(Opaque(page, 100, 46, 500, 95, Black));
  EXPECT_GT(Count(page, 0, 200, 400, 260, White), 200);
  EXPECT_TRUE(Opaque(page, 0, 400, 1280, 1024, Black));
  // Closed: the main menu's picture is back.
  EXPECT_GT(Count(scene, 100, 46, 500, 95, Lit), 2000);
}

// Alt pressed and released alone opens the menu as F10 does, and closes it again.
TEST(WindowMenu, AltAloneOpensAndClosesTheMenu) {
  scenario::Run run = scenario::RunGame("500 key 18\n900 key Down\n1300 key 18\n1700 key Down\n2500 end\n");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(SpokenBetween(run, 500, 1300), (std::vector<std::string>{"ファイル", "お知らせ"}));
  EXPECT_EQ(SpokenBetween(run, 1700, 1700), (std::vector<std::string>{"レースに"}));
}

// 終了 ends the game through the normal shutdown at once: music stopped, settings written,
// exit code 0.
TEST(WindowMenu, ExitEndsTheGameThroughTheNormalShutdown) {
  scenario::Run run = scenario::RunGame("500 key F10\n900 key Down\n1300 key Down\n1700 key Enter\n9000 end\n");
  ASSERT_EQ(run.exitCode, 0);
  auto exits = run.Of("exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].t, 1700);
  EXPECT_EQ(exits[0].Get("code"), "0");
  bool musicStopped = false;
  for (const auto& e : run.Of("music")) musicStopped |= e.t == 1700 && e.Get("op") == "stop";
  EXPECT_TRUE(musicStopped);
  EXPECT_TRUE(fs::exists(fs::path(run.dir) / "config/Brennick/Tarvel2/main.ini"));
}

// バージョン情報 (the last item of ヘルプ) shows the version box; the game goes on after OK.
TEST(WindowMenu, VersionBoxThenTheGameGoesOn) {
  scenario::Run run = scenario::RunGame(
      "500 key F10\n700 key Left\n900 key Up\n1100 key Enter\n1200 answer 1\n4000 key Down\n5000 end\n");
  ASSERT_EQ(run.exitCode, 0);
  auto boxes = run.Of("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Get("text").rfind("Tarvel2 Version 2.001", 0), 0u) << boxes[0].Get("text");
  EXPECT_EQ(SpokenBetween(run, 900, 900), (std::vector<std::string>{"バージョン情報"}));
  EXPECT_EQ(SpokenBetween(run, 4000, 4000), (std::vector<std::string>{"レースに"}));
  EXPECT_TRUE(run.Of("exit").size() == 1 && run.Of("exit")[0].t == 5000);
}

// The rules page, far longer than a screen: heard whole with a pause at every line break,
// then a line at a time as Down and Up move through it; shown a screenful at a time, the
// line being read in yellow; Esc gives the menu back.
TEST(WindowMenu, ALongHelpPageIsReadALineAtATime) {
  std::string script = "500 key F10\n700 key Left\n900 key Down\n1100 key Down\n1300 key Enter\n1500 shot first\n";
  long t = 2000;
  for (int i = 0; i < 21; ++i, t += 200) script += std::to_string(t) + " key Down\n";
  script += std::to_string(t) + " shot second\n" + std::to_string(t + 200) + " key Up\n" +
            std::to_string(t + 400) + " key Esc\n" + std::to_string(t + 1400) + " key Down\n" +
            std::to_string(t + 2000) + " end\n";
  scenario::Run run = scenario::RunGame(script);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.Of("box").empty());
  std::vector<std::string> opened = SpokenBetween(run, 1300, 1300);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind("本ゲームのルール。上下キーで一行ずつ読みます、エスケープで閉じます。○概要。決められた", 0), 0u)
      << opened[0];
  EXPECT_NE(opened[0].find("○コース説明。ノーマル　普通の路面だけのコースです。"), std::string::npos) << opened[0];
  // Each Down the next line, alone.
  std::vector<std::string> lines = SpokenBetween(run, 2000, 2400);
  EXPECT_EQ(lines, (std::vector<std::string>{"○概要。", "決められた周回数を走り、順位を競います。",
                                             "耐久レースは十分間に走った距離を競います。"}));
  EXPECT_EQ(SpokenBetween(run, t + 200, t + 200), (std::vector<std::string>{"耐久　十分間走り続けます。"}));
  // Closed, the menu is back and reads its own line again.
  EXPECT_EQ(SpokenBetween(run, t + 1400, t + 1400), (std::vector<std::string>{"レースに"}));

  // A screenful each: the second shows lines the first did not, and neither runs off the
  // bottom (the lowest rows stay black).
  plat::gfx::Picture first, second;
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/first.png", &first));
  ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + "/frames/second.png", &second));
  auto black = [](uint32_t c) { return c == 0; };
  EXPECT_TRUE(Opaque(first, 0, first.height - 40, first.width, first.height, black));
  EXPECT_TRUE(Opaque(second, 0, second.height - 40, second.width, second.height, black));
  EXPECT_NE(first.pixels, second.pixels);
  // The line being read is yellow, on either screenful.
  auto yellow = [](uint32_t c) { return (c & 0xFFFF00u) == 0xFFFF00u && (c & 0xFFu) < 0x40u; };
  EXPECT_GT(Count(first, 0, 0, first.width, first.height, yellow), 50);
  EXPECT_GT(Count(second, 0, 0, second.width, second.height, yellow), 50);
}

// ハイスコア asks race, mode and course in the library's pick lists, preset to the game's
// own selection, and then shows that category's list; the game carries on after.
TEST(WindowMenu, HighScoresAskTheCategoryThenShowTheList) {
  scenario::Run run = scenario::RunGame(
      "500 key F10\n700 key Right\n900 key Right\n1100 key Down\n1300 key Down\n1500 key Down\n"
      "1700 key Down\n1900 key Enter\n2000 answer 1\n2100 answer 1\n2200 answer 1\n2300 answer 1\n"
      "3000 key Down\n4000 end\n");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(SpokenBetween(run, 1700, 1700), (std::vector<std::string>{"ハイスコア"}));
  auto boxes = run.Of("box");
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].Get("text"), "モード：コース２でよろしいですか？");
  EXPECT_EQ(boxes[1].Get("text"), "モード：通常でよろしいですか？");
  EXPECT_EQ(boxes[2].Get("text"), "コース：１コースでよろしいですか？");
  EXPECT_EQ(boxes[3].Get("text").rfind("まだ記録はありません。", 0), 0u) << boxes[3].Get("text");
  EXPECT_EQ(SpokenBetween(run, 3000, 3000), (std::vector<std::string>{"レースに"}));
}

}  // namespace
