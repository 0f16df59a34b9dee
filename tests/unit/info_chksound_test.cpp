// The course information lines read from course files, and the volume screen's key logic.
#include <gtest/gtest.h>

#include "platform/window.h"
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/text.h"
#include "screens/ZuvRaceChkSound.h"
#include "screens/ZuvRaceInfo.h"
#include "sound/SoundCheckList.h"
#include "sound/SoundVolume.h"

namespace fs = std::filesystem;

namespace {

// A program folder of course files, made current for the test's life.
class CourseFolder {
 public:
  // m_old takes the current path before the body changes it, since the destructor has nowhere else
  // to learn it from. The process id in the name keeps test programs running side by side apart,
  // and remove_all clears what an earlier run with the same id may have left.
  CourseFolder() : m_old(fs::current_path()) {
    m_dir = fs::temp_directory_path() / ("tarvel_info_" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "map4");
    fs::current_path(m_dir);
  }
  ~CourseFolder() {
    // The old folder is made current before the delete. The other way round the process would
    // stand in a removed folder, and the next CourseFolder would throw when it asks for the
    // current path.
    fs::current_path(m_old);
    fs::remove_all(m_dir);
  }
  // Writes map4\map<n>.xml in code page 932 from UTF-8 lines.
  void Write(int n, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    // The stream closes when Write returns, so the file is complete before a test calls Init.
    std::ofstream out(m_dir / "map4" / ("map" + std::to_string(n) + ".xml"), std::ios::binary);
    out << plat::Utf8ToCp932(text);
  }
  // One text point and one point that is not a text point.
  void WriteTextPoint(int n, const std::string& text1, const std::string& text2) {
    // The tests expect only the texts of the second point, with MODE1 10. The first, with MODE1 1,
    // is there to be passed over: 始点 must not turn up among the items.
    Write(n, {"<BAISUU>1</BAISUU>", "<MAPPOINT>", "<X>0</X>", "<Z>0</Z>", "<MODE1>1</MODE1>",
              "<TEXT1>始点</TEXT1>", "<TEXT2>してん</TEXT2>", "</MAPPOINT>", "<MAPPOINT>", "<X>0</X>",
              "<Z>100</Z>", "<MODE1>10</MODE1>", "<TEXT1>" + text1 + "</TEXT1>", "<TEXT2>" + text2 + "</TEXT2>",
              "</MAPPOINT>"});
  }

 private:
  fs::path m_old, m_dir;
};

TEST(CourseInfo, TextPointsThenTheRivalOfEachCourse) {
  CourseFolder folder;
  // Blanks in a text are removed; a point of another role adds nothing.
  folder.WriteTextPoint(1, "梅田 大橋", "うめだ おおはし");
  {
    CZuvRaceInfo info;
    info.m_nRace = 3;
    // m_nCourse counts from 0 and the file names from 1, so course 0 reads map1.xml.
    info.m_nCourse = 0;
    info.Init(0);
    // Items and readings run in step, one reading per line. The item for the special move starts
    // with a full-width space that its reading lacks.
    EXPECT_EQ(info.m_arItem, (std::vector<std::string>{"梅田大橋", "ライバル：大阪の狼", "　必殺：爆裂ターボ"}));
    EXPECT_EQ(info.m_arReading,
              (std::vector<std::string>{"うめだおおはし", "ライバル、おおさかのおおかみ", "ひっさつ、ばくれつたーぼ"}));
  }
  // A course with no file: the rival alone.
  {
    CZuvRaceInfo info;
    info.m_nRace = 3;
    // Course 4 would need map5.xml and the folder holds only map1.xml. The place lines drop out
    // and the two rival lines remain.
    info.m_nCourse = 4;
    info.Init(0);
    EXPECT_EQ(info.m_arItem, (std::vector<std::string>{"ライバル：神奈川の悪魔", "　必殺：屈強のボディ"}));
  }
}

TEST(CourseInfo, TheEighthCourseDescribesTheSevenCoursesInOrder) {
  CourseFolder folder;
  for (int n = 1; n <= 7; ++n) folder.WriteTextPoint(n, "地点" + std::to_string(n), "ちてん" + std::to_string(n));
  CZuvRaceInfo info;
  info.m_nRace = 3;
  info.m_nCourse = 7;
  info.Init(0);
  // Seven courses of three lines each: a place, the rival and the special move. Course k therefore
  // starts at index 3 * k.
  ASSERT_EQ(info.m_arItem.size(), 21u);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(info.m_arItem[3 * k], "地点" + std::to_string(k + 1));
    EXPECT_EQ(info.m_arReading[3 * k], "ちてん" + std::to_string(k + 1));
    // rfind with position 0 looks at the start of the string only, so a result of 0 means the line
    // begins with the prefix.
    EXPECT_EQ(info.m_arItem[3 * k + 1].rfind("ライバル：", 0), 0u) << k;
  }
  // 19 is 3 * 6 + 1, the rival line of the seventh course.
  EXPECT_EQ(info.m_arItem[19], "ライバル：キャノンボールの皇帝");
  // Two of each course's three lines carry one of these prefixes: 7 * 2 = 14.
  EXPECT_EQ(std::count_if(info.m_arItem.begin(), info.m_arItem.end(),
                          [](const std::string& s) { return s.rfind("ライバル：", 0) == 0 || s.rfind("　必殺：", 0) == 0; }),
            14);
}

