// The net waiting screen: its lines, keys and the lobby's notices on line 0.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "screens/ZuvRaceNetLobby.h"

TEST(NetLobbyScreen, EachModeShowsItsOneLineAndSpaceOnItEndsTheScreen) {
  struct Case { int mode; const char* line; };
  for (const Case& c : {Case{1, "ネット対戦 しばらくお待ちください"}, Case{2, "スペースキーを押してください"}}) {
    CZuvRaceNetLobby s;
    s.m_nMode = c.mode;
    s.Init();
    ASSERT_EQ(s.m_arText.size(), 1u);
    EXPECT_EQ(s.m_arText[0], c.line);
    EXPECT_EQ(s.m_arLine[0].m_nY, 100);
    EXPECT_EQ(s.OnKey(32), 1);
    EXPECT_EQ(s.m_bDone, 1);
  }
}

TEST(NetLobbyScreen, CursorKeysStayOnTheLinesAndOtherKeysReRead) {
  CZuvRaceNetLobby s;
  s.m_nMode = 1;
  s.Init();
  s.AddLine("二行目");
  EXPECT_EQ(s.m_arLine[1].m_nY, 150);
  for (int key : {40, 75, 75, 40}) EXPECT_EQ(s.OnKey(key), 0);
  EXPECT_EQ(s.m_nCursor, 1);
  EXPECT_EQ(s.OnKey(13), 1);  // on the last line: done
  EXPECT_EQ(s.m_bDone, 1);
  s.m_bDone = 0;
  for (int key : {38, 73, 73}) s.OnKey(key);
  EXPECT_EQ(s.m_nCursor, 0);
  EXPECT_EQ(s.OnKey(13), 1);  // not on the last line: ends nothing
  EXPECT_EQ(s.m_bDone, 0);
  EXPECT_EQ(s.OnKey('A'), 0);
  EXPECT_EQ(s.m_nCursor, 0);
  EXPECT_EQ(s.OnKey(27), 1);
  EXPECT_EQ(s.m_bDone, 1);
}

TEST(NetLobbyScreen, NoticeReplacesLineZeroForItsTimeWithoutChangingTheLineText) {
  CZuvRaceNetLobby s;
  s.m_nMode = 1;
  s.Init();
  // The waiting text itself has no display time, so the first notice is taken at once.
  s.SetStatusLine("相手が見つかりました", 5);
  EXPECT_EQ(s.m_arLine[0].m_strText, "相手が見つかりました");
  s.SetStatusLine("二つ目", 5);
  EXPECT_EQ(s.m_arLine[0].m_strText, "相手が見つかりました");
  EXPECT_EQ(s.m_arText.size(), 1u);
  EXPECT_EQ(s.m_arText[0], "ネット対戦 しばらくお待ちください");

  CZuvRaceNetLobby empty;  // before any line, a notice becomes line 0
  empty.SetStatusLine("お知らせ", 5);
  ASSERT_EQ(empty.m_arText.size(), 1u);
  EXPECT_EQ(empty.m_arText[0], "お知らせ");
}

TEST(NetLobbyScreen, HoldsAtMostFiftyLines) {
  CZuvRaceNetLobby s;
  for (int i = 0; i < 60; ++i) s.AddLine("行");
  EXPECT_EQ(s.m_arText.size(), 50u);
}
