// The service library stand-in (loaded as the game loads it) and the game's service calls,
// with the library there and with it missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "display/ZuvDirectX.h"
#include "online/ZuvGameNetScoreDll.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace plat::detail {
// Checks the score, ranking, profile, board and update calls at two levels: some tests load the
// library and call its exports, others go through CTarvelDlg's wrappers. Direct tests must call
// LoadDirect() first, which hooks TestBox in, while wrapper tests see their boxes through the
// presenter; both routes append to g_boxes. Data lives in a folder made for each test, so records
// outlast a reload of the library but not the test. The library name is a static shared by all
// wrappers, and one test changes it to see what each call answers when loading fails.
void BoxScriptAnswer(int answer);
}

namespace {

// Global rather than a fixture member because TestBox is a plain C callback and has no object to
// reach. SetUp empties it for each test.
std::vector<std::string> g_boxes;  // texts of the boxes shown, UTF-8

// The low four bits of type select the buttons. A yes/no box is answered yes and any other box OK,
// so direct calls never wait for a queued answer.
extern "C" int TestBox(const char* cp932, unsigned type) {
  g_boxes.push_back(plat::Cp932ToUtf8(cp932));
  return (type & 0xF) == plat::MB_YESNO ? plat::IDYES : plat::IDOK;
}

// Every test keeps its data in a folder of its own and sees the boxes the game shows.
class NetScore : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/netscore-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    dir_ = tmpl;
    const char* old = std::getenv("XDG_DATA_HOME");
    old_ = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    g_boxes.clear();
    plat::BoxPresenter p;
    p.open = [](const std::string& text, const std::string&, unsigned) { g_boxes.push_back(text); };
    plat::SetBoxPresenter(p);
    // Set here as well as in TearDown, since the name is static and would otherwise carry over
    // from a test that changed it.
    CZuvGameNetScoreDll::s_strLibraryName = "ZuvGameNetScore.dll";
  }
  void TearDown() override {
    plat::SetBoxPresenter({});
    CZuvGameNetScoreDll::s_strLibraryName = "ZuvGameNetScore.dll";
    if (old_.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns one. A missing symbol therefore fails the test but still hands back null.
  template <typename F>
  F Get(const char* name) {
    auto f = reinterpret_cast<F>(lib_.Symbol(name));
    EXPECT_TRUE(f) << name;
    return f;
  }
  // Must be repeated after lib_.Free(), as the pointers fetched earlier belong to the unloaded
  // library. A failed ASSERT in here leaves only this helper, not the calling test.
  void LoadDirect() {
    ASSERT_TRUE(lib_.Load("ZuvGameNetScore.dll")) << plat::LibraryPath("ZuvGameNetScore.dll");
    Get<PFN_ExpSetMsgBoxProc>("ExpSetMsgBoxProc")(&TestBox);
    // No text entry: the library may stay mapped with the game's from an earlier wrapper call.
    Get<PFN_ExpSetTextProc>("ExpSetTextProc")(nullptr);
  }
  std::string dir_, old_;
  plat::Library lib_;
};

// The result is a temporary, so Sj(...).c_str() is good only until the end of the statement that
// makes the call.
std::string Sj(const std::string& utf8) { return plat::Utf8ToCp932(utf8); }

TEST_F(NetScore, ExportsEveryCallTheGameMakes) {
  LoadDirect();
  for (const char* name :
       {"ExpSetCtlData", "ExpSetExtData", "ExpSetExtData2", "ExpRankNet", "ExpRankSet", "ExpSetInfo",
        "ExpSetHightScore", "ExpReadTopHightScore", "ExpSelectCmb", "ExpSetKeijiban", "ExpGetKeijiban",
        "ExpRecvInfo", "ExpSendKansou", "ExpInfo", "ExpMessageBoxOK", "ExpMessageBoxYesNo"})
    EXPECT_TRUE(lib_.Symbol(name)) << name;
}

// The best score is the lowest number. Endurance distances fit the same rule by being negated:
// -4200 is below -3000, so the longer distance wins.
TEST_F(NetScore, HighScoresAreKeptPerCategoryAndTheBestComesBack) {
  LoadDirect();
  auto set = Get<PFN_ExpSetHightScore>("ExpSetHightScore");
  auto top = Get<PFN_ExpReadTopHightScore>("ExpReadTopHightScore");
  EXPECT_EQ(top(0, 211), -1) << "an empty database has no best score";
  set(91000, 0, 211, Sj("太郎").c_str());
  set(85000, 0, 211, Sj("花子").c_str());
  set(99000, 0, 211, Sj("次郎").c_str());
  set(70000, 0, 212, Sj("太郎").c_str());
  set(-4200, 0, 262, Sj("太郎").c_str());  // an endurance distance, negated
  set(-3000, 0, 262, Sj("太郎").c_str());
  EXPECT_EQ(top(0, 211), 85000);
  EXPECT_EQ(top(0, 212), 70000);
  EXPECT_EQ(top(0, 262), -4200) << "the longer distance is the better one";
  EXPECT_EQ(top(0, 213), -1);
  // Kept across loads, as the game loads the library anew for every call.
  lib_.Free();
  // After the reload the scores can only come from the data folder.
  LoadDirect();
  EXPECT_EQ(Get<PFN_ExpReadTopHightScore>("ExpReadTopHightScore")(0, 211), 85000);
}

TEST_F(NetScore, RankingIsShownBestFirstAndSaysItIsLocal) {
  LoadDirect();
  auto rankSet = Get<PFN_ExpRankSet>("ExpRankSet");
  auto rankNet = Get<PFN_ExpRankNet>("ExpRankNet");
  rankNet("p", "", 4, 211, 0, 0, 0, 0, 0, "");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("まだ記録はありません"), std::string::npos) << g_boxes[0];
  struct Entry { const char* name; const char* score; };
  // Entered slowest, fastest, middle, so neither the order of entry nor its reverse would pass for
  // a sorted list.
  for (Entry e : {Entry{"遅い人", "99000"}, Entry{"速い人", "81000"}, Entry{"中の人", "90000"}}) {
    const char* answer = rankSet("p", "", "", Sj(e.name).c_str(), "", e.score, "", 0, 0, 211, 0, 0);
    ASSERT_TRUE(answer);
    EXPECT_STRNE(answer, "") << "a stored registration answers a text";
  }
  // A score of 1000 would lead the list if categories were mixed, which makes this entry a clear
  // sign of a leak from 212 into 211.
  rankSet("p", "", "", Sj("別の人").c_str(), "", "1000", "", 0, 0, 212, 0, 0);
  g_boxes.clear();
  rankNet("p", "", 4, 211, 0, 0, 0, 0, 0, "");
  ASSERT_EQ(g_boxes.size(), 1u);
  const std::string& text = g_boxes[0];
  // Only c needs its own presence check. find() answers npos, the largest value, for a missing
  // name, so a missing a or b fails one of the two comparisons.
  size_t a = text.find("速い人"), b = text.find("中の人"), c = text.find("遅い人");
  ASSERT_NE(c, std::string::npos) << text;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(text.find("別の人"), std::string::npos) << "another category";
  EXPECT_NE(text.find("このパソコンの中だけ"), std::string::npos);
}

