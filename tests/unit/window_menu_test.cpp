// The window menu's read-aloud page, its lookups, the help pages and the text-file window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DXMenu.h"
#include "app/DialogBase.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "app/WindowMenu.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

const CWindowMenu kBar{{
    {"ファイル", {{"お知らせ", 100}, {"その他", 0}, {"終了", 101}}},
    {"ヘルプ", {{"遊び方", 200}}},
}};

// A window whose menu bar can be taken away, counting the menu-mode calls.
class MenuWindow : public CZuvGameDirectXNetBace {
 public:
  const CWindowMenu* GetMenu() const override { return m_pBar; }
  int OnMenuMode(int open) override {
    (open ? m_nOpened : m_nClosed) += 1;
    return 0;
  }
  const CWindowMenu* m_pBar = &kBar;
  int m_nOpened = 0, m_nClosed = 0;
};

struct SelectCase {
  unsigned item;
  unsigned flags;
  MenuHandle menu;
  const char* shown;
};

class MenuSelect : public testing::TestWithParam<SelectCase> {};

TEST_P(MenuSelect, ShowsTheHighlightedText) {
  const SelectCase c = GetParam();
  MenuWindow w;
  w.OnMenuSelect(c.item, c.flags, c.menu);
  EXPECT_EQ(w.m_DXMenu.m_strText, c.shown);
  EXPECT_EQ(w.m_bMenuOpen, 1);
  EXPECT_EQ(w.m_nOpened, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MenuSelect,
    testing::Values(SelectCase{0, MF_POPUP, kMenuBar, "ファイル"},  // a title by position
                    SelectCase{1, MF_POPUP, kMenuBar, "ヘルプ"},
                    SelectCase{101, 0, 1, "終了"},                  // an item by its command
                    SelectCase{200, 0, 2, "遊び方"},
                    SelectCase{1, MF_POPUP, 1, "その他"}));         // a nested pull-down by position

TEST(MenuSelect, ClosingEmptiesThePageOnceAndNoBarReadsNothing) {
  MenuWindow w;
  w.OnMenuSelect(0, MF_POPUP, kMenuBar);
  w.OnMenuSelect(100, 0, 1);
  EXPECT_EQ(w.m_nOpened, 2);  // every highlight
  w.OnMenuSelect(0, kMenuClosed, kNoMenu);
  EXPECT_EQ(w.m_DXMenu.m_strText, "");
  EXPECT_EQ(w.m_bMenuOpen, 0);
  EXPECT_EQ(w.m_nClosed, 1);

  // A handle that is no menu of the bar, or no bar at all: nothing is read, the state stays.
  w.OnMenuSelect(0, 0, 7);
  EXPECT_EQ(w.m_bMenuOpen, 0);
  EXPECT_EQ(w.m_nOpened, 2);
  w.m_pBar = nullptr;
  w.OnMenuSelect(0, MF_POPUP, kMenuBar);
  EXPECT_EQ(w.m_bMenuOpen, 0);
  EXPECT_EQ(w.m_nOpened, 2);
}

TEST(DXMenu, DrawsNothingWhileHiddenOrEmpty) {
  // Without a device every draw is skipped; the page must not touch one that is not there.
  CDXMenu page;
  page.SetText("ファイル");
  page.Draw();
  page.m_bVisible = 1;
  page.SetText("");
  page.Draw();
  EXPECT_EQ(page.m_Message.m_strText, "");
}

struct FileCase {
  const char* name;
  const char* content;  // null: no file
  const char* shown;
};

class TextFile : public testing::TestWithParam<FileCase> {};

TEST_P(TextFile, ShowsWhatFollowsTheMarkerLine) {
  const FileCase c = GetParam();
  fs::path dir = fs::temp_directory_path() / ("tarvel_textfile_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path file = dir / c.name;
  fs::remove(file);
  if (c.content) std::ofstream(file, std::ios::binary) << c.content;
  EXPECT_EQ(CZuvGameDirectXNetBace::TextFileAfterMarker(file.string()), c.shown);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextFile,
    testing::Values(FileCase{"missing", nullptr, "ファイルがありません"},
                    FileCase{"nomarker", "a\nb\n", ""},
                    FileCase{"lastline", "head\n==********==", ""},
                    FileCase{"body", "head\r\n********\r\none\r\ntwo", "one\r\ntwo\r\n"},
                    FileCase{"twomarkers", "********\n********\nx\n", "********\r\nx\r\n"}));

// Every help page: its title first and its number of lines, each ending in CR LF.
TEST(HelpPages, TitlesAndLineCounts) {
  struct Page { unsigned id; const char* title; int lines; };
  const Page pages[] = {{32791, "本ゲームの特徴\r\n", 21}, {32792, "本ゲームのルール", 39},
                        {32793, "本ゲームの走り方", 26},   {32824, "ネット対戦", 10},
                        {32825, "ゲームパッド\r\n", 15},   {32826, "音量調節\r\n", 7},
                        {32827, "音声使用方法\r\n", 16}};
  for (const Page& p : pages) {
    std::string text = CTarvelDlg::HelpPageText(p.id);
    EXPECT_EQ(text.rfind(p.title, 0), 0u) << p.id;
    int n = 0;
    for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2) ++n;
    EXPECT_EQ(n, p.lines) << p.id;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << p.id;
  }
  std::string drive = CTarvelDlg::HelpPageText(32793);
  const std::string tail = "メニュー操作\r\n上矢印キー　項目移動\r\n下矢印キー　項目移動\r\nエンターキー　決定\r\n"
                           "レース操作\r\n上矢印キー　アクセル（速度アップ）\r\n下矢印キー　ブレーキ（速度ダウン）\r\n"
                           "左矢印キー　左ハンドル\r\n右矢印キー　右ハンドル\r\nSキー　誘導弾発射\r\n"
                           "Dキー　オイル撒き散らし\r\nCキー　ターボ\r\nESCAPEキー　画面を閉じる\r\n";
  ASSERT_GE(drive.size(), tail.size());
  EXPECT_EQ(drive.substr(drive.size() - tail.size()), tail);
  EXPECT_EQ(CTarvelDlg::HelpPageText(1), "");
}

// Every help page as spoken: each line that says something once, in order, followed by a
// pause, so no two lines run together; the keys after the title.
TEST(HelpPages, SpokenWithAPauseAtEveryLineBreak) {
  for (unsigned id : {32791u, 32792u, 32793u, 32824u, 32825u, 32826u, 32827u}) {
    std::vector<std::string> lines = CDXMenu::SplitLines(CTarvelDlg::HelpPageText(id));
    std::string said = CDXMenu::PageSpeech(lines);
    size_t at = 0;
    bool first = true;
    for (const std::string& line : lines) {
      if (line.empty() || line == "。") continue;
      ASSERT_EQ(said.compare(at, line.size(), line), 0) << id << ": " << line << "\n" << said;
      at += line.size();
      if (said.compare(at, 3, "。") == 0) at += 3;
      else EXPECT_EQ(line.substr(line.size() - 3), "。") << id << ": " << line;
      if (first) {
        const std::string keys = "上下キーで一行ずつ読みます、エスケープで閉じます。";
        EXPECT_EQ(said.compare(at, keys.size(), keys), 0) << id;
        at += keys.size();
      }
      first = false;
    }
    EXPECT_EQ(at, said.size()) << id;
  }
  EXPECT_EQ(CDXMenu::PageSpeech({"", "。", "　"}), "");
}

// A page longer than a screen: the cursor steps over empty lines, turns to the next
// screenful when it leaves the last line shown and back when it leaves the first, and
// stays at either end.
TEST(HelpPages, ALongPageTurnsAScreenfulAtATime) {
  CDXMenu page;
  page.Init();
  std::string text = "\r\n";
  for (int i = 1; i <= 60; ++i) text += (i == 5 ? std::string() : "行" + std::to_string(i)) + "\r\n";
  page.OpenPage(text);
  ASSERT_TRUE(page.PageOpen());
  EXPECT_EQ(page.CursorLine(), "行1");  // the empty first line is passed over
  EXPECT_FALSE(page.MoveCursor(-1));
  EXPECT_EQ(page.CursorIndex(), 1);
  const int firstEnd = page.EndLine();
  ASSERT_GT(firstEnd, 5);
  ASSERT_LT(firstEnd, 61);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(page.MoveCursor(1));
  EXPECT_EQ(page.CursorLine(), "行4");
  EXPECT_TRUE(page.MoveCursor(1));
  EXPECT_EQ(page.CursorLine(), "行6");  // the empty line 5 says nothing
  while (page.CursorIndex() + 1 < firstEnd) EXPECT_TRUE(page.MoveCursor(1));
  EXPECT_EQ(page.TopLine(), 0);
  EXPECT_TRUE(page.MoveCursor(1));
  EXPECT_EQ(page.TopLine(), firstEnd);  // the next screenful starts at the cursor
  EXPECT_TRUE(page.MoveCursor(-1));
  EXPECT_LE(page.TopLine(), page.CursorIndex());
  EXPECT_EQ(page.EndLine(), page.CursorIndex() + 1);  // the screenful before ends with it
  while (page.MoveCursor(1)) {
    EXPECT_GE(page.CursorIndex(), page.TopLine());
    EXPECT_LT(page.CursorIndex(), page.EndLine());
  }
  EXPECT_EQ(page.CursorLine(), "行60");
  page.ClosePage();
  EXPECT_FALSE(page.PageOpen());
  EXPECT_EQ(page.CursorLine(), "");
}

TEST(WindowMenuBar, TheMainWindowsMenuInOrder) {
  CTarvelDlg dlg;
  const CWindowMenu* bar = dlg.GetMenu();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->m_arPopup.size(), 4u);
  EXPECT_EQ(bar->TextByPosition(kMenuBar, 2), "ランキング参照");
  EXPECT_EQ(bar->TextByCommand(4, 32806), "バージョン情報");
  EXPECT_EQ(bar->TextByCommand(1, 32818), "終了");
  EXPECT_EQ(bar->m_arPopup[3].items.size(), 9u);
  EXPECT_EQ(bar->TextByCommand(1, 32806), "");  // not in that pull-down
}

}  // namespace

namespace {

// The pages' host is the setting service_host; anything but a plain host name falls back to
// the local one, so the setting cannot reach into the path or the query.
TEST(PageAddress, TakesAPlainHostFromTheSettings) {
  fs::path dir = fs::temp_directory_path() / ("tarvel_pagehost_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  plat::ProfileReset();
  const struct { const char* host; const char* address; } cases[] = {
      {"", "http://localhost/game/tvl2/info.htm"},
      {"games.example.org", "http://games.example.org/game/tvl2/info.htm"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080/game/tvl2/info.htm"},
      {"evil.example/x?y=", "http://localhost/game/tvl2/info.htm"},
      {"a b", "http://localhost/game/tvl2/info.htm"},
  };
  for (const auto& c : cases) {
    g_Ini.WriteString("service_host", c.host);
    EXPECT_EQ(CTarvelDlg::PageAddress("/game/tvl2/info.htm"), c.address) << c.host;
  }
  plat::ProfileReset();
  fs::remove_all(dir);
}

}  // namespace
