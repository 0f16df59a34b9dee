// The scene table: every scene's number, its class, and what the frame asks of it before it
// runs. A scene class builds its object (Build), runs it (tick, draw, keys) and says where
// it leads when it is finished.
#include <cmath>
#include <type_traits>

#include "app/NetMatch.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "core/ZuvLog.h"
#include "platform/audio.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "race/RaceSetup.h"
#include "race/ZuvRaceGame.h"
#include "race/ZuvRaceGameSchool.h"
#include "race/ZuvRaceGameTaikyu.h"
#include "screens/ZuvRaceChkSound.h"
#include "screens/ZuvRaceHelp.h"
#include "screens/ZuvRaceInfo.h"
#include "screens/ZuvRaceMenu.h"
#include "screens/ZuvRaceMenuEnd.h"
#include "screens/ZuvRaceMenuNet.h"
#include "screens/ZuvRaceNetLobby.h"
#include "screens/ZuvRaceSelectOption.h"
#include "screens/ZuvRaceStaffRoll.h"

struct SceneEntry {
  int id;
  void (*build)(CTarvelDlg& dlg, const SceneEntry& entry);
  // Positional sounds and the full mix (HRTF, the limiter); the menus mix at half the cost
  // without them.
  bool spatial;
  // The scene waits for keys, so the frame may repeat the last one; a race moves every frame.
  bool mayRepeat;
  int listMode;  // the list screen's mode, for the scenes that are one; else -1
};

namespace {

// A scene of the frame: the object it runs, and the window it reports to.
template <class T>
class FrameScene : public SceneOf<T> {
 public:
  explicit FrameScene(CTarvelDlg& dlg, std::unique_ptr<T> object = std::make_unique<T>())
      : SceneOf<T>(std::move(object)), m_dlg(dlg) {}

 protected:
  CTarvelDlg& m_dlg;
};

// Makes a new scene the current one, under the number the frame keeps for it, and gives its
// object. The scene runs from here on, while it loads too.
template <class S>
auto& Open(CTarvelDlg& dlg, int seen) {
  auto scene = std::make_unique<S>(dlg);
  S& opened = *scene;
  dlg.SetScene(std::move(scene), seen);
  return opened.Object();
}

// A screen's object: the window and program folder given.
template <class S>
auto& OpenScreen(CTarvelDlg& dlg, int seen) {
  auto& screen = Open<S>(dlg, seen);
  screen.m_hWnd = dlg.WindowHandle();
  screen.m_strFolder = dlg.m_strCurDir;
  return screen;
}

// A course the loader refused (no file, too few points, coordinates that are not numbers)
// gives no road: the race would sit silent until Esc.
bool CourseUnusable(const CourseData& course) {
  if (course.m_arRoadPiece.size() < 2) return true;
  for (const auto& p : course.m_arRoadPiece)
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return true;
  return false;
}

const char* const kCourseUnusable = "このコースは使えません。メニューにもどります";

// Says so in a box, which is also spoken, and goes back to the menu.
void LeaveUnusableCourse(CTarvelDlg& dlg) {
  g_Log.Write("course unusable");
  plat::MessageBox(kCourseUnusable, "", plat::MB_OK);
  dlg.ChgSeen(DEF_SEEN_MENU);
}

// The race's start timer ends the wait before the countdown.
void StartCountdown(CZuvRaceGame& race) {
  race.BeginCountdown();
  plat::KillTimer(TIMER_RACE_START);
}

// A race is drawn, then its message panel over it.
void DrawRace(CZuvRaceGame& race) {
  race.Draw();
  race.DrawMessagePanel();
}

class MenuScene final : public FrameScene<CZuvRaceMenu> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceMenu& menu = OpenScreen<MenuScene>(dlg, entry.id);
    menu.Init();
    menu.m_bVisible = 1;
    dlg.m_nResultSum = 0;
    dlg.m_nCourse = 0;
    dlg.m_nContinue = 0;
    dlg.m_nLapOverride = -1;
  }
  bool Tick(unsigned id) override {
    if (id != TIMER_GAME) return true;
    Object().Tick();
    m_dlg.SpeedProbe();
    return true;
  }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override { m_dlg.OnMenuChosen(Object().m_nCursor); }
};

