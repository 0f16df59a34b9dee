// The list screens' key logic: cursor bounds, what each key speaks, value indexes, results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "platform/audio.h"
#include "platform/keys.h"
#include "screens/ListScreen.h"
#include "screens/ZuvRaceMenu.h"
#include "screens/ZuvRaceSelectOption.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"

namespace fs = std::filesystem;

namespace {

TEST(ListScreen, CourseListOffersTheCoursesReached) {
  struct Case { int limit; size_t lines; const char* last; };
  // The list has limit + 1 lines, held between 1 and 8: limit 6 gives 7, while -3 still gives 1
  // and 10 gives 8.
  const Case cases[] = {{-3, 1, "１コース"}, {0, 1, "１コース"}, {1, 2, "２コース"},
                        {6, 7, "７コース"},  {7, 8, "８コース"}, {10, 8, "８コース"}};
  for (const Case& c : cases) {
    CZuvRaceSelectOption s;
    // Init builds the list from m_nLimit, so the limit has to be set first.
    s.m_nLimit = c.limit;
    s.Init(CZuvRaceSelectOption::MODE_COURSE);
    ASSERT_EQ(s.m_arItem.size(), c.lines) << "limit " << c.limit;
    EXPECT_EQ(s.m_arItem.back(), c.last) << "limit " << c.limit;
    EXPECT_EQ(s.m_arReading.size(), c.lines);
  }
  CZuvRaceSelectOption all;
  all.m_nLimit = 7;
  all.Init(CZuvRaceSelectOption::MODE_COURSE);
  EXPECT_EQ(all.m_arReading[6], "ななコース");
}

TEST(ListScreen, CursorStaysInsideTheListAtBothEnds) {
  CZuvRaceSelectOption s;
  s.m_nLimit = 0;
  s.Init(CZuvRaceSelectOption::MODE_COURSE);  // one line
  // On a one-line list the first line is also the last, so the moving keys must leave the cursor
  // at 0, as must keys with no move of their own such as Tab.
  for (int key : {int(plat::VK_DOWN), int(plat::VK_UP), 0x4B, 0x49, int('9'), int(plat::VK_TAB)}) {
    EXPECT_EQ(s.OnKey(key), 0);
    EXPECT_EQ(s.m_nCursor, 0) << "key " << key;
  }
  CZuvRaceSelectOption modes;
  modes.Init(CZuvRaceSelectOption::MODE_COURSEMODE);
  for (int i = 0; i < 10; ++i) modes.OnKey(plat::VK_DOWN);
  EXPECT_EQ(modes.m_nCursor, 5);
  for (int i = 0; i < 10; ++i) modes.OnKey(0x49);
  EXPECT_EQ(modes.m_nCursor, 0);
}

TEST(ListScreen, EnterChoosesAndHidesEscLeavesWithoutAChoice) {
  CZuvRaceSelectOption s;
  // With this flag Enter or Space finishes on whatever line the cursor is on, and m_nCursor then
  // holds the choice.
  s.m_bSingleChoice = 1;
  s.m_bVisible = 1;
  s.Init(CZuvRaceSelectOption::MODE_COURSEMODE);
  s.OnKey(plat::VK_DOWN);
  s.OnKey(plat::VK_DOWN);
  EXPECT_EQ(s.OnKey(plat::VK_SPACE), 1);
  EXPECT_EQ(s.m_bDone, 1);
  EXPECT_EQ(s.m_nCursor, 2);
  EXPECT_EQ(s.m_bVisible, 0);

  CZuvRaceSelectOption e;
  e.m_bVisible = 1;
  e.Init(CZuvRaceSelectOption::MODE_COURSEMODE);
  // Escape returns 1 just as a choice does. m_bDone at 0 is what tells the two apart, and the list
  // stays visible.
  EXPECT_EQ(e.OnKey(plat::VK_ESCAPE), 1);
  EXPECT_EQ(e.m_bDone, 0);
  EXPECT_EQ(e.m_bVisible, 1);

  // Without the single-choice flag only line 0 finishes.
  CZuvRaceSelectOption m;
  m.Init(CZuvRaceSelectOption::MODE_COURSEMODE);
  m.OnKey(plat::VK_DOWN);
  EXPECT_EQ(m.OnKey(plat::VK_RETURN), 0);
  m.OnKey(plat::VK_UP);
  EXPECT_EQ(m.OnKey(plat::VK_RETURN), 1);
}

TEST(ListScreen, RightAndLeftMoveTheValueIndexBetweenZeroAndOne) {
  CZuvRaceSelectOption s;
  s.m_nValues[1] = 0;
  s.Init(CZuvRaceSelectOption::MODE_EQUIP);
  s.OnKey(plat::VK_DOWN);
  std::vector<unsigned> seen;
  // From 0 the index goes Right 1, Right 1 (held), Left 0, J 0 (held), L 1.
  for (int key : {int(plat::VK_RIGHT), int(plat::VK_RIGHT), int(plat::VK_LEFT), 0x4A, 0x4C}) {
    s.OnKey(key);
    seen.push_back(s.m_arValueIndex[1]);
  }
  EXPECT_EQ(seen, (std::vector<unsigned>{1, 1, 0, 0, 1}));
  s.m_bSingleChoice = 1;
  s.OnKey(plat::VK_RETURN);
  EXPECT_EQ(s.m_nValues[1], 1);
  EXPECT_EQ(s.m_nValues[0], 0);
}

TEST(ListScreen, EveryGuideEndsWithItsOwnFirstLine) {
  for (int mode = 0; mode <= 5; ++mode) {
    // Mode 5 has three steps, chosen by m_nSubMode before Init; the other modes are checked once.
    for (int step = 0; step < (mode == 5 ? 3 : 1); ++step) {
      CZuvRaceSelectOption s;
      s.m_nSubMode = step;
      s.Init(mode);
      ASSERT_FALSE(s.m_arReading.empty());
      const std::string guide = s.Guide(mode);
      const std::string& first = s.m_arReading[0];
      // The course list's guide writes its first line in katakana-free kana ("いちこーす").
      if (mode == CZuvRaceSelectOption::MODE_COURSE) {
        EXPECT_NE(guide.find("いちこーす"), std::string::npos);
        continue;
      }
      // Sizes are unsigned, so a guide shorter than the line would make the subtraction below wrap
      // round. The test stops here instead.
      ASSERT_GE(guide.size(), first.size());
      EXPECT_EQ(guide.substr(guide.size() - first.size()), first) << "mode " << mode << " step " << step;
    }
  }
  CZuvRaceSelectOption none;
  // A mode past the last one gives an empty list and an empty guide.
  none.Init(6);
  EXPECT_TRUE(none.m_arItem.empty());
  EXPECT_TRUE(none.Guide(6).empty());
}

TEST(ListScreen, RaceListReadsRacesAsTheMenuDoes) {
  CZuvRaceSelectOption s;
  s.Init(CZuvRaceSelectOption::MODE_RACE);
  CZuvRaceMenu menu;
  menu.Init();
  ASSERT_EQ(s.m_arItem.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.m_arItem[i], menu.m_arItem[i]);
    EXPECT_EQ(s.m_arReading[i], menu.m_arReading[i]);
  }
}