TEST_F(NetScore, ProfileRoundTripAndNoProfileWithoutAName) {
  LoadDirect();
  auto setInfo = Get<PFN_ExpSetInfo>("ExpSetInfo");
  // The four fields are buffers the call both reads and fills: disability description, area, name
  // and one more that stays empty here. Without a name the answer is 0 and the area passed in is
  // left as it was.
  NetTextField s(""), a("東京"), n(""), x("");
  EXPECT_EQ(setInfo(s.buf, a.buf, n.buf, x.buf), 0) << "no name given, none kept";
  EXPECT_EQ(a.Utf8(), "東京");

  // The quote and semicolon would break a query built by joining strings. The name comes back
  // whole only if it is handled as a plain value.
  NetTextField s1("全盲"), a1("大阪"), n1("太郎'); DROP TABLE profile;--"), x1("");
  EXPECT_EQ(setInfo(s1.buf, a1.buf, n1.buf, x1.buf), 1);
  NetTextField s2(""), a2(""), n2(""), x2("");
  ASSERT_EQ(setInfo(s2.buf, a2.buf, n2.buf, x2.buf), 1) << "the kept profile fills the empty fields";
  EXPECT_EQ(s2.Utf8(), "全盲");
  EXPECT_EQ(a2.Utf8(), "大阪");
  EXPECT_EQ(n2.Utf8(), "太郎'); DROP TABLE profile;--") << "texts are data, never query text";
  // Passed and kept values are merged field by field: the new area wins, while the empty name and
  // description are filled from the stored profile.
  NetTextField s3(""), a3("京都"), n3(""), x3("");
  ASSERT_EQ(setInfo(s3.buf, a3.buf, n3.buf, x3.buf), 1);
  EXPECT_EQ(a3.Utf8(), "京都") << "what the game passes replaces what was kept";
  EXPECT_EQ(n3.Utf8(), "太郎'); DROP TABLE profile;--");
}