// The choices of race, course mode, course, equipment, the settings and the net record.
class ListScene final : public FrameScene<CZuvRaceSelectOption> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    const int scene = entry.id;
    CZuvRaceSelectOption& list = OpenScreen<ListScene>(dlg, scene);
    list.m_bSingleChoice = 1;
    if (scene == DEF_SEEN_EQUIP)
      for (int i = 0; i < 10; ++i) list.m_nValues[i] = g_Ini.op[i];
    if (scene == DEF_SEEN_COURSE || scene == DEF_SEEN_NETRACE) list.m_nLimit = dlg.CourseProgress();
    if (scene == DEF_SEEN_SETTINGS) {
      list.m_nSubMode = dlg.m_nSettingStep;
      const int* setting = CTarvelDlg::SettingOfStep(dlg.m_nSettingStep);
      list.m_nCursor = setting && *setting == 1 ? 1 : 0;  // opens on the value set now
    }
    if (scene == DEF_SEEN_COURSEMODE) list.m_bNetMatch = dlg.m_bLobbyStart;
    list.Init(entry.listMode);
    list.m_bVisible = 1;
    if (scene == DEF_SEEN_EQUIP && dlg.m_bLobbyStart && dlg.m_bParent) {
      // The host's choice of race, mode and course is final here: the guest takes it over.
      dlg.m_nNetStat = DEF_NETSTAT_INIT2;
      // The host races what it sends: two cars and one lap, as the guest will.
      dlg.m_nNetMaxCars = 2;
      dlg.m_nLapOverride = 1;
      dlg.SendNetSetup(0);
    }
  }
  bool Tick(unsigned) override { return true; }  // waits for keys
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override { m_dlg.OnListFinished(m_dlg.m_nSeen, Object().m_bDone, Object().m_nCursor); }
};

class LobbyScene final : public FrameScene<CZuvRaceNetLobby> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceNetLobby& lobby = OpenScreen<LobbyScene>(dlg, entry.id);
    lobby.m_nMode = dlg.m_nNetStat == DEF_NETSTAT_INIT2 ? 2 : 1;
    lobby.Init();
    lobby.m_bVisible = 1;
  }
  bool Tick(unsigned) override { return true; }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  // Only after the equipment choice does a key here say this side is ready.
  void Finished() override {
    if (m_dlg.m_nNetStat == DEF_NETSTAT_INIT2) m_dlg.AdvanceNetState(0, 1);
  }
};

// The sound check, and the volume setting on the same screen.
class SoundCheckScene final : public FrameScene<CZuvRaceChkSound> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceChkSound& chk = OpenScreen<SoundCheckScene>(dlg, entry.id);
    chk.m_nMode = entry.id == DEF_SEEN_VOLUME ? 1 : 0;
    chk.Init();
    chk.m_bVisible = 1;
  }
  bool Tick(unsigned) override { return true; }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  // Every Enter of the sound check reports; only a set done flag leaves.
  void Finished() override { m_dlg.OnDoneScene(Object().m_bDone); }
};

// The course information, and the net course summary.
class InfoScene final : public FrameScene<CZuvRaceInfo> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    const bool net = entry.id == DEF_SEEN_NETINFO;
    CZuvRaceInfo& info = OpenScreen<InfoScene>(dlg, entry.id);
    info.m_nRace = dlg.m_nRace;
    info.m_nCourse = dlg.m_nCourse;
    if (net) info.m_nCourseMode = dlg.m_nCourseMode;
    info.Init(net ? 1 : 0);
    info.m_bVisible = 1;
  }
  bool Tick(unsigned) override { return true; }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override { m_dlg.OnInfoFinished(m_dlg.m_nSeen); }
};

class MenuEndScene final : public FrameScene<CZuvRaceMenuEnd> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceMenuEnd& menu = OpenScreen<MenuEndScene>(dlg, entry.id);
    menu.m_nResultValue = dlg.m_nLastResult;
    menu.Init();
    menu.m_bVisible = 1;
  }
  bool Tick(unsigned) override { return true; }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override { m_dlg.OnMenuEndChosen(Object().m_nCursor); }
};

