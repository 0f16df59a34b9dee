// The help screen over a small help list of its own: pages, items, detail queues, painting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "display/ZuvDirectX.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "platform/window.h"
#include "screens/ZuvRaceHelp.h"
#include "sound/AquesTalk.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEnter = plat::VK_RETURN, kEsc = plat::VK_ESCAPE, kUp = plat::VK_UP, kDown = plat::VK_DOWN,
              kLeft = plat::VK_LEFT, kRight = plat::VK_RIGHT;

std::vector<std::string> g_said;
unsigned char* RecordingSynthe(const char* cp932, int, int* size) {
  g_said.push_back(plat::Cp932ToUtf8(cp932));
  *size = 0;
  return nullptr;
}
void FreeNothing(unsigned char*) {}

struct Rec { int no; int mode1; int mode2; std::string title; std::string kana; std::string text; };

// A program folder whose help list holds the records given, in order; the test runs in it.
class HelpList : public ::testing::Test {
 protected:
  void Write(const std::vector<Rec>& recs) {
    dir_ = fs::temp_directory_path() / ("tarvel_help_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "voiceh");
    std::string text;
    int n = 0;
    for (const Rec& r : recs) {
      text += "<DATA>\r\n<NAME>c" + std::to_string(++n) + "</NAME>\r\n<TEXT>" + r.text + "</TEXT>\r\n";
      if (!r.title.empty()) text += "<TITLE>" + r.title + "</TITLE>\r\n";
      text += "<KANA>" + r.kana + "</KANA>\r\n<NO>" + std::to_string(r.no) + "</NO>\r\n<MODE1>" +
              std::to_string(r.mode1) + "</MODE1>\r\n<MODE2>" + std::to_string(r.mode2) + "</MODE2>\r\n</DATA>\r\n";
    }
    std::ofstream(dir_ / "voiceh" / "list.zxm", std::ios::binary) << plat::Utf8ToCp932(text);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void SetUp() override {
    g_said.clear();
    g_AquesTalkDll.SetSynthesizerForTest(RecordingSynthe, FreeNothing);
  }
  void TearDown() override {
    g_AquesTalkDll.SetSynthesizerForTest(nullptr, nullptr);
    if (!old_.empty()) fs::current_path(old_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

// Two items on page 0, three on page 1 (one of them withdrawn), seven on page 2; details
// for ids 1, 2, 502 and 1004, one detail record with MODE1 = 1 that is no detail.
std::vector<Rec> Fixture() {
  std::vector<Rec> r = {
      {0, 0, 0, "ヘルプ", "へるぷ", "ヘルプ"},
      {1, 1, 0, "目的", "もくてき", "目的"},
      {1, 2, 0, "", "いちのいち", "一の一"},
      {1, 3, 0, "", "いちのに", "一の二"},
      {1, 4, 0, "", "いちのさん", "一の三"},
      {2, 1, 0, "操作", "そうさ", "操作"},
      {2, 2, 0, "", "にのいち", "二の一"},
      {501, 1, 0, "レース1", "れーすいち", "レース1"},
      {502, 1, 0, "レース2", "れーすに", "レース2"},
      {502, 2, 0, "", "れーすにのせつめい", "レース2の説明"},
      {503, 1, 7, "消えた", "きえた", "消えた"},  // never picked
      {504, 1, 0, "キャノンボール", "きゃのんぼーる", "キャノンボール"},
  };
  const char* names[] = {"一", "二", "三", "四", "五", "六", "七"};
  for (int i = 0; i < 7; ++i)
    r.push_back({1001 + i, 1, 0, std::string("ライバル") + names[i], std::string("らいばる") + names[i], ""});
  r.push_back({1004, 2, 0, "", "よんのくわしく", "四の詳しく"});
  r.push_back({1004, 3, 0, "", "よんのもうひとつ", "四のもう一つ"});
  return r;
}

TEST_F(HelpList, OpensOnTheFirstItemOfTheFirstPageAndReadsItemsAsTheyAreHighlighted) {
  Write(Fixture());
  CZuvRaceHelp help;
  help.Init();
  EXPECT_EQ(help.m_bVisible, 1);
  EXPECT_EQ(g_said, std::vector<std::string>{CZuvRaceHelp::kGuide});
  ASSERT_EQ(help.m_Items.TITLE, (std::vector<std::string>{"目的", "操作"}));
  EXPECT_EQ(help.m_nItem, 0);
  EXPECT_EQ(help.m_Panel.m_strLine[0], CZuvRaceHelp::kGuideText);
  g_said.clear();
  EXPECT_EQ(help.OnKey(kDown), 0);
  EXPECT_EQ(help.m_nItem, 1);
  EXPECT_EQ(g_said, std::vector<std::string>{"そうさ"});
  g_said.clear();
  EXPECT_EQ(help.OnKey(kUp), 0);
  EXPECT_EQ(help.m_nItem, 0);
  EXPECT_EQ(g_said, std::vector<std::string>{"もくてき"});
  EXPECT_EQ(help.m_Panel.m_strLine[0], "目的");
  EXPECT_EQ(help.m_Details.KANA, (std::vector<std::string>{"いちのいち", "いちのに", "いちのさん"}));
  EXPECT_EQ(help.m_bDetailOn, 1);
  // Up on the first item stays there and reads it again; no click marks the end.
  g_said.clear();
  help.OnKey(kUp);
  EXPECT_EQ(help.m_nItem, 0);
  EXPECT_EQ(g_said, std::vector<std::string>{"もくてき"});
  EXPECT_EQ(help.OnKey(kEsc), 1);
}

// A page key names the page and its first item, on which the page starts, so a blind player
// knows where they are and the next Down does not skip the first item.
TEST_F(HelpList, PageKeysNameThePageAndStartOnItsFirstItemAndStopAtBothEnds) {
  Write(Fixture());
  CZuvRaceHelp help;
  help.Init();
  struct Step { int key; int page; size_t items; std::string said; std::string shown; };
  const Step steps[] = {{kLeft, 0, 2, "がいよう、もくてき", "概要　目的"},
                        {kRight, 1, 3, "コースがいよう、れーすいち", "コース概要　レース1"},
                        {kRight, 2, 7, "ライバル、らいばる一", "ライバル　ライバル一"},
                        {kRight, 3, 0, "とくしゅコース", "特殊コース"},
                        {kRight, 4, 0, "アイテム", "アイテム"},
                        {kRight, 4, 0, "アイテム", "アイテム"},
                        {kLeft, 3, 0, "とくしゅコース", "特殊コース"}};
  for (const Step& s : steps) {
    g_said.clear();
    help.OnKey(s.key);
    EXPECT_EQ(help.m_nPage, s.page);
    EXPECT_EQ(help.m_Items.TITLE.size(), s.items) << "page " << s.page;
    EXPECT_EQ(help.m_nItem, 0) << "page " << s.page;
    EXPECT_EQ(g_said, std::vector<std::string>{s.said}) << "page " << s.page;
    EXPECT_EQ(help.m_Panel.m_strLine[0], s.shown);
  }
  // An empty page says nothing on Up or Down, and queues no detail.
  g_said.clear();
  help.OnKey(kDown);
  help.OnKey(kEnter);
  EXPECT_TRUE(g_said.empty());
  EXPECT_EQ(help.m_nItem, 0);
  EXPECT_EQ(help.m_bDetailOn, 0);
}

// The first item's details are queued with it, and wait until its name has been heard.
TEST_F(HelpList, APageKeyQueuesTheFirstItemsDetails) {
  Write(Fixture());
  CZuvRaceHelp help;
  help.Init();
  help.OnKey(kRight);
  help.OnKey(kLeft);
  EXPECT_EQ(help.m_Details.KANA, (std::vector<std::string>{"いちのいち", "いちのに", "いちのさん"}));
  EXPECT_EQ(help.m_bDetailOn, 1);
  g_said.clear();
  help.OnKey(kDown);  // the second item, not the first again
  EXPECT_EQ(g_said, std::vector<std::string>{"そうさ"});
}

TEST_F(HelpList, ItemsAreFoundByPageAndPositionAndTheirDetailsQueued) {
  Write(Fixture());
  CZuvRaceHelp help;
  help.Init();
  help.OnKey(kRight);  // page 1: レース1, レース2, キャノンボール (the withdrawn one is left out)
  ASSERT_EQ(help.m_Items.TITLE, (std::vector<std::string>{"レース1", "レース2", "キャノンボール"}));
  g_said.clear();
  help.OnKey(kDown);  // the second item: id 500 + 1 + 1
  EXPECT_EQ(g_said, std::vector<std::string>{"れーすに"});
  EXPECT_EQ(help.m_Details.NO, std::vector<unsigned>{502});
  EXPECT_EQ(help.m_Details.TEXT, std::vector<std::string>{"レース2の説明"});

  help.OnKey(kRight);  // page 2, item 3 chosen with Enter: the details of id 1004
  help.OnKey(kDown);
  help.OnKey(kDown);
  help.OnKey(kDown);
  ASSERT_EQ(help.m_nItem, 3);
  g_said.clear();
  EXPECT_EQ(help.OnKey(kEnter), 0);
  EXPECT_EQ(g_said, std::vector<std::string>{"らいばる四"});
  EXPECT_EQ(help.m_Details.KANA, (std::vector<std::string>{"よんのくわしく", "よんのもうひとつ"}));
  // A new item replaces the queue, also with nothing to read.
  help.OnKey(kDown);
  EXPECT_TRUE(help.m_Details.KANA.empty());
  EXPECT_EQ(help.m_bDetailOn, 0);
}

TEST_F(HelpList, WithoutTheListOnlyTheGuideIsSpoken) {
  dir_ = fs::temp_directory_path() / ("tarvel_help_none_" + std::to_string(::getpid()));
  fs::create_directories(dir_);
  old_ = fs::current_path();
  fs::current_path(dir_);
  CZuvRaceHelp help;
  help.Init();
  for (int k : {kDown, kUp, kEnter, kRight, kDown, kLeft, kUp}) EXPECT_EQ(help.OnKey(k), 0);
  // The page keys still name their page; nothing else is said.
  EXPECT_EQ(g_said, (std::vector<std::string>{CZuvRaceHelp::kGuide, "コースがいよう", "がいよう"}));
  EXPECT_EQ(help.m_nItem, 0);
}

TEST_F(HelpList, SevenItemsWithTheLastHighlightedPaintRowsTwoToSix) {
  Write(Fixture());
  const bool hadDevice = static_cast<bool>(g_pD3DDevice);
  int window = 0;
  if (!hadDevice) CZuvDirectX::CreateDevice(&window, nullptr);
  if (!g_pBackBuffer) GTEST_SKIP() << "no device";
  CZuvRaceHelp help;
  help.Init();
  help.OnKey(kRight);
  help.OnKey(kRight);
  for (int i = 0; i < 8; ++i) help.OnKey(kDown);
  ASSERT_EQ(help.m_nItem, 6);
  help.Draw();
  EXPECT_EQ(help.m_nTopRow, 2);
  help.OnKey(kUp);
  help.OnKey(kUp);
  help.OnKey(kUp);
  help.Draw();
  EXPECT_EQ(help.m_nTopRow, 2);  // the last five rows stay while the highlight is among them
  help.OnKey(kUp);
  help.OnKey(kUp);
  help.Draw();
  EXPECT_EQ(help.m_nTopRow, 1);
  if (!hadDevice) CZuvDirectX::ReleaseDevice();
}

TEST_F(HelpList, EscFromTheHelpLeadsBackToTheMenu) {
  Write(Fixture());
  CTarvelDlg dlg;
  dlg.ChgSeen(DEF_SEEN_HELP);
  ASSERT_TRUE(dlg.SceneObject<CZuvRaceHelp>());
  for (int k : {kDown, kRight, kEnter, int('5')}) {
    EXPECT_EQ(dlg.SceneKey(k), 0);
    EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_HELP);
  }
  if (dlg.SceneKey(kEsc)) dlg.SceneFinished();
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_MENU);
  EXPECT_FALSE(dlg.SceneObject<CZuvRaceHelp>());
}

}  // namespace

namespace {

// WCAG relative luminance of an 0xAARRGGBB pixel.
double Luminance(uint32_t px) {
  auto lin = [](uint32_t c) {
    double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin((px >> 16) & 0xFF) + 0.7152 * lin((px >> 8) & 0xFF) + 0.0722 * lin(px & 0xFF);
}
double Contrast(uint32_t a, uint32_t b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour of a row of the item box, and the most frequent one that is not it:
// the row's background and its text, as drawn.
std::pair<uint32_t, uint32_t> RowColours(const std::vector<uint32_t>& f, int w, int x0, int x1, int y0, int y1) {
  std::map<uint32_t, int> n;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) ++n[f[static_cast<size_t>(y) * w + x] | 0xFF000000u];
  auto top = [&](uint32_t skip) {
    uint32_t best = 0;
    int count = -1;
    for (auto [c, k] : n)
      if (c != skip && k > count) best = c, count = k;
    return best;
  };
  const uint32_t back = top(0x00000000u);
  return {back, top(back)};
}

}  // namespace

// Every item reads on what is behind it at 4.5:1 or more, and the current one stands out from
// the others by at least 3:1 — in the normal scheme and in 白黒画面.
TEST_F(HelpList, EveryItemIsReadableAndTheHighlightedOneStandsOut) {
  Write(Fixture());
  const bool hadDevice = static_cast<bool>(g_pD3DDevice);
  int window = 0;
  if (!hadDevice) CZuvDirectX::CreateDevice(&window, nullptr);
  if (!g_pBackBuffer) GTEST_SKIP() << "no device";
  const int w = g_pD3DDevice->BackBufferWidth();
  for (int mode : {0, 1}) {
    CZuvRaceHelp help;
    help.m_nDisplayMode = mode;
    help.Init();
    help.OnKey(kDown);
    ASSERT_EQ(help.m_nItem, 1);
    g_pD3DDevice->Clear(plat::gfx::CLEAR_TARGET, 0xFF000000, 1.0f);
    help.Draw();
    const auto f = g_pD3DDevice->ReadFrame();
    // Row r of the item box: from 5 + 60 r, 40 pixels of text, over the first third of the box.
    const int x0 = 3 * (w / 8) + 12, x1 = x0 + 120;
    auto [back0, text0] = RowColours(f, w, x0, x1, 8, 45);
    auto [back1, text1] = RowColours(f, w, x0, x1, 68, 105);
    EXPECT_GE(Contrast(text1, back1), 4.5) << "mode " << mode << ": the current item on its background";
    EXPECT_GE(Contrast(text0, back0), 4.5) << "mode " << mode << ": another item on its background";
    // The guide panel's text, in the lower half.
    const int h = g_pD3DDevice->BackBufferHeight();
    auto [panelBack, panelText] = RowColours(f, w, 20, w / 2, h / 2 + 10, h / 2 + 60);
    EXPECT_GE(Contrast(panelText, panelBack), 4.5) << "mode " << mode << ": the guide panel";
    // Against the other item: its text, and its background where the current row has its own.
    EXPECT_GE(std::max(Contrast(text1, text0), Contrast(back1, back0)), 3.0) << "mode " << mode;
  }
  if (!hadDevice) CZuvDirectX::ReleaseDevice();
}

// The help screen is painted in the 白黒画面 the settings chose.
TEST_F(HelpList, TheSceneSwitchHandsTheDisplaySettingToTheHelp) {
  Write(Fixture());
  const int saved = g_Ini.yakan;
  for (int yakan : {0, 1}) {
    g_Ini.yakan = yakan;
    CTarvelDlg dlg;
    dlg.ChgSeen(DEF_SEEN_HELP);
    ASSERT_TRUE(dlg.SceneObject<CZuvRaceHelp>());
    EXPECT_EQ(dlg.SceneObject<CZuvRaceHelp>()->m_nDisplayMode, yakan);
    EXPECT_EQ(dlg.SceneObject<CZuvRaceHelp>()->m_Panel.m_crBack, yakan ? 0x000000u : 0x80FFFFu);
  }
  g_Ini.yakan = saved;
}