TEST_F(NetScore, BoardShowsThePostsNewestFirst) {
  LoadDirect();
  auto getBoard = Get<PFN_ExpGetKeijiban>("ExpGetKeijiban");
  auto setBoard = Get<PFN_ExpSetKeijiban>("ExpSetKeijiban");
  getBoard("board", "", "");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("書き込みはありません"), std::string::npos);
  NetTextField a("大阪"), n("太郎"), s(""), t("こんにちは");
  EXPECT_EQ(setBoard("board", a.buf, n.buf, s.buf, t.buf), 1);
  NetTextField a2("東京"), n2("花子"), t2("はじめまして");
  EXPECT_EQ(setBoard("board", a2.buf, n2.buf, s.buf, t2.buf), 1);
  g_boxes.clear();
  getBoard("board", "", "");
  ASSERT_EQ(g_boxes.size(), 1u);
  // The second post must stand earlier in the text. Should it be missing, first is npos and the
  // comparison fails.
  size_t first = g_boxes[0].find("はじめまして"), second = g_boxes[0].find("こんにちは");
  ASSERT_NE(second, std::string::npos) << g_boxes[0];
  EXPECT_LT(first, second);
}

TEST_F(NetScore, ScoresGoThroughTheWrappersAndTheHighScoreListShowsThem) {
  CTarvelDlg dlg;
  EXPECT_EQ(dlg.DllReadTopHightScore(211), -1);
  // The wrapper takes score, category and name, without the extra argument the export has in
  // second place, and converts the UTF-8 name itself.
  dlg.DllSetHightScore(123456, 211, "太郎");
  dlg.DllSetHightScore(99000, 211, "花子");
  EXPECT_EQ(dlg.DllReadTopHightScore(211), 99000);
  EXPECT_TRUE(g_boxes.empty()) << "keeping a score shows nothing";
  // With 0 as the third argument the call lists the high scores kept above; the ranking tests pass
  // 4 to list registrations.
  dlg.DllRankNet("p", "", 0, 211, 1, 0, 0, 0, 0, "");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("1位 花子 99000\r\n2位 太郎 123456"), std::string::npos) << g_boxes[0];
}

TEST_F(NetScore, WrapperBoxesGoThroughTheGamesBox) {
  CTarvelDlg dlg;
  // Each queued answer serves one box, so it has to be set before the call: 1 is yes and 0 is no.
  // The OK box uses one up as well.
  plat::detail::BoxScriptAnswer(1);
  EXPECT_EQ(dlg.DllMessageBoxYesNo("よろしいですか？"), 1);
  plat::detail::BoxScriptAnswer(0);
  EXPECT_EQ(dlg.DllMessageBoxYesNo("よろしいですか？"), 0);
  plat::detail::BoxScriptAnswer(1);
  dlg.DllMessageBoxOK("再起動後に有効になります");
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"よろしいですか？", "よろしいですか？", "再起動後に有効になります"}));
}