class GameOverScene final : public FrameScene<CZuvRaceMenuEndGameOver> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    // The game-over screen starts on a new device.
    CZuvDirectX::ReleaseDevice();
    CZuvRaceMenuEndGameOver& menu = OpenScreen<GameOverScene>(dlg, entry.id);
    CZuvDirectX::CreateDevice(dlg.WindowHandle(), &menu);
    menu.m_nContinue = dlg.m_nContinue;
    menu.m_nPlace = dlg.m_nPlace;
    menu.Init();
    menu.m_bVisible = 1;
  }
  bool Tick(unsigned) override { return true; }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override { m_dlg.OnGameOverChosen(Object().m_nCursor); }
};

// The result after a race or an endurance run: the time or the distance.
class ResultScene final : public FrameScene<CZuvRaceMenuNet> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceMenuNet& result = OpenScreen<ResultScene>(dlg, entry.id);
    if (dlg.m_nCourseMode == 5) {
      result.m_nResultValue = dlg.m_nDistance;
      result.m_bDistance = 1;
    } else {
      result.m_nResultValue = dlg.m_nLastResult;
    }
    result.Init();
    result.m_bVisible = 1;
  }
  bool Tick(unsigned) override { return true; }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override { m_dlg.OnResultChosen(Object().m_nCursor); }
};

class StaffRollScene final : public FrameScene<CZuvRaceStaffRoll> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceStaffRoll& roll = OpenScreen<StaffRollScene>(dlg, entry.id);
    roll.Init();
    roll.m_bVisible = 1;
  }
  bool Tick(unsigned id) override {
    if (id == TIMER_GAME) Object().Tick();
    return true;
  }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override { m_dlg.OnDoneScene(Object().m_bDone); }
};

class HelpScene final : public FrameScene<CZuvRaceHelp> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceHelp& help = OpenScreen<HelpScene>(dlg, entry.id);
    help.m_nDisplayMode = g_Ini.yakan;  // 白黒画面 reaches the help's painting too
    help.Init();
    help.m_bVisible = 1;
  }
  bool Tick(unsigned id) override {
    if (id == TIMER_GAME) Object().Tick();
    return true;
  }
  void Draw() override { Object().Draw(); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override { m_dlg.ChgSeen(DEF_SEEN_MENU); }
};

// A race of the run, or the test run; both run as scene 1.
class RaceScene final : public FrameScene<CZuvRaceGame> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    if (entry.id == DEF_SEEN_TESTRUN) {
      BuildTestRun(dlg);
      return;
    }
    CZuvRaceGame& race = Open<RaceScene>(dlg, DEF_SEEN_RACE);
    RaceSetup setup = dlg.FrameRaceSetup();
    setup.course = dlg.m_nCourse;
    setup.race = dlg.m_nRace;
    setup.carLevel = dlg.m_nCarLevel;
    setup.netMatch = dlg.m_bNetRace;
    setup.topScore = dlg.DllReadTopHightScore(dlg.m_nCourse + 10 * dlg.m_nCourseMode + 100 * dlg.m_nRace + 111);
    setup.lapOverride = dlg.m_nLapOverride;
    setup.continues = dlg.m_nContinue;
    for (int i = 0; i < 10; ++i) setup.equip[i] = dlg.m_nEquip[i];
    setup.lastCourse = dlg.m_nCourseCount - 1;
    race.SetUp(setup);
    dlg.m_bStaffRoll = 0;
    dlg.m_nLastResult = 0;
    dlg.m_nDistance = 0;
    if (dlg.m_bNetRace) {
      dlg.SetUpNetRace(race);
      race.LoadRace();
      // Built: the peer hears of it through the lobby, and the race starts once it has too.
      dlg.m_nNetStat = DEF_NETSTAT_GAME;
      dlg.NotifyLobbyState();
      dlg.AdvanceNetState(0, 1);
      return;
    }
    race.LoadRace();
    if (CourseUnusable(race.Course())) {
      LeaveUnusableCourse(dlg);
      return;
    }
    race.StartRace();
    dlg.m_nCourse += 1;
  }
  bool Tick(unsigned id) override {
    if (id == TIMER_GAME) Object().RunDueFrames();
    else if (id == TIMER_RACE_START) StartCountdown(Object());
    return true;
  }
  void Draw() override { DrawRace(Object()); }
  int Key(int vk) override { return Object().OnKey(vk); }
  void Finished() override {
    CZuvRaceGame& race = Object();
    if (m_dlg.m_bNetRace) m_dlg.SendCarState(&race);  // the goal time reaches the peer however soon we leave
    m_dlg.OnRaceFinished(race.TestRun(), race.Place(), race.ExitRequest(), race.RaceTime(), race.RaceNumber(),
                         race.CourseMode(), race.CourseNumber());
  }

 private:
  static void BuildTestRun(CTarvelDlg& dlg) {
    CZuvRaceGame& race = Open<RaceScene>(dlg, DEF_SEEN_RACE);
    RaceSetup setup = dlg.FrameRaceSetup();
    setup.testRun = 1;
    setup.race = dlg.m_nRace;
    race.SetUp(setup);
    race.LoadRace();
    if (CourseUnusable(race.Course())) {
      LeaveUnusableCourse(dlg);
      return;
    }
    race.StartRace();
    race.Run();
  }
};