TEST(CourseInfo, ALongCourseIsCutAtTheScreensHundredLines) {
  CourseFolder folder;
  std::vector<std::string> lines;
  // Each pass writes one text point, so the file offers 120 places, 20 more than the screen takes.
  for (int i = 0; i < 120; ++i) {
    for (const std::string& l : {std::string("<MAPPOINT>"), "<X>" + std::to_string(i) + "</X>", std::string("<MODE1>10</MODE1>"),
                                 "<TEXT1>p" + std::to_string(i) + "</TEXT1>", std::string("<TEXT2>x</TEXT2>"),
                                 std::string("</MAPPOINT>")})
      lines.push_back(l);
  }
  folder.Write(1, lines);
  CZuvRaceInfo info;
  info.m_nRace = 3;
  // m_nCourse keeps its default here, which has to lead to map1.xml, the one file written.
  info.Init(0);
  ASSERT_EQ(info.m_arItem.size(), 100u);
  ASSERT_EQ(info.m_arReading.size(), 100u);
  // 150 presses are more than the 100 lines, so the cursor has to stop at the last index, 99, and
  // not wrap round.
  for (int i = 0; i < 150; ++i) info.OnKey(plat::VK_DOWN);
  EXPECT_EQ(info.m_nCursor, 99);
}

TEST(CourseInfo, NetSummaryNamesRaceCourseAndMode) {
  struct Case { int race, course, mode; std::vector<std::string> items, readings; };
  // Race and course are stored from 0 and shown from 1: race 0, course 0 gives コース1 and 1コース. Race
  // 3 goes by a name instead of a number. In the readings a number stands in a NUMK tag.
  const Case cases[] = {
      {3, 2, 1, {"キャノンボール", "3コース", "特殊コース"}, {"キャノンボール", "<NUMK VAL=3>コース", "とくしゅコース"}},
      {0, 0, 5, {"コース1", "1コース", "耐久"}, {"コース<NUMK VAL=1>", "<NUMK VAL=1>コース", "たいきゅう"}},
      {1, 7, 0, {"コース2", "8コース", "ノーマル"}, {"コース<NUMK VAL=2>", "<NUMK VAL=8>コース", "ノーマル"}},
  };
  for (const Case& c : cases) {
    CZuvRaceInfo info;
    info.m_nRace = c.race;
    info.m_nCourse = c.course;
    info.m_nCourseMode = c.mode;
    // Init(1) builds these three lines from the fields alone, so they must be set before it, and
    // no course folder is needed.
    info.Init(1);
    EXPECT_EQ(info.m_arItem, c.items) << c.race << "/" << c.course << "/" << c.mode;
    EXPECT_EQ(info.m_arReading, c.readings);
  }
}

TEST(CourseInfo, EveryLeavingKeyFinishesWithTheCursorKept) {
  CZuvRaceInfo info;
  info.m_nCourseMode = 2;
  info.Init(1);
  // 0x4B is the K key, which moves down too: the cursor goes 1, 2 and then stays at 2.
  EXPECT_EQ(info.OnKey(0x4B), 0);
  EXPECT_EQ(info.OnKey(plat::VK_DOWN), 0);
  EXPECT_EQ(info.OnKey(plat::VK_DOWN), 0);  // past the last line
  EXPECT_EQ(info.m_nCursor, 2);
  EXPECT_EQ(info.OnKey('9'), 0);
  EXPECT_EQ(info.m_nCursor, 2);
  // The int casts give the braced list a single element type, which the loop needs to deduce it.
  for (int key : {int(plat::VK_RETURN), int(plat::VK_SPACE), int(plat::VK_ESCAPE)}) {
    EXPECT_EQ(info.OnKey(key), 1) << key;
    EXPECT_EQ(info.m_nCursor, 2);
  }
}