TEST_F(NetScore, MissingLibraryAnswersItsMissingValuesAndShowsNothing) {
  // No library has this name, so each wrapper has to fall back to its own failure value: 0, -1 or
  // an empty text, depending on the call.
  CZuvGameNetScoreDll::s_strLibraryName = "ZuvGameNetScoreNotHere.dll";
  CTarvelDlg dlg;
  EXPECT_EQ(dlg.DllMessageBoxYesNo("よろしいですか？"), 0);
  dlg.DllMessageBoxOK("x");
  EXPECT_EQ(dlg.DllInfo("x"), 0);
  EXPECT_EQ(dlg.DllRecvInfo("p"), 0);
  EXPECT_EQ(dlg.DllSendKansou("p", "mail", "n"), 0);
  EXPECT_EQ(dlg.DllReadTopHightScore(211), -1);
  EXPECT_EQ(dlg.DllRankNet("p", "", 1, 2, 3, 4, 5, 6, 7, ""), "");
  // These strings are passed by reference and can be written to by the call. They are compared
  // afterwards to show that a failed load leaves them alone.
  std::string a1 = "4", a2 = "太郎", a3 = "page", a4 = "全盲", a5 = "大阪";
  EXPECT_EQ(dlg.DllRankSet(a1, a2, a3, a4, a5, "90000", "", 0, 0, 211, 0), "");
  EXPECT_EQ((std::vector<std::string>{a1, a2, a3, a4, a5}),
            (std::vector<std::string>{"4", "太郎", "page", "全盲", "大阪"}));
  std::string area = "a", name = "n", syogai = "s", text = "0";
  EXPECT_EQ(dlg.DllSetKeijiban("p", area, name, syogai, text), 0);
  EXPECT_EQ(dlg.DllSetInfo(syogai, area, name, text), 0);
  std::vector<std::string> lists[5] = {{"コース１", "コース２"}, {"通常"}, {}, {}, {}};
  std::string titles[5] = {"モード", "モード", "", "", ""};
  // The selections behave differently on failure: the preset 1 of a filled list stays, while the 3
  // given for an empty list is reset to 0.
  int sel[5] = {1, 0, 3, 0, 0};
  EXPECT_EQ(dlg.DllSelectCmb(lists, titles, sel), 0);
  EXPECT_EQ(sel[0], 1) << "the presets stay";
  EXPECT_EQ(sel[2], 0) << "an empty list's block is all 0, its selection too";
  EXPECT_EQ(dlg.CheckUpdate("tarvel2", "tarvel2", "ターベル2"), 0);
  // With a name set, the empty answer below must come from the missing library and not from a
  // missing profile.
  dlg.m_strName = "太郎";
  EXPECT_EQ(dlg.RegisterNetRanking(90000), "");
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(NetScore, RegistrationOffersTheProfileThenRegisters) {
  CTarvelDlg dlg;
  // An empty name makes the registration offer the profile form. Nothing is typed into it, so no
  // name results and the time is not sent.
  dlg.m_strName = "";
  EXPECT_EQ(dlg.RegisterNetRanking(90000), "") << "no profile, nothing registered";
  dlg.m_strName = "太郎";
  dlg.m_strEria = "大阪";
  dlg.m_nRace = 1;
  dlg.m_nCourseMode = 2;
  dlg.m_nCourse = 3;  // advanced past the won course 2
  EXPECT_NE(dlg.RegisterNetRanking(88000), "");
  EXPECT_EQ(g_Ini.level, 2);
  // The category is built from course, ten times the mode, a hundred times the race, and 110: 3 +
  // 20 + 100 + 110 = 233. The query below starts from the won course index 2 with 111 and reaches
  // the same 233.
  EXPECT_EQ(g_Ini.game_mode, 3 + 20 + 100 + 110);
  g_boxes.clear();
  dlg.DllRankNet("p", "", 4, 2 + 20 + 100 + 111, 0, 0, 0, 0, 0, "");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("太郎 88000"), std::string::npos) << g_boxes[0];
}

TEST_F(NetScore, SelectCmbPassesTheListsAndReadsTheChoicesBack) {
  // The stand-in asks one question per list: no moves to the next item.
  CTarvelDlg dlg;
  std::vector<std::string> lists[5] = {{"コース１", "コース２", "コース３"}, {}, {"１コース"}, {}, {}};
  std::string titles[5] = {"モード", "x", "コース", "", ""};
  int sel[5] = {1, 7, 0, 0, 0};
  // The first list starts at its preset, index 1. The 0 moves on to index 2 and the first 1
  // accepts it; the last 1 accepts the only item of the third list. Empty lists ask nothing, so
  // three answers make three boxes.
  for (int a : {0, 1, 1}) plat::detail::BoxScriptAnswer(a);
  EXPECT_EQ(dlg.DllSelectCmb(lists, titles, sel), 1);
  EXPECT_EQ(sel[0], 2);
  EXPECT_EQ(sel[1], 0) << "a list without items is passed all 0 and read back so";
  EXPECT_EQ(sel[2], 0);
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_NE(g_boxes[0].find("モード：コース２"), std::string::npos) << g_boxes[0];
}