// The driving school: its lesson steps on the race's start timer.
class SchoolScene final : public FrameScene<CZuvRaceGameSchool> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceGameSchool& school = Open<SchoolScene>(dlg, entry.id);
    school.SetUp(dlg.FrameRaceSetup());  // race 0, course 0
    school.LoadRace();
    if (CourseUnusable(school.Course())) {
      LeaveUnusableCourse(dlg);
      return;
    }
    school.StartLesson();
    school.Run();
  }
  bool Tick(unsigned id) override {
    CZuvRaceGameSchool& school = Object();
    if (id == TIMER_GAME) {
      // The race's fixed frames as real time passes; a pause holds the frame clock, so the
      // frames after it do not make up for the paused time.
      if (!school.m_bPause) school.RunDueFrames();
      else school.HoldFrameClock();
    } else if (id == TIMER_RACE_START) {
      school.LessonStep();
    }
    return true;
  }
  void Draw() override { DrawRace(Object()); }
  int Key(int vk) override { return Object().OnKey(vk); }
  // The lesson leads back to the menu, whatever ended it.
  void Finished() override { m_dlg.ChgSeen(DEF_SEEN_MENU); }
};

// The endurance run: ten minutes, then the distance driven is the result.
class EnduranceScene final : public FrameScene<CZuvRaceGameTaikyu> {
 public:
  using FrameScene::FrameScene;
  static void Build(CTarvelDlg& dlg, const SceneEntry& entry) {
    CZuvRaceGameTaikyu& race = Open<EnduranceScene>(dlg, entry.id);
    RaceSetup setup = dlg.FrameRaceSetup();
    setup.race = dlg.m_nRace;
    setup.course = dlg.m_nCourse;
    setup.lastCourse = dlg.m_nCourseCount - 1;
    race.SetUp(setup);
    dlg.m_nDistance = 0;
    race.LoadRace();
    if (CourseUnusable(race.Course())) {
      LeaveUnusableCourse(dlg);
      return;
    }
    race.StartRace();
    race.Run();
    dlg.m_nCourse += 1;
  }
  bool Tick(unsigned id) override {
    CZuvRaceGameTaikyu& race = Object();
    if (id == TIMER_GAME) {
      if (race.EnduranceTick()) {
        m_dlg.OnEnduranceFinished(race.GetDistance());
        return false;  // the race is gone: nothing of it is drawn
      }
    } else if (id == TIMER_RACE_START) {
      StartCountdown(race);
    }
    return true;
  }
  // A race's commentary shows in its panel here too.
  void Draw() override { DrawRace(Object()); }
  int Key(int vk) override { return Object().OnKey(vk); }
  // The endurance run leads back to the menu, whatever ended it.
  void Finished() override { m_dlg.ChgSeen(DEF_SEEN_MENU); }
};

