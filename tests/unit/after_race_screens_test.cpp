// The screens after a race: the result with its ranking question, the after-course and
// game-over menus, the credits, and where the main window goes from each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/TarvelDlg.h"
#include "display/ZuvDirectX.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "screens/ZuvRaceMenuEnd.h"
#include "screens/ZuvRaceMenuNet.h"
#include "screens/ZuvRaceStaffRoll.h"
#include "sound/AquesTalk.h"

namespace {

constexpr int kEnter = plat::VK_RETURN, kSpace = plat::VK_SPACE, kEsc = plat::VK_ESCAPE, kUp = plat::VK_UP,
              kDown = plat::VK_DOWN;

// What reaches the speech library, as the library receives it (after the text clean-up).
std::vector<std::string> g_said;
unsigned char* RecordingSynthe(const char* cp932, int, int* size) {
  g_said.push_back(plat::Cp932ToUtf8(cp932));
  *size = 0;
  return nullptr;  // nothing to play: the text is all we look at
}
void FreeNothing(unsigned char*) {}

class AfterRace : public ::testing::Test {
 protected:
  void SetUp() override {
    g_said.clear();
    g_AquesTalkDll.SetSynthesizerForTest(RecordingSynthe, FreeNothing);
  }
  void TearDown() override { g_AquesTalkDll.SetSynthesizerForTest(nullptr, nullptr); }
  // Presses the keys in turn; the result of the last one.
  template <class Screen>
  int Press(Screen& s, std::initializer_list<int> keys) {
    int r = 0;
    for (int k : keys) r = s.OnKey(k);
    return r;
  }
};

TEST_F(AfterRace, ResultLineShowsWholeSecondsOrTenthsOfAKilometre) {
  struct Case { int value; int distance; const char* item; const char* reading; };
  const Case cases[] = {
      {83456, 0, "タイム1分23秒", "タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>"},
      {59999, 0, "タイム0分59秒", "タイム<NUMK VAL=0 COUNTER=ふん><NUMK VAL=59 COUNTER=びょう>"},
      {3600000, 0, "タイム60分0秒", "タイム<NUMK VAL=60 COUNTER=ふん><NUMK VAL=0 COUNTER=びょう>"},
      {123, 1, "距離12.3キロメートル", "きょり<NUMK VAL=12 COUNTER=てん><NUMK VAL=3 COUNTER=きろめーとる>"},
      {7, 1, "距離0.7キロメートル", "きょり<NUMK VAL=0 COUNTER=てん><NUMK VAL=7 COUNTER=きろめーとる>"},
      {123, 2, "", ""},
  };
  for (const Case& c : cases) {
    std::string item, reading;
    CZuvRaceMenuNet::FormatResult(c.value, c.distance, item, reading);
    EXPECT_EQ(item, c.item) << c.value;
    EXPECT_EQ(reading, c.reading) << c.value;
  }
  CZuvRaceMenuNet s;
  s.m_nResultValue = 83456;
  s.Init();
  ASSERT_EQ(s.m_arItem.size(), 3u);
  EXPECT_EQ(s.m_arItem[1], "ネットランキングに登録する");
  EXPECT_EQ(s.m_arItem[2], "登録しない");
  ASSERT_EQ(g_said.size(), 1u);
  EXPECT_EQ(g_said[0], std::string("タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>") +
                           CZuvRaceMenuNet::kQuestion);
}

TEST_F(AfterRace, ResultEnterTurnsThreeLinesIntoTwoAnswersAndEscNeverRegisters) {
  struct Case { std::initializer_list<int> keys; int ret; int cursor; };
  const Case cases[] = {
      {{kEnter}, 1, 0},                 // the result line registers too
      {{kDown, kEnter}, 1, 0},          // register
      {{kDown, kDown, kSpace}, 1, 1},   // do not register
      {{kEsc}, 1, 1},                   // Esc at once: "do not register"
      {{kDown, kEsc}, 1, 1},            // also on the register line
      {{kDown, kDown, kEsc}, 1, 1},     // and on the last
      {{kDown, kDown, kDown}, 0, 2},    // held at the last line
      {{kUp}, 0, 0},
      {{0x4B, 0x4B}, 0, 0},             // no letter keys here
  };
  for (const Case& c : cases) {
    CZuvRaceMenuNet s;
    s.Init();
    EXPECT_EQ(Press(s, c.keys), c.ret);
    EXPECT_EQ(s.m_nCursor, c.cursor);
  }
  g_said.clear();
  CZuvRaceMenuNet s;
  s.Init();
  g_said.clear();
  Press(s, {kDown, kDown, kDown, '7'});
  EXPECT_EQ(g_said, (std::vector<std::string>{"ねっとらんきんぐにとうろくする", "とうろくしない", "とうろくしない",
                                              "とうろくしない"}));
}

TEST_F(AfterRace, ResultLeadsToTheAfterCourseMenuOrTheCreditsAndEscLeavesWithoutRegistering) {
  CTarvelDlg dlg;
  dlg.m_nLastResult = 83456;
  dlg.ChgSeen(DEF_SEEN_MENUNET);
  ASSERT_TRUE(dlg.SceneObject<CZuvRaceMenuNet>());
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuNet>()->m_arItem[0], "タイム1分23秒");
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuNet>()->m_bVisible, 1);
  for (int k : {kDown, kDown, kEsc})
    if (dlg.SceneKey(k)) dlg.SceneFinished();
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_MENUEND);  // Esc on "登録しない" leaves too
  ASSERT_TRUE(dlg.SceneObject<CZuvRaceMenuEnd>());
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuEnd>()->m_nResultValue, 83456);

  // The endurance race shows its distance; the last course won leads to the credits.
  dlg.m_nCourseMode = 5;
  dlg.m_nDistance = 123;
  dlg.m_bStaffRoll = 1;
  dlg.ChgSeen(DEF_SEEN_MENUNET);
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuNet>()->m_bDistance, 1);
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuNet>()->m_arItem[0], "距離12.3キロメートル");
  if (dlg.SceneKey(kEsc)) dlg.SceneFinished();
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_STAFFROLL);
  ASSERT_TRUE(dlg.SceneObject<CZuvRaceStaffRoll>());
}