TEST(NetScoreBlock, LayoutAndTextsCutOnACharacter) {
  std::string kana;
  for (int i = 0; i < 200; ++i) kana += "あ";  // 2 bytes each in cp932
  NetTextField f(kana);
  // 200 kana take 400 bytes, more than the field holds. 254 bytes are 127 whole characters, so no
  // two-byte character is split at the cut.
  EXPECT_EQ(std::strlen(f.buf), 254u) << "cut to whole characters, NUL at the end";
  // The library reads this block by position, so adding, resizing or moving a member ahead of
  // these two would make it read the wrong bytes.
  EXPECT_EQ(offsetof(SelectCmbBlock, nCount), 25860u);
  EXPECT_EQ(offsetof(SelectCmbBlock, nSelect), 25864u);
}

TEST_F(NetScore, WonCourseSubmitsTheTimeUnderItsCategory) {
  // The race end may create a display device. The block below destroys dlg first, and the device
  // is then released only if this test brought it into being.
  const bool hadDevice = static_cast<bool>(g_pD3DDevice);
  {
    CTarvelDlg dlg;
    dlg.m_strName = "太郎";
    dlg.m_nRace = 1;
    dlg.m_nCourseMode = 0;
    dlg.m_nCourse = 1;  // the race of course index 0 advanced it
    dlg.OnRaceFinished(0, 1, 2, 85000, 1, 0, 0);
    // Race 1, mode 0 and the advanced course 1 give 100 + 0 + 1 + 110 = 211.
    EXPECT_EQ(dlg.DllReadTopHightScore(211), 85000);
    dlg.m_nCourseMode = 5;
    dlg.m_nCourse = 2;
    dlg.OnEnduranceFinished(4200);
    // Mode 5 and course 2 give category 262. The distance 4200 is stored negated so that a longer
    // run ranks as the lower, better number.
    EXPECT_EQ(dlg.DllReadTopHightScore(2 + 50 + 100 + 110), -4200);
  }
  if (!hadDevice) CZuvDirectX::ReleaseDevice();
}

TEST_F(NetScore, UpdateYesStartsTheUpdaterWithItsThreeOptions) {
  ::setenv("TARVEL_SPAWN", "1", 1);
  CTarvelDlg dlg;
  // The refusal comes first, so an updater wrongly started by it would leave a second line in the
  // log checked at the end.
  plat::detail::BoxScriptAnswer(0);
  EXPECT_EQ(dlg.CheckUpdate("tarvel2", "tarvel2", "ターベル2"), 0);
  plat::detail::BoxScriptAnswer(1);
  plat::detail::BoxScriptAnswer(1);  // the updater's answer, shown before the game ends
  EXPECT_EQ(dlg.CheckUpdate("tarvel2", "tarvel2", "ターベル2"), 1);
  ::unsetenv("TARVEL_SPAWN");
  // Two questions, one for each CheckUpdate call, and then the updater's own message.
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_EQ(g_boxes[0], "最新ファイルを取得しますか？");
  EXPECT_EQ(g_boxes[2], "ターベル2: 新しい更新はありません。");
  std::string log;
  // The updater's log may appear after CheckUpdate has returned, so it is polled every 50 ms, for
  // up to 100 tries or about 5 seconds.
  for (int i = 0; i < 100 && log.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(dir_ + "/BRENNICK/TARVEL2/renew.log");
    std::stringstream ss;
    ss << in.rdbuf();
    log = ss.str();
  }
  ASSERT_FALSE(log.empty()) << "the updater ran";
  EXPECT_NE(log.find("FILE=tarvel2\tSERVER_PATH=tarvel2\tAPPTITLE=ターベル2\n"), std::string::npos) << log;
  // The first line break is also the last character, so the log holds exactly one line. The ASSERT
  // above keeps size() - 1 from wrapping on an empty log.
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "started once: the no started nothing";
}

}  // namespace