// The volume screen changes the live category volumes; each test puts them back.
class VolumeScreen : public ::testing::Test {
 protected:
  void SetUp() override { std::copy(std::begin(g_nSoundVol), std::end(g_nSoundVol), m_saved); }
  // TearDown runs after a failed ASSERT as well, so a test that stops half-way still leaves the
  // volumes as it found them.
  void TearDown() override { std::copy(std::begin(m_saved), std::end(m_saved), g_nSoundVol); }
  static void Press(CZuvRaceChkSound& s, int key, int times) {
    // 0 means the screen goes on. Keys that return 1, such as Enter on the reset line, are sent
    // through OnKey directly.
    for (int i = 0; i < times; ++i) EXPECT_EQ(s.OnKey(key), 0);
  }
  int m_saved[kSoundVolCount] = {};
};

TEST_F(VolumeScreen, VolumesStayBetweenMinus4000AndZero) {
  std::fill(std::begin(g_nSoundVol), std::end(g_nSoundVol), 0);
  CZuvRaceChkSound s;
  // The mode is set before Init because Init builds the lines from it: 1 gives the volume lines,
  // the default the list of sounds.
  s.m_nMode = 1;
  s.Init();
  Press(s, plat::VK_RIGHT, 1);  // BGM at 0 stays 0
  EXPECT_EQ(g_nSoundVol[0], 0);
  Press(s, plat::VK_DOWN, 2);    // 実況
  // One press is 100, so 40 presses from 0 land exactly on -4000 and only the next one tests the
  // limit.
  Press(s, plat::VK_LEFT, 40);
  EXPECT_EQ(g_nSoundVol[2], -4000);
  Press(s, 0x4A, 1);             // J as Left: a 41st press
  EXPECT_EQ(g_nSoundVol[2], -4000);
  Press(s, 0x4C, 3);             // L as Right
  EXPECT_EQ(g_nSoundVol[2], -3700);
  EXPECT_EQ(s.m_nCursor, 2) << "Left and Right never move the cursor";
  // A stored value above 0 comes down to 0 on Right.
  g_nSoundVol[3] = 250;
  Press(s, plat::VK_DOWN, 1);
  Press(s, plat::VK_RIGHT, 1);
  EXPECT_EQ(g_nSoundVol[3], 0);
}

TEST_F(VolumeScreen, EachCategoryIsSetApartAndSpeechKeepsItsFloor) {
  std::fill(std::begin(g_nSoundVol), std::end(g_nSoundVol), 0);
  g_nSoundVol[0] = -1000;
  CZuvRaceChkSound s;
  s.m_nMode = 1;
  s.Init();
  Press(s, plat::VK_LEFT, 1);
  EXPECT_EQ(g_nSoundVol[0], -1100);
  EXPECT_EQ(g_nSoundVol[1], 0) << "the music does not take the game sounds with it";
  Press(s, plat::VK_DOWN, 1);
  Press(s, plat::VK_LEFT, 2);
  EXPECT_EQ(g_nSoundVol[0], -1100);
  EXPECT_EQ(g_nSoundVol[1], -200);
  Press(s, plat::VK_DOWN, 2);  // 説明
  // 41 steps of 100 would pass even -4000, but this category stops earlier, at kSpeechVolMin.
  Press(s, plat::VK_LEFT, 41);
  EXPECT_EQ(g_nSoundVol[3], kSpeechVolMin);
  s.m_bVisible = 1;
  s.Draw();
  // The number falls by one for each 100: -1100 shows as 29 and -200 as 38.
  EXPECT_EQ(s.m_arLine[0].m_strText, "BGM　29");
  EXPECT_EQ(s.m_arLine[1].m_strText, "ゲーム音　38");
  EXPECT_EQ(s.m_arLine[3].m_strText, "説明　37");
  EXPECT_EQ(s.m_arLine[5].m_strText, "初期値に戻す");
}

TEST_F(VolumeScreen, ResetPutsEveryCategoryBackAndOnlyTheLastLineLeaves) {
  std::fill(std::begin(g_nSoundVol), std::end(g_nSoundVol), -700);
  CZuvRaceChkSound s;
  s.m_nMode = 1;
  s.Init();
  ASSERT_EQ(s.m_arItem.size(), 7u);
  EXPECT_EQ(s.m_arItem[5], "初期値に戻す");
  Press(s, plat::VK_DOWN, 5);
  // A result of 1 does not by itself mean the screen is left. Reset returns 1 with m_bDone still
  // 0; the last line returns 1 and sets m_bDone.
  EXPECT_EQ(s.OnKey(plat::VK_RETURN), 1);
  EXPECT_EQ(s.m_bDone, 0);
  for (int v : g_nSoundVol) EXPECT_EQ(v, 0);
  Press(s, plat::VK_DOWN, 1);
  EXPECT_EQ(s.OnKey(plat::VK_SPACE), 1);
  EXPECT_EQ(s.m_bDone, 1);
}

