// The application frame: speed probe, scene switch, settings, log, helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/Common.h"
#include "app/DialogBase.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "core/ZuvLog.h"
#include "platform/clock.h"
#include "platform/loop.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

fs::path TempDir(const char* name) {
  fs::path p = fs::temp_directory_path() / ("tarvel_frame_" + std::to_string(::getpid())) / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

struct ProbeCase {
  int events;          // timer-1 events before the second has passed
  float factor;
  uint32_t interval;
};

class SpeedProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(SpeedProbe, SetsTheFactorFromTheFirstSecond) {
  const ProbeCase c = GetParam();
  g_fSpeedFactor = 1.0f;
  g_dwSpeedProbeStart = 0;
  g_bSpeedProbeDone = 0;
  plat::SetTimer(TIMER_GAME, 100);
  CTarvelDlg dlg;
  // c.events - 1 events inside the first second, then the one that crosses it.
  for (int i = 0; i < c.events - 1; ++i) {
    dlg.SpeedProbe();
    Advance(1000 / static_cast<uint32_t>(c.events));
  }
  Advance(1001);
  dlg.SpeedProbe();
  EXPECT_EQ(g_bSpeedProbeDone, 1);
  EXPECT_FLOAT_EQ(g_fSpeedFactor, c.factor);
  EXPECT_EQ(plat::TimerInterval(TIMER_GAME), c.interval);
  // Once decided, the probe never acts again.
  Advance(5000);
  dlg.SpeedProbe();
  EXPECT_FLOAT_EQ(g_fSpeedFactor, c.factor);
  g_fSpeedFactor = 1.0f;
}

INSTANTIATE_TEST_SUITE_P(Frame, SpeedProbe,
                         testing::Values(ProbeCase{5, 2.0f, 200}, ProbeCase{10, 1.0f, 100},
                                         ProbeCase{7, 10.0f / 7.0f, 142}, ProbeCase{30, 1.0f, 100}));

TEST(SceneSwitch, KillsTimerTwoAndLogsOnlyOnceLoggingIsOn) {
  fs::path dir = TempDir("switch");
  g_Log.m_strBaseFolder = dir.string() + "/";
  g_Log.m_nMode = 1;
  CTarvelDlg dlg;
  plat::SetTimer(TIMER_RACE_START, 5000);
  dlg.ChgSeen(DEF_SEEN_MENU);
  EXPECT_FALSE(plat::TimerActive(TIMER_RACE_START));
  EXPECT_FALSE(fs::exists(dir / "Log"));  // nothing is written, nor the folder made, while off

  g_Log.m_nMode = 2;
  g_Log.CreateLogFolder();
  for (int scene : {DEF_SEEN_COURSEMODE, DEF_SEEN_HELP, DEF_SEEN_MENU}) {
    plat::SetTimer(TIMER_RACE_START, 5000);
    dlg.m_nCourse = 3;
    dlg.m_nLapOverride = 2;
    dlg.ChgSeen(scene);
    EXPECT_FALSE(plat::TimerActive(TIMER_RACE_START)) << scene;
    EXPECT_EQ(dlg.m_nSeen, scene);
  }
  // Back in the main menu the course, continue count and lap override are reset.
  EXPECT_EQ(dlg.m_nCourse, 0);
  EXPECT_EQ(dlg.m_nLapOverride, -1);

  std::ifstream in(dir / "Log" / g_Log.GetLogFileName());
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.find("ChgSeen - 0\r\n"), all.rfind("ChgSeen - 0\r\n"));  // the first, silent switch left no line
  EXPECT_NE(all.find(",,ChgSeen - 8\r\n"), std::string::npos);
  EXPECT_NE(all.find(",,ChgSeen - 41\r\n"), std::string::npos);
  g_Log.m_nMode = 1;
}

TEST(Log, LineFormatHourFilesAndLostLines) {
  fs::path dir = TempDir("log");
  CZuvLog log;
  log.m_strBaseFolder = dir.string() + "/";
  log.m_nMode = 2;
  log.CreateLogFolder();
  std::tm tm = plat::LocalTime(plat::CalendarTime());
  char stamp[32], hour[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::strftime(hour, sizeof hour, "ZuvLog%Y%m%d_%H.log", &tm);
  EXPECT_EQ(log.GetLogFileName(), hour);
  log.Write("a\r\nb");
  {
    std::ifstream in(dir / "Log" / hour, std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(line, std::string(stamp) + ",,ab\r\n");
  }
  // An hour later a new file starts.
  Advance(3600u * 1000u);
  log.Write("next");
  EXPECT_NE(log.GetLogFileName(), hour);
  EXPECT_TRUE(fs::exists(dir / "Log" / log.GetLogFileName()));
  // A folder removed under us loses lines, nothing more.
  fs::remove_all(dir / "Log");
  log.Write("lost");
  EXPECT_FALSE(fs::exists(dir / "Log"));
  CZuvFile f;
  EXPECT_EQ(f.WriteLine("x", (dir / "missing").string(), "f.txt", 1), 0);
  EXPECT_EQ(f.WriteLine("x", dir.string() + "\\", "f.txt", 1), 1);
}

class Settings : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir("settings");
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    plat::ProfileReset();
  }
  void TearDown() override { plat::ProfileReset(); }
  fs::path dir_;
};