// Three short clicks in a folder of their own.
std::string ClickFolder() {
  fs::path dir = fs::temp_directory_path() / ("tarvel_unit_clicks_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* name : {"ClickOK.zwv", "ClickUpDown.zwv", "ClickNG.zwv"}) {
    const uint32_t samples = 400, bytes = samples * 2;
    std::ofstream out(dir / name, std::ios::binary);
    // The numbers go out in the machine's own byte order, which matches the little-endian WAV
    // format only on a little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // 36 is what follows the size field besides the samples: 4 for WAVE, 24 for the fmt chunk and
    // 8 for the data header. With 800 bytes of samples the field holds 836.
    out.write("RIFF", 4); u32(36 + bytes); out.write("WAVE", 4);
    // PCM, one channel, 8000 samples a second, 16000 bytes a second, 2 bytes a sample, 16 bits.
    // The 400 samples last 50 ms.
    out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    out.write("data", 4); u32(bytes);
    for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(i % 16 < 8 ? 6000 : -6000));
  }
  return dir.string() + "/";
}

TEST(ListScreen, TheFirstClickOfAScreenAlreadyHasTheClickVolume) {
  const std::string folder = ClickFolder();
  const int saved = g_nSoundVol[4];
  // A level other than 0 is used so that a click left at full volume would fail the test.
  g_nSoundVol[4] = -1500;
  CMaterial click;
  int window = 0;
  list_screen::PrepareClicks(click, &window, folder);
  // GTEST_SKIP returns from the test at once, so the volume and the folder are put back before it.
  if (!plat::CurrentAudioDevice()) {
    g_nSoundVol[4] = saved;
    fs::remove_all(folder);
    GTEST_SKIP() << "no sound device";
  }
  // Checked before any click has been played: PrepareClicks itself must set the level on all three
  // slots.
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(click.m_Sound.GetVolume(slot), -1500) << "slot " << slot;
  int cursor = 0;
  std::vector<std::string> readings = {"いち"};
  list_screen::SpokenLineStep(cursor, readings, click, false);
  EXPECT_EQ(click.m_Sound.GetVolume(list_screen::kClickUpDown), -1500);
  g_nSoundVol[4] = saved;
  fs::remove_all(folder);
}

}  // namespace