TEST(SoundCheck, OneLinePerListEntryThenTheWayBack) {
  CSoundVolume saved = g_SoundVolume;
  // The list is global, so it is emptied first: the count below then covers just what
  // BuildSoundCheckList adds, 25 entries and the line back.
  g_SoundVolume = CSoundVolume();
  BuildSoundCheckList(g_SoundVolume);
  {
    CZuvRaceChkSound s;
    s.Init();
    ASSERT_EQ(s.m_arItem.size(), 26u);
    EXPECT_EQ(s.m_arItem[0], "車ガイド左");
    EXPECT_EQ(s.m_arItem[1], "車ガイド右");
    EXPECT_EQ(s.m_arItem.back(), "戻る");
    EXPECT_EQ(s.m_arReading.back(), "もどる");
    EXPECT_EQ(s.m_arReading[24], "車衝突センサー");
    // Left and Right change nothing here: they read the line again.
    EXPECT_EQ(s.OnKey(plat::VK_LEFT), 0);
    EXPECT_EQ(s.OnKey(plat::VK_DOWN), 0);
    EXPECT_EQ(s.OnKey(plat::VK_RETURN), 1);
    EXPECT_EQ(s.m_bDone, 0);
    EXPECT_EQ(s.m_nLastSlot, 1);
    EXPECT_EQ(s.OnKey(plat::VK_ESCAPE), 1);
    EXPECT_EQ(s.m_bDone, 1);
  }
  EXPECT_EQ(CZuvRaceChkSound::MakeSoundPath("car1.zwv"), "sound\\car1.zwv");
  g_SoundVolume = saved;
}

TEST(SoundCheck, TheListScrollsWithTheCursorAtTheTopTheVolumeLinesDoNot) {
  // The game's window: 14 lines fit 50 apart (a shorter one closes them up).
  const plat::Size window = plat::WindowSize();
  plat::SetWindowRect(0, 0, 1280, 1024);
  CSoundVolume saved = g_SoundVolume;
  g_SoundVolume = CSoundVolume();
  for (int i = 0; i < 23; ++i) g_SoundVolume.AddEntry("s" + std::to_string(i) + ".zwv", "音" + std::to_string(i), 0);
  {
    CZuvRaceChkSound s;
    s.Init();
    ASSERT_EQ(s.m_arItem.size(), 24u);
    s.m_bVisible = 1;
    s.m_nCursor = 20;
    s.Draw();
    for (int i = 20; i < 24; ++i) {
      EXPECT_EQ(s.m_arLine[i].m_nX, 100) << i;
      EXPECT_EQ(s.m_arLine[i].m_nY, 100 + 50 * (i - 20)) << i;
    }
    EXPECT_EQ(s.m_arLine[20].m_crColour, 0xFFFFFF00u);
    EXPECT_EQ(s.m_arLine[21].m_crColour, 0xFFFFFFFFu);
    // Placed lines get x 100, so an x of 50 tells that Draw did not place this one.
    EXPECT_EQ(s.m_arLine[19].m_nX, 50) << "lines above the cursor are not drawn";

    s.m_nCursor = 0;
    s.Draw();
    EXPECT_EQ(s.m_arLine[13].m_nY, 100 + 50 * 13);
    EXPECT_EQ(s.m_arLine[14].m_nX, 50) << "at most 14 lines";
  }
  g_SoundVolume = saved;

  CZuvRaceChkSound v;
  v.m_nMode = 1;
  v.Init();
  v.m_bVisible = 1;
  v.m_nCursor = 3;
  v.Draw();
  EXPECT_EQ(v.m_arLine[0].m_nY, 100);
  EXPECT_EQ(v.m_arLine[3].m_nY, 250);
  EXPECT_EQ(v.m_arLine[3].m_crColour, 0xFFFFFF00u);
  EXPECT_EQ(v.m_arLine[6].m_nY, 400);
  plat::SetWindowRect(0, 0, window.cx, window.cy);
}

TEST(CourseInfo, TheCursorLineIsAlwaysTheTopLine) {
  CZuvRaceInfo info;
  info.Init(1);
  info.m_bVisible = 1;
  info.OnKey(plat::VK_DOWN);
  info.OnKey(plat::VK_DOWN);
  info.Draw();
  EXPECT_EQ(info.m_arLine[2].m_nX, 100);
  EXPECT_EQ(info.m_arLine[2].m_nY, 100);
  EXPECT_EQ(info.m_arLine[2].m_crColour, 0xFFFFFF00u);
  EXPECT_EQ(info.m_arLine[0].m_nX, 50) << "lines above the cursor are not drawn";
}

}  // namespace