TEST_F(AfterRace, AfterCourseMenuContinuesSilentlyAndEscStops) {
  CZuvRaceMenuEnd s;
  s.Init();
  ASSERT_EQ(s.m_arItem, (std::vector<std::string>{"続ける", "終了する"}));
  // The course name twice: once as a title, once in the question.
  ASSERT_EQ(g_said.size(), 1u);
  EXPECT_EQ(g_said[0], "つぎのコースつぎのコースをはしりますか？エンターでけいぞく　したキーでこうもくせんたく");
  EXPECT_EQ(s.OnKey(kEnter), 1);
  EXPECT_EQ(s.m_nCursor, 0);
  EXPECT_EQ(Press(s, {kEsc}), 1);
  EXPECT_EQ(s.m_nCursor, 1) << "Esc on 続ける goes back, not on to the next course";
  EXPECT_EQ(Press(s, {kDown, kEsc}), 1);
  EXPECT_EQ(s.m_nCursor, 1);
  EXPECT_EQ(Press(s, {0x49}), 0);  // I is no Up here
  EXPECT_EQ(s.m_nCursor, 1);

  struct Case { int cursor; int staffRoll; int course; int scene; int courseAfter; };
  const Case cases[] = {
      {0, 0, 3, DEF_SEEN_EQUIP, 3},      // the next course: advanced when the race started
      {1, 0, 3, DEF_SEEN_MENU, 0},       // the menu starts again at the first course
      {1, 1, 8, DEF_SEEN_STAFFROLL, 8},
  };
  for (const Case& c : cases) {
    CTarvelDlg dlg;
    dlg.m_nCourse = c.course;
    dlg.m_bStaffRoll = c.staffRoll;
    dlg.ChgSeen(DEF_SEEN_MENUEND);
    dlg.SceneObject<CZuvRaceMenuEnd>()->m_nCursor = c.cursor;
    dlg.SceneFinished();
    EXPECT_EQ(dlg.m_nSeen, c.scene) << "cursor " << c.cursor;
    EXPECT_EQ(dlg.m_nCourse, c.courseAfter);
  }
}