TEST_F(Settings, DefaultsOnAnEmptyStore) {
  CTarvelIni ini;
  ini.Load();
  EXPECT_EQ(ini.bgm_vol, -2500);
  EXPECT_EQ(ini.voice_sound_mode, 1);
  EXPECT_EQ(ini.voice_naiyou, 1);
  EXPECT_EQ(ini.level, 2);
  EXPECT_EQ(ini.level_r, 2);
  EXPECT_EQ(ini.mes_bit_time, 3000);
  EXPECT_EQ(ini.color_masu, 6);
  EXPECT_EQ(ini.color_masu_kotei, 2);
  EXPECT_EQ(ini.color_text, 1);
  EXPECT_EQ(ini.edit_font, 50);
  EXPECT_EQ(ini.INIT_START, 0);
  EXPECT_EQ(ini.kakudai, 0);
  EXPECT_EQ(ini.syogai, "視覚障害");
  EXPECT_EQ(ini.syogai_r, "視覚障害");
  EXPECT_EQ(ini.name, "");
  EXPECT_EQ(ini.soundvol[49], 0);
  EXPECT_EQ(ini.StageProgress[9][9], 0);
}

TEST_F(Settings, EveryKeyRoundTripsThroughTheFile) {
  CTarvelIni a;
  a.Load();
  a.EXEC_PATH = "/games/tarvel";
  a.name = "たろう";
  a.syogai = "";
  a.color_masu = 4;
  a.kikan_r = 3;
  a.op[9] = 1;
  a.op[49] = 7;
  a.StageProgress[2][5] = 6;
  a.soundvol[3] = -5000;  // stays as stored; only the live table is clamped
  ASSERT_EQ(a.Save(), 1);
  plat::ProfileReset();
  CTarvelIni b;
  b.Load();
  EXPECT_EQ(b.EXEC_PATH, "/games/tarvel");
  EXPECT_EQ(b.name, "たろう");
  EXPECT_EQ(b.syogai, "視覚障害");  // a stored empty value reads back as the default text
  EXPECT_EQ(b.color_masu, 4);
  EXPECT_EQ(b.kikan_r, 3);
  EXPECT_EQ(b.op[9], 1);
  EXPECT_EQ(b.op[49], 7);
  EXPECT_EQ(b.StageProgress[2][5], 6);
  EXPECT_EQ(b.soundvol[3], -5000);
  std::ifstream in(plat::ProfilePath());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("game_stage_2_5=dword:6"), std::string::npos);
}

// One line that cannot be read costs its own value only; the rest of the file is kept, and a
// hand-written untyped value is taken in the type its reader asks for.
TEST_F(Settings, AnUnreadableLineCostsOnlyItsOwnValue) {
  fs::create_directories(fs::path(plat::ProfilePath()).parent_path());
  {
    std::ofstream(plat::ProfilePath()) << "[main]\n"
                                          "name=sz:たろう\n"
                                          "game_stage_0_0=dword:5\n"
                                          "garbage without equals\n"
                                          "   \n"
                                          "level=dword:abc\n"
                                          "kikan_r=dword:99999999999\n"
                                          "color_masu=4\n"
                                          "edit_font=big\n"
                                          "[broken\n"
                                          " service_host = localhost \n"
                                          "plain_cr=a\r\r\n"  // found by fuzzing: a save kept one CR
                                          "=orphan\n"
                                          "eria=sz:大阪\n";
  }
  CTarvelIni ini;
  ini.Load();
  EXPECT_EQ(ini.name, "たろう");
  EXPECT_EQ(ini.StageProgress[0][0], 5);
  EXPECT_EQ(ini.eria, "大阪");
  EXPECT_EQ(ini.level, 2);      // unreadable: the default
  EXPECT_EQ(ini.kikan_r, 0);    // past an int: the default
  EXPECT_EQ(ini.color_masu, 4); // plain number read as the int it is
  EXPECT_EQ(ini.edit_font, 50); // plain text where a number is wanted: the default
  EXPECT_EQ(ini.ReadString("service_host", ""), "localhost");
  EXPECT_EQ(ini.ReadString("plain_cr", ""), "a");  // as it reads back after a save
  ASSERT_EQ(ini.Save(), 1);
  std::ifstream in(plat::ProfilePath());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("garbage"), std::string::npos);
  EXPECT_NE(text.find("level=dword:2\n"), std::string::npos);
  EXPECT_NE(text.find("game_stage_0_0=dword:5\n"), std::string::npos);
  EXPECT_NE(text.find("name=sz:たろう\n"), std::string::npos);
  EXPECT_NE(text.find("service_host=localhost\n"), std::string::npos);  // kept as written
  // The file is still replaced whole: no temporary is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(fs::path(plat::ProfilePath()).parent_path())) { (void)e; ++files; }
  EXPECT_EQ(files, 1);
}

