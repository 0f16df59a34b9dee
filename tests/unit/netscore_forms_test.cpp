// The service library's forms, typed in the game's text entry through the game's own wrappers:
// the profile, the board post, the opinion, and the net-match history the lobby client feeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "display/ZuvDirectX.h"
#include "online/ZuvGameNetScoreDll.h"
#include "platform/keys.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/textentry.h"

namespace plat::detail {
void BoxScriptAnswer(int answer);
}

namespace {

// Gives each test its own data folder and records what the game shows. The answers are scripted: a
// test calls Type once per form it expects, in the order the forms open, and only then calls the
// dialog method that opens them.
class NetScoreForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so this must be a writable array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/netforms-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    dir_ = tmpl;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because the later setenv may invalidate the pointer getenv returned. Unset and empty
    // both become "" here, and TearDown unsets the variable in either case.
    old_ = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    plat::BoxPresenter p;
    p.open = [this](const std::string& text, const std::string&, unsigned) { boxes.push_back(text); };
    plat::SetBoxPresenter(p);
    plat::TextEntryPresenter e;
    e.show = [this](plat::TextEvent ev, const std::string&) {
      // Only Open events are recorded, so the size of prompts is the number of forms opened.
      if (ev == plat::TextEvent::Open) prompts.push_back(plat::OpenTextEntry().prompt);
    };
    plat::SetTextEntryPresenter(e);
  }
  void TearDown() override {
    // Both presenters hold lambdas that capture this fixture, so they are replaced before it is
    // destroyed.
    plat::SetBoxPresenter({});
    plat::SetTextEntryPresenter({});
    if (old_.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Return accepts the entry, even an empty one; pass VK_ESCAPE to cancel the form.
  static void Type(const std::string& text, int key = plat::VK_RETURN) { plat::detail::TextEntryFeed(text, key); }
  // The text of the last box, and forget the boxes.
  std::string LastBox() {
    // Gives "" when no box was opened. Because the list is cleared, the next call sees only boxes
    // opened after this one.
    std::string last = boxes.empty() ? std::string() : boxes.back();
    boxes.clear();
    return last;
  }
  std::string dir_, old_;
  std::vector<std::string> boxes, prompts;
};

TEST_F(NetScoreForms, AFreshProfileIsTypedInAndKept) {
  CTarvelDlg dlg;
  Type("たろう");
  Type("大阪");
  Type("全盲");
  dlg.EditUserInfo();
  // Fatal, because prompts[0] is read next.
  ASSERT_EQ(prompts.size(), 3u) << "name, area, disability description";
  EXPECT_NE(prompts[0].find("名前"), std::string::npos);
  EXPECT_EQ(dlg.m_strName, "たろう");
  EXPECT_EQ(dlg.m_strEria, "大阪");
  EXPECT_EQ(dlg.m_strSyogai, "全盲");

  // Kept: the next game finds it without asking.
  CTarvelDlg next;
  // Prompts add up over the whole test, so they are cleared to count the second dialog's forms
  // alone.
  prompts.clear();
  next.EditUserInfo();
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(next.m_strName, "たろう");
}

TEST_F(NetScoreForms, ACancelledNameKeepsNothingButACancelAfterItKeepsTheName) {
  CTarvelDlg dlg;
  // Set beforehand to show that a cancelled form leaves the existing area untouched.
  dlg.m_strEria = "京都";
  Type("", plat::VK_ESCAPE);  // at the name
  dlg.EditUserInfo();
  EXPECT_EQ(dlg.m_strName, "");
  EXPECT_EQ(dlg.m_strEria, "京都");
  EXPECT_EQ(dlg.RegisterNetRanking(90000), "") << "the registration's own form is closed unanswered";
  // The name typed and accepted is not thrown away by a cancel at the area.
  Type("たろう");
  Type("", plat::VK_ESCAPE);
  prompts.clear();
  dlg.EditUserInfo();
  EXPECT_EQ(prompts.size(), 2u) << "name and area; nothing is asked after the cancel";
  EXPECT_EQ(dlg.m_strName, "たろう");
  EXPECT_EQ(dlg.m_strEria, "京都");
  dlg.m_nCourse = 1;
  EXPECT_NE(dlg.RegisterNetRanking(90000), "");
}

// The result screen's register choice: with no name the form asks for one; a registration
// that did not happen is said, one that did is not contradicted.
TEST_F(NetScoreForms, TheResultScreensRegistrationAsksTheNameAndSaysAFailure) {
  const bool hadDevice = static_cast<bool>(g_pD3DDevice);
  {
    // The inner scope destroys the dialog before the device is released below. The release happens
    // only if no device existed when the test began.
    CTarvelDlg dlg;
    dlg.m_nCourse = 1;
    dlg.m_nLastResult = 83000;
    Type("", plat::VK_ESCAPE);
    plat::detail::BoxScriptAnswer(1);
    dlg.OnResultChosen(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(LastBox(), "ネットランキングに登録できませんでした");

    // One answer for each profile form: a name, then an area and a disability description accepted
    // empty.
    Type("たろう");
    Type("");
    Type("");
    dlg.OnResultChosen(0);
    // The streamed message is evaluated only on failure, when boxes has an entry, so front() is
    // not called on an empty vector.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(dlg.m_strName, "たろう");
    dlg.DllRankNet("p", "", 4, g_Ini.game_mode, 0, 0, 0, 0, 0, "");  // the category registered under
    std::string list = LastBox();
    EXPECT_NE(list.find("たろう 83000"), std::string::npos) << list;
  }
  if (!hadDevice) CZuvDirectX::ReleaseDevice();
}

TEST_F(NetScoreForms, ABoardPostIsTypedAndShowsOnTheBoardPage) {
  CTarvelDlg dlg;
  std::string area = "大阪", name = "たろう", syogai = "", text = "0";
  Type("こんにちは、はじめまして");
  ASSERT_EQ(dlg.DllSetKeijiban(CTarvelDlg::PageAddress("/game/tvl2/keijibanset.asp"), area, name, syogai, text), 1);
  EXPECT_NE(LastBox().find("書き込みました"), std::string::npos);
  dlg.DllGetKeijiban(CTarvelDlg::PageAddress("/game/tvl2/keijiban.asp"), "", "");
  std::string board = LastBox();
  EXPECT_NE(board.find("たろう（大阪）：こんにちは、はじめまして"), std::string::npos) << board;
  // A board line reads name（area）：text, so "：0" would be the initial "0" posted as the body.
  EXPECT_EQ(board.find("：0"), std::string::npos) << "the game's placeholder is never posted";

  // Cancelled: nothing posted, the strings stay.
  Type("やめておく", plat::VK_ESCAPE);
  std::string a2 = "東京", n2 = "じろう", s2 = "", t2 = "0";
  // Text was fed along with Escape, so the 0 shows that the key decides the cancel, not an empty
  // entry.
  EXPECT_EQ(dlg.DllSetKeijiban(CTarvelDlg::PageAddress("/game/tvl2/keijibanset.asp"), a2, n2, s2, t2), 0);
  dlg.DllGetKeijiban(CTarvelDlg::PageAddress("/game/tvl2/keijiban.asp"), "", "");
  EXPECT_EQ(LastBox().find("やめておく"), std::string::npos);
}

TEST_F(NetScoreForms, TheOpinionIsKeptOnlyWhenOneWasTyped) {
  CTarvelDlg dlg;
  Type("", plat::VK_ESCAPE);
  EXPECT_EQ(dlg.DllSendKansou("p", "mail", "たろう"), 0);
  EXPECT_EQ(LastBox().find("記録しました"), std::string::npos) << "nothing kept, nothing claimed";
  Type("音だけで走れて楽しいです");
  EXPECT_EQ(dlg.DllSendKansou("p", "mail", "たろう"), 1);
  EXPECT_NE(LastBox().find("ご意見を記録しました"), std::string::npos);
}

TEST_F(NetScoreForms, TheNetMatchHistoryShowsWhatTheLobbyClientKept) {
  plat::Library lib;
  ASSERT_TRUE(lib.Load("ZuvGameNetScore.dll"));
  // The cast is unchecked: PFN_ExpSetNetRecord must match the exported function's real signature.
  auto keep = reinterpret_cast<PFN_ExpSetNetRecord>(lib.Symbol("ExpSetNetRecord"));
  ASSERT_TRUE(keep);
  CTarvelDlg dlg;
  // Asked before anything is kept; the fresh data folder is what makes the history empty here.
  dlg.DllRankNet(CTarvelDlg::PageAddress("/game/tvl2/netvsrecord.asp"), "", 1, 0, 0, 0, 0, 0, 0, "");
  EXPECT_NE(LastBox().find("まだネット対戦の記録はありません"), std::string::npos);
  // The names go in as CP932, while the box text below is compared as UTF-8. The winner comes
  // first, then the loser.
  EXPECT_EQ(keep(3, 110, plat::Utf8ToCp932("たろう").c_str(), plat::Utf8ToCp932("はなこ").c_str(), "83456"), 1);
  dlg.DllRankNet(CTarvelDlg::PageAddress("/game/tvl2/netvsrecord.asp"), "", 1, 0, 0, 0, 0, 0, 0, "");
  std::string list = LastBox();
  // 83456 ms is 83 whole seconds, shown as 1 minute 23 seconds; the remaining 456 ms are dropped.
  EXPECT_NE(list.find("勝ち たろう　負け はなこ　タイム 1分23秒"), std::string::npos) << list;
}

}  // namespace