namespace {

TEST(SceneTransitions, NextCourseAfterTheLastCourseStaysOnTheLastCourse) {
  struct Case { int course; int want; };
  // The course is held at 7, the last index, and not counted up here: 8 becomes 7, while 3 stays
  // 3.
  for (Case c : {Case{8, 7}, Case{3, 3}, Case{7, 7}}) {
    CTarvelDlg dlg;
    dlg.m_nCourse = c.course;
    dlg.OnMenuEndChosen(0);
    EXPECT_EQ(dlg.m_nCourse, c.want);
    EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_EQUIP);
  }
}

TEST(SceneTransitions, CourseModeLeadsToTheCourseListOnlyWhenACourseWasWon) {
  CTarvelDlg dlg;
  dlg.m_nRace = 1;
  // Progress is kept by race and course mode. At 0 there is no course to choose from, so the list
  // is passed over.
  g_Ini.StageProgress[1][2] = 0;
  dlg.OnListFinished(DEF_SEEN_COURSEMODE, 1, 2);
  EXPECT_EQ(dlg.m_nCourseMode, 2);
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_EQUIP);
  g_Ini.StageProgress[1][2] = 3;
  dlg.OnListFinished(DEF_SEEN_COURSEMODE, 1, 2);
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_COURSE);
  // Progress 3 offers courses 0 to 3, four lines.
  EXPECT_EQ(dlg.SceneObject<CZuvRaceSelectOption>()->m_arItem.size(), 4u);
  // g_Ini is shared by the whole program, so the entry goes back to 0.
  g_Ini.StageProgress[1][2] = 0;
  // A second argument of 0 is a list left without a choice, which leads back to the menu.
  dlg.OnListFinished(DEF_SEEN_COURSE, 0, 0);
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_MENU);
  dlg.m_bLobbyStart = 1;
  dlg.ChgSeen(DEF_SEEN_COURSEMODE);
  dlg.OnListFinished(DEF_SEEN_COURSEMODE, 0, 0);
  EXPECT_EQ(dlg.m_nSeen, DEF_SEEN_COURSEMODE);  // a lobby run stays
}

}  // namespace