// A scene class is final: a scene built on another would take its operations unseen.
template <class S>
constexpr SceneEntry Entry(int id, bool spatial, bool mayRepeat, int listMode = -1) {
  static_assert(std::is_final_v<S> && std::is_base_of_v<Scene, S>, "a scene is a final Scene of its own");
  return {id, &S::Build, spatial, mayRepeat, listMode};
}

using List = CZuvRaceSelectOption;
constexpr bool kSpatial = true, kFlat = false;
constexpr bool kWaits = true, kMoves = false;

const SceneEntry kScenes[] = {
    Entry<MenuScene>(DEF_SEEN_MENU, kFlat, kWaits),
    Entry<RaceScene>(DEF_SEEN_RACE, kSpatial, kMoves),
    Entry<RaceScene>(DEF_SEEN_TESTRUN, kSpatial, kMoves),
    Entry<SchoolScene>(DEF_SEEN_SCHOOL, kSpatial, kMoves),
    Entry<EnduranceScene>(DEF_SEEN_TAIKYU, kSpatial, kMoves),
    Entry<SoundCheckScene>(DEF_SEEN_CHKSOUND, kSpatial, kWaits),
    Entry<SoundCheckScene>(DEF_SEEN_VOLUME, kSpatial, kWaits),
    Entry<MenuEndScene>(DEF_SEEN_MENUEND, kFlat, kWaits),
    Entry<GameOverScene>(DEF_SEEN_GAMEOVER, kFlat, kWaits),
    Entry<ResultScene>(DEF_SEEN_MENUNET, kFlat, kWaits),
    Entry<StaffRollScene>(DEF_SEEN_STAFFROLL, kFlat, kWaits),
    Entry<HelpScene>(DEF_SEEN_HELP, kFlat, kWaits),
    Entry<InfoScene>(DEF_SEEN_INFO, kFlat, kWaits),
    Entry<InfoScene>(DEF_SEEN_NETINFO, kFlat, kWaits),
    Entry<LobbyScene>(DEF_SEEN_NETLOBBY, kFlat, kWaits),
    Entry<ListScene>(DEF_SEEN_EQUIP, kFlat, kWaits, List::MODE_EQUIP),
    Entry<ListScene>(DEF_SEEN_COURSEMODE, kFlat, kWaits, List::MODE_COURSEMODE),
    Entry<ListScene>(DEF_SEEN_COURSE, kFlat, kWaits, List::MODE_COURSE),
    Entry<ListScene>(DEF_SEEN_SETTINGS, kFlat, kWaits, List::MODE_SETTINGS),
    Entry<ListScene>(DEF_SEEN_NETRACE, kFlat, kWaits, List::MODE_RACE),
    Entry<ListScene>(DEF_SEEN_NETRECORD, kFlat, kWaits, List::MODE_NETRECORD),
};

const SceneEntry* FindScene(int id) {
  for (const SceneEntry& e : kScenes)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

RaceSetup CTarvelDlg::FrameRaceSetup() {
  RaceSetup setup;
  setup.window = WindowHandle();
  setup.folder = m_strCurDir;
  setup.dataFolder = m_strDataFolder;
  setup.nightMode = g_Ini.yakan;
  setup.guideReverse = g_Ini.gaidance_road;
  setup.courseMode = m_nCourseMode;
  return setup;
}

void CTarvelDlg::BuildScene(int scene) {
  DeleteScenes();
  const SceneEntry* entry = FindScene(scene);
  plat::SetAudioSpatial(entry && entry->spatial);
  if (!entry) {
    // No such scene: the number is kept, and with no object nothing is ticked or drawn.
    g_Log.Write("unknown scene " + std::to_string(scene));
    m_nSeen = scene;
    return;
  }
  entry->build(*this, *entry);
}

bool CTarvelDlg::FrameMayRepeat() const {
  if (m_bMenuOpen) return true;
  const SceneEntry* entry = FindScene(m_nSeen);
  return !entry || entry->mayRepeat;
}

CZuvRaceGame& CTarvelDlg::AdoptRace(std::unique_ptr<CZuvRaceGame> race) {
  DeleteScenes();
  auto scene = std::make_unique<RaceScene>(*this, std::move(race));
  CZuvRaceGame& adopted = scene->Object();
  SetScene(std::move(scene), DEF_SEEN_RACE);
  return adopted;
}