TEST_F(AfterRace, GameOverMenuIgnoresEscAndRetriesTheSameCourse) {
  CZuvRaceMenuEndGameOver s;
  s.Init();
  ASSERT_EQ(s.m_arItem, (std::vector<std::string>{"再挑戦", "終了"}));
  ASSERT_EQ(g_said.size(), 1u);
  EXPECT_EQ(g_said[0], CZuvRaceMenuEndGameOver::kGuide);
  g_said.clear();
  EXPECT_EQ(s.OnKey(kEsc), 0);
  EXPECT_EQ(s.m_nCursor, 0);
  EXPECT_EQ(g_said, std::vector<std::string>{"さいちょうせん"});
  EXPECT_EQ(Press(s, {0x4B, kEnter}), 1);
  EXPECT_EQ(s.m_nCursor, 1);

  // A lost race leads here with one more game over, on a device made anew; retry runs the
  // course just driven.
  const bool hadDevice = static_cast<bool>(g_pD3DDevice);
  CTarvelDlg dlg;
  dlg.m_nCourse = 3;  // the race of course index 2 advanced it
  dlg.m_nContinue = 1;
  dlg.OnRaceFinished(0, 3, 2, 90000, 0, 0, 2);
  ASSERT_EQ(dlg.m_nSeen, DEF_SEEN_GAMEOVER);
  ASSERT_TRUE(dlg.SceneObject<CZuvRaceMenuEndGameOver>());
  EXPECT_TRUE(g_pD3DDevice && g_pD3DSprite && g_pBackBuffer) << "the device is there again";
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuEndGameOver>()->m_nContinue, 2);
  // The place is said after ゲームオーバー, and shown under the choices.
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuEndGameOver>()->m_nPlace, 3);
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuEndGameOver>()->Guide(), "ゲームオーバー　3位でした　エンターで再挑戦　上下キーで選択してください");
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuEndGameOver>()->m_PlaceLine.m_strText, "3位でした");
  EXPECT_EQ(dlg.SceneObject<CZuvRaceMenuEndGameOver>()->m_bVisible, 1);
  dlg.DrawLayer(3);  // the screen draws on the new device
  for (int k : {kDown, kUp, kEnter})
    if (dlg.SceneKey(k)) dlg.SceneFinished();
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_EQUIP);
  EXPECT_EQ(dlg.m_nCourse, 2);

  dlg.ChgSeen(DEF_SEEN_GAMEOVER);
  for (int k : {kDown, kEnter})
    if (dlg.SceneKey(k)) dlg.SceneFinished();
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_MENU);
  if (!hadDevice) CZuvDirectX::ReleaseDevice();
}

TEST_F(AfterRace, CreditsRiseTwoUnitsATickAndAreReadAtOneHeight) {
  CZuvRaceStaffRoll s;
  s.Init();
  ASSERT_EQ(s.m_arItem.size(), 31u);
  EXPECT_EQ(s.m_arItem[27], "終わり");
  EXPECT_EQ(s.m_arItem[30], "　　");
  EXPECT_EQ(s.m_arLine[0].m_nY, 300);
  EXPECT_EQ(s.m_arLine[30].m_nY, 1800);
  const std::string leave = "エンターかエスケープでメニューにもどります";
  EXPECT_EQ(g_said, std::vector<std::string>{leave}) << "the way out, first";
  g_said.clear();

  for (int i = 0; i < 24; ++i) s.Tick();
  EXPECT_TRUE(g_said.empty());
  s.Tick();  // 25 ticks: the title reaches the reading height
  ASSERT_EQ(g_said.size(), 1u);
  EXPECT_EQ(g_said[0], s.m_arReading[0]);
  for (int i = 25; i < 774; ++i) s.Tick();
  EXPECT_EQ(s.m_bRollEnd, 0);
  s.Tick();  // tick 775: the terminator
  EXPECT_EQ(s.m_bRollEnd, 1);
  EXPECT_EQ(s.m_arLine[30].m_nY, 250);
  // Every line with words was read, in order; the blanks were not. Then the way out again.
  std::vector<std::string> words;
  for (const std::string& r : s.m_arReading)
    if (!CZuvAquesTalkDll2::PrepareText(r).empty()) words.push_back(CZuvAquesTalkDll2::PrepareText(r));
  for (int i = 0; i < 100; ++i) s.Tick();
  EXPECT_EQ(s.m_arLine[30].m_nY, 250);
  words.push_back(leave);
  EXPECT_EQ(g_said, words);

  EXPECT_EQ(s.OnKey(kDown), 0);
  EXPECT_EQ(s.m_bDone, 0);
  EXPECT_EQ(s.OnKey(kSpace), 1);
  EXPECT_EQ(s.m_bDone, 1);
}

TEST_F(AfterRace, CreditsEndOnEnterOrEscAtAnyTimeAndLeadToTheMenu) {
  CTarvelDlg dlg;
  dlg.m_bStaffRoll = 1;
  dlg.ChgSeen(DEF_SEEN_MENUEND);
  dlg.SceneObject<CZuvRaceMenuEnd>()->m_nCursor = 1;
  dlg.SceneFinished();
  ASSERT_EQ(dlg.m_nSeen, DEF_SEEN_STAFFROLL);
  for (int i = 0; i < 10; ++i) dlg.OnTimer(TIMER_GAME);
  EXPECT_EQ(dlg.SceneObject<CZuvRaceStaffRoll>()->m_arLine[0].m_nY, 280);
  dlg.DrawLayer(3);
  for (int k : {int('A'), kUp}) {
    EXPECT_EQ(dlg.SceneKey(k), 0);
    EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_STAFFROLL);
  }
  for (int leave : {kEnter, kEsc}) {
    dlg.ChgSeen(DEF_SEEN_STAFFROLL);
    if (dlg.SceneKey(leave)) dlg.SceneFinished();
    EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_MENU) << leave;
  }
}

}  // namespace