TEST(TaggedLines, ValuesLoseTagsAndBlanks) {
  EXPECT_EQ(GetTagText("<NAME>ab c</NAME>", "NAME"), "abc");
  EXPECT_FLOAT_EQ(GetTagFloat("<X>12.5</X>", "X"), 12.5f);
  EXPECT_FLOAT_EQ(GetTagFloat("  <X> -3 </X>", "X"), -3.0f);
  EXPECT_FLOAT_EQ(GetTagFloat("<X>abc</X>", "X"), 0.0f);
  EXPECT_EQ(GetTagText("<T>全角　空白</T>", "T"), "全角　空白");  // full-width blanks stay
}

TEST(Common, PathsSplitsAndFolderTrees) {
  CZuvCommon c;
  EXPECT_EQ(c.GetAppPath("sound\\"), c.GetAppPath("sound"));
  EXPECT_EQ(c.GetAppPath("sound"), c.GetAppPath() + "sound\\");
  EXPECT_EQ(c.GetAppPath("D:\\data"), "D:\\data\\");

  std::vector<std::string> f;
  c.SplitQuoted("a\\b\\c", f, '\\');
  EXPECT_EQ(f, (std::vector<std::string>{"a", "b", "c"}));
  c.SplitQuoted("", f, ',');
  EXPECT_EQ(f, (std::vector<std::string>{""}));
  c.SplitQuoted("\"x,y\",z", f, ',');
  // A quoted field keeps its place but loses its quotes and separators.
  EXPECT_EQ(f, (std::vector<std::string>{"xy", "z"}));

  fs::path dir = TempDir("tree");
  EXPECT_EQ(c.MakeDirTree(dir.string() + "\\a\\b"), 1);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  // A field with a dot after its first character is a file name: never created.
  EXPECT_EQ(c.MakeDirTree(dir.string() + "\\x.y\\z"), 0);
  EXPECT_FALSE(fs::exists(dir / "x.y"));
  EXPECT_EQ(c.MakeDirTree(dir.string() + "/.hidden/q"), 1);
  EXPECT_TRUE(fs::is_directory(dir / ".hidden" / "q"));

  // The file test finds all-capitals or all-small names, not another mixture.
  { std::ofstream(dir / "CLICK.ZWV") << "x"; }
  { std::ofstream(dir / "engine.zwv") << "x"; }
  { std::ofstream(dir / "MiXed.zwv") << "x"; }
  EXPECT_EQ(c.FileExists(dir.string() + "\\Click.zwv"), 1);
  EXPECT_EQ(c.FileExists(dir.string() + "\\Engine.ZWV"), 1);
  EXPECT_EQ(c.FileExists(dir.string() + "\\mixed.Zwv"), 0);
}

TEST(CommandLine, LobbyOptions) {
  CZuvGameDirectXNetBace b;
  b.ReadCommandLine("/START=ON /PARENT=ON /GAMENO=12 /PLAYER=たろう /ENEMY=hanako /WINDOWTITLE=x");
  EXPECT_EQ(b.m_bLobbyStart, 1);
  EXPECT_EQ(b.m_bParent, 1);
  EXPECT_EQ(b.m_nGameNo, 12);
  EXPECT_EQ(b.m_strPlayer, "たろう");
  EXPECT_EQ(b.m_strEnemy, "hanako");
  CZuvGameDirectXNetBace c;
  c.ReadCommandLine("/START=on /GAMENO= /PLAYER=");
  EXPECT_EQ(c.m_bLobbyStart, 0);
  EXPECT_EQ(c.m_nGameNo, 0);
  EXPECT_EQ(c.m_strPlayer, "");
  CZuvGameDirectXNetBace d;
  d.ReadCommandLine("/GAMENO=7a");
  EXPECT_EQ(d.m_nGameNo, 7);
}

}  // namespace
