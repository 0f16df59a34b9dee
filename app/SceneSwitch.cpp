// The scene table: what each scene object receives when it is built, what is ticked on the
// game tick and drawn in layer 3, and where a finished scene leads.
#include <algorithm>
#include <cmath>

#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "core/ZuvLog.h"
#include "platform/audio.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "screens/ZuvRaceChkSound.h"
#include "screens/ZuvRaceInfo.h"
#include "screens/ZuvRaceHelp.h"
#include "race/ZuvRaceGame.h"
#include "race/ZuvRaceGameSchool.h"
#include "race/ZuvRaceGameTaikyu.h"
#include "screens/ZuvRaceMenu.h"
#include "screens/ZuvRaceMenuEnd.h"
#include "screens/ZuvRaceMenuNet.h"
#include "screens/ZuvRaceNetLobby.h"
#include "app/NetMatch.h"
#include "screens/ZuvRaceSelectOption.h"
#include "screens/ZuvRaceStaffRoll.h"

namespace {

bool IsSelectScene(int scene) {
  switch (scene) {
    case DEF_SEEN_EQUIP:
    case DEF_SEEN_COURSEMODE:
    case DEF_SEEN_COURSE:
    case DEF_SEEN_SETTINGS:
    case DEF_SEEN_NETRACE:
    case DEF_SEEN_NETRECORD: return true;
    default: return false;
  }
}

int SelectModeOf(int scene) {
  switch (scene) {
    case DEF_SEEN_EQUIP: return CZuvRaceSelectOption::MODE_EQUIP;
    case DEF_SEEN_COURSEMODE: return CZuvRaceSelectOption::MODE_COURSEMODE;
    case DEF_SEEN_COURSE: return CZuvRaceSelectOption::MODE_COURSE;
    case DEF_SEEN_NETRACE: return CZuvRaceSelectOption::MODE_RACE;
    case DEF_SEEN_NETRECORD: return CZuvRaceSelectOption::MODE_NETRECORD;
    case DEF_SEEN_SETTINGS: return CZuvRaceSelectOption::MODE_SETTINGS;
    default: return -1;
  }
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

// 白黒画面 is read by every screen built after it, the guide sound by each race as it starts.
const char* const kSettingsTakeEffect = "画面の設定はすぐに、ガイド音の設定は次のレースから有効になります";

}  // namespace

int* CTarvelDlg::SettingOfStep(int step) {
  switch (step) {
    case 0: return &g_Ini.yakan;
    case 1: return &g_Ini.gaidance_road;
    case 2: return &g_Ini.mause;
    default: return nullptr;
  }
}

void* CTarvelDlg::WindowHandle() { return this; }

int CTarvelDlg::CourseProgress() const {
  if (m_nRace < 0 || m_nRace > 9 || m_nCourseMode < 0 || m_nCourseMode > 9) return 0;
  return g_Ini.StageProgress[m_nRace][m_nCourseMode];
}

template <class T>
T& CTarvelDlg::NewScreen(ScenePtr<T>& slot, int scene) {
  slot.Reset(new T);
  T& screen = *slot.get();
  screen.m_hWnd = WindowHandle();
  screen.m_strFolder = m_strCurDir;
  m_nSeen = scene;
  return screen;
}

void CTarvelDlg::BuildScene(int scene) {
  DeleteScenes();
  // The races and the sound check play positional sounds and a full mix; the menus need
  // neither HRTF nor the limiter, and mix at half the cost without them.
  plat::SetAudioSpatial(scene == DEF_SEEN_RACE || scene == DEF_SEEN_TESTRUN || scene == DEF_SEEN_SCHOOL ||
                        scene == DEF_SEEN_TAIKYU || scene == DEF_SEEN_CHKSOUND || scene == DEF_SEEN_VOLUME);
  switch (scene) {
    case DEF_SEEN_MENU: {
      CZuvRaceMenu& menu = NewScreen(m_pRaceMenu, scene);
      menu.Init();
      menu.m_bVisible = 1;
      m_nResultSum = 0;
      m_nCourse = 0;
      m_nContinue = 0;
      m_nLapOverride = -1;
      break;
    }
    case DEF_SEEN_EQUIP:
    case DEF_SEEN_COURSEMODE:
    case DEF_SEEN_COURSE:
    case DEF_SEEN_SETTINGS:
    case DEF_SEEN_NETRACE:
    case DEF_SEEN_NETRECORD: {
      CZuvRaceSelectOption& list = NewScreen(m_pSelectOption, scene);
      list.m_bSingleChoice = 1;
      if (scene == DEF_SEEN_EQUIP)
        for (int i = 0; i < 10; ++i) list.m_nValues[i] = g_Ini.op[i];
      if (scene == DEF_SEEN_COURSE || scene == DEF_SEEN_NETRACE) list.m_nLimit = CourseProgress();
      if (scene == DEF_SEEN_SETTINGS) {
        list.m_nSubMode = m_nSettingStep;
        const int* setting = SettingOfStep(m_nSettingStep);
        list.m_nCursor = setting && *setting == 1 ? 1 : 0;  // opens on the value set now
      }
      if (scene == DEF_SEEN_COURSEMODE) list.m_bNetMatch = m_bLobbyStart;
      list.Init(SelectModeOf(scene));
      list.m_bVisible = 1;
      if (scene == DEF_SEEN_EQUIP && m_bLobbyStart && m_bParent) {
        // The host's choice of race, mode and course is final here: the guest takes it over.
        m_nNetStat = DEF_NETSTAT_INIT2;
        // The host races what it sends: two cars and one lap, as the guest will.
        m_nNetMaxCars = 2;
        m_nLapOverride = 1;
        SendNetSetup(0);
      }
      break;
    }
    case DEF_SEEN_NETLOBBY: {
      CZuvRaceNetLobby& lobby = NewScreen(m_pNetLobby, scene);
      lobby.m_nMode = m_nNetStat == DEF_NETSTAT_INIT2 ? 2 : 1;
      lobby.Init();
      lobby.m_bVisible = 1;
      break;
    }
    case DEF_SEEN_CHKSOUND:
    case DEF_SEEN_VOLUME: {
      CZuvRaceChkSound& chk = NewScreen(m_pChkSound, scene);
      chk.m_nMode = scene == DEF_SEEN_VOLUME ? 1 : 0;
      chk.Init();
      chk.m_bVisible = 1;
      break;
    }
    case DEF_SEEN_INFO:
    case DEF_SEEN_NETINFO: {
      CZuvRaceInfo& info = NewScreen(m_pRaceInfo, scene);
      info.m_nRace = m_nRace;
      info.m_nCourse = m_nCourse;
      if (scene == DEF_SEEN_NETINFO) info.m_nCourseMode = m_nCourseMode;
      info.Init(scene == DEF_SEEN_NETINFO ? 1 : 0);
      info.m_bVisible = 1;
      break;
    }
    case DEF_SEEN_MENUEND: {
      CZuvRaceMenuEnd& menu = NewScreen(m_pMenuEnd, scene);
      menu.m_nResultValue = m_nLastResult;
      menu.Init();
      menu.m_bVisible = 1;
      break;
    }
    case DEF_SEEN_GAMEOVER: {
      // The game-over screen starts on a new device.
      CZuvDirectX::ReleaseDevice();
      CZuvRaceMenuEndGameOver& menu = NewScreen(m_pGameOver, scene);
      CZuvDirectX::CreateDevice(WindowHandle(), &menu);
      menu.m_nContinue = m_nContinue;
      menu.m_nPlace = m_nPlace;
      menu.Init();
      menu.m_bVisible = 1;
      break;
    }
    case DEF_SEEN_MENUNET: {
      CZuvRaceMenuNet& result = NewScreen(m_pMenuNet, scene);
      if (m_nCourseMode == 5) {
        result.m_nResultValue = m_nDistance;
        result.m_bDistance = 1;
      } else {
        result.m_nResultValue = m_nLastResult;
      }
      result.Init();
      result.m_bVisible = 1;
      break;
    }
    case DEF_SEEN_STAFFROLL: {
      CZuvRaceStaffRoll& roll = NewScreen(m_pStaffRoll, scene);
      roll.Init();
      roll.m_bVisible = 1;
      break;
    }
    case DEF_SEEN_HELP: {
      CZuvRaceHelp& help = NewScreen(m_pHelp, scene);
      help.m_pOwner = this;
      help.m_nDisplayMode = g_Ini.yakan;  // 白黒画面 reaches the help's painting too
      help.Init();
      help.m_bVisible = 1;
      break;
    }
    case DEF_SEEN_RACE:
    case DEF_SEEN_TESTRUN: {
      m_pRaceGame.Reset(new CZuvRaceGame);
      CZuvRaceGame& race = *m_pRaceGame.get();
      SetUpRaceScene(race);
      if (scene == DEF_SEEN_RACE) {
        race.m_nCourse = m_nCourse;
        race.m_nRace = m_nRace;
        race.m_nCarLevel = m_nCarLevel;
        race.m_bNetMatch = m_bNetRace;
        race.m_nTopScore = DllReadTopHightScore(m_nCourse + 10 * m_nCourseMode + 100 * m_nRace + 111);
        race.m_nLapOverride = m_nLapOverride;
        race.m_nContinue = m_nContinue;
        m_nSeen = DEF_SEEN_RACE;
        m_bStaffRoll = 0;
        m_nLastResult = 0;
        m_nDistance = 0;
        for (int i = 0; i < 10; ++i) race.m_nEquip[i] = m_nEquip[i];
        race.m_nLastCourse = m_nCourseCount - 1;
        if (m_bNetRace) SetUpNetRace(race);
        race.LoadRace();
        if (!m_bNetRace && CourseUnusable(race)) return LeaveUnusableCourse(*this);
        if (!m_bNetRace) {
          race.StartRace();
          m_nCourse += 1;
        } else {
          // Built: the peer hears of it through the lobby, and the race starts once it has too.
          m_nNetStat = DEF_NETSTAT_GAME;
          NotifyLobbyState();
          AdvanceNetState(0, 1);
        }
      } else {
        race.m_bTestRun = 1;
        race.m_nCourse = 0;
        race.m_nRace = m_nRace;
        m_nSeen = DEF_SEEN_RACE;
        race.m_nLastCourse = 0;
        race.LoadRace();
        if (CourseUnusable(race)) return LeaveUnusableCourse(*this);
        race.StartRace();
        race.m_bRunning = 1;
      }
      break;
    }
    case DEF_SEEN_SCHOOL: {
      m_pSchool.Reset(new CZuvRaceGameSchool);
      CZuvRaceGameSchool& school = *m_pSchool.get();
      SetUpRaceScene(school);
      school.m_nRace = 0;
      school.m_nCourse = 0;
      m_nSeen = DEF_SEEN_SCHOOL;
      school.m_nLastCourse = 0;
      school.LoadRace();
      if (CourseUnusable(school)) return LeaveUnusableCourse(*this);
      school.StartLesson();
      school.m_bRunning = 1;
      break;
    }
    case DEF_SEEN_TAIKYU: {
      m_pTaikyu.Reset(new CZuvRaceGameTaikyu);
      CZuvRaceGameTaikyu& race = *m_pTaikyu.get();
      SetUpRaceScene(race);
      race.m_nRace = m_nRace;
      race.m_nCourse = m_nCourse;
      m_nSeen = DEF_SEEN_TAIKYU;
      m_nDistance = 0;
      race.m_nLastCourse = m_nCourseCount - 1;
      race.LoadRace();
      if (CourseUnusable(race)) return LeaveUnusableCourse(*this);
      race.StartRace();
      race.m_bRunning = 1;
      m_nCourse += 1;
      break;
    }
    default:
      // No such scene: the number is kept, and with no object nothing is ticked or drawn.
      g_Log.Write("unknown scene " + std::to_string(scene));
      m_nSeen = scene;
      break;
  }
}

void CTarvelDlg::SetUpRaceScene(CZuvRaceGame& race) {
  race.m_hWnd = WindowHandle();
  race.m_pDlg = this;
  race.m_strFolder = m_strCurDir;
  race.m_strDataFolder = m_strDataFolder;
  race.m_bNightMode = g_Ini.yakan;
  race.m_bGuideReverse = g_Ini.gaidance_road;
  race.m_nCourseMode = m_nCourseMode;
}

namespace {

template <class... Fs>
struct Overload : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overload(Fs...) -> Overload<Fs...>;

template <class T, class F>
bool Visit(const ScenePtr<T>& scene, F& f) {
  if (!scene) return false;
  f(*scene.get());  // `f` may switch scenes, deleting the object: nothing touches it after
  return true;
}

}  // namespace

template <class F>
bool CTarvelDlg::VisitScene(F&& f) const {
  switch (m_nSeen) {
    case DEF_SEEN_MENU: return Visit(m_pRaceMenu, f);
    case DEF_SEEN_RACE: return Visit(m_pRaceGame, f);
    case DEF_SEEN_SCHOOL: return Visit(m_pSchool, f);
    case DEF_SEEN_TAIKYU: return Visit(m_pTaikyu, f);
    case DEF_SEEN_STAFFROLL: return Visit(m_pStaffRoll, f);
    case DEF_SEEN_HELP: return Visit(m_pHelp, f);
    case DEF_SEEN_MENUEND: return Visit(m_pMenuEnd, f);
    case DEF_SEEN_GAMEOVER: return Visit(m_pGameOver, f);
    case DEF_SEEN_MENUNET: return Visit(m_pMenuNet, f);
    case DEF_SEEN_CHKSOUND:
    case DEF_SEEN_VOLUME: return Visit(m_pChkSound, f);
    case DEF_SEEN_INFO:
    case DEF_SEEN_NETINFO: return Visit(m_pRaceInfo, f);
    case DEF_SEEN_NETLOBBY: return Visit(m_pNetLobby, f);
    default: return IsSelectScene(m_nSeen) && Visit(m_pSelectOption, f);
  }
}

bool CTarvelDlg::SceneObjectExists() const {
  return VisitScene([](auto&) {});
}

bool CTarvelDlg::TickScene(unsigned id) {
  bool alive = true;
  VisitScene(Overload{
      [&](CZuvRaceMenu& menu) {
        if (id != TIMER_GAME) return;
        menu.Tick();
        SpeedProbe();
      },
      [&](CZuvRaceStaffRoll& roll) {
        if (id == TIMER_GAME) roll.Tick();
      },
      [&](CZuvRaceHelp& help) {
        if (id == TIMER_GAME) help.Tick();
      },
      [&](CZuvRaceGame& race) {
        if (id == TIMER_GAME) {
          race.RunDueFrames();
        } else if (id == TIMER_RACE_START) {
          race.m_nRaceState = kRaceCountdown;
          plat::KillTimer(TIMER_RACE_START);
        }
      },
      [&](CZuvRaceGameSchool& school) {
        if (id == TIMER_GAME) {
          // The race's fixed frames as real time passes; a pause holds the frame clock, so the
          // frames after it do not make up for the paused time.
          if (!school.m_bPause) school.RunDueFrames();
          else school.m_dwFrameClock = 0;
        } else if (id == TIMER_RACE_START) {
          school.LessonStep();
        }
      },
      [&](CZuvRaceGameTaikyu& race) {
        if (id == TIMER_GAME) {
          if (race.EnduranceTick()) {
            OnEnduranceFinished(race.GetDistance());
            alive = false;  // the race is gone: nothing of it is drawn
          }
        } else if (id == TIMER_RACE_START) {
          race.m_nRaceState = kRaceCountdown;
          plat::KillTimer(TIMER_RACE_START);
        }
      },
      [](auto&) {},  // the list screens wait for keys
  });
  return alive;
}

void CTarvelDlg::DrawScene() {
  VisitScene(Overload{
      [](CZuvRaceGame& race) {
        race.Draw();
        race.m_MessagePanel.DrawInOwnRect();
      },
      [](CZuvRaceGameSchool& school) {
        school.Draw();
        school.m_MessagePanel.DrawInOwnRect();
      },
      [](auto& scene) { scene.Draw(); },
  });
}

int CTarvelDlg::SceneKey(int vk) {
  int finished = 0;
  VisitScene([&](auto& scene) { finished = scene.OnKey(vk); });
  return finished;
}

void CTarvelDlg::SceneFinished() {
  // Each reads its results before the switch it asks for deletes the object.
  VisitScene(Overload{
      [&](CZuvRaceMenu& menu) { OnMenuChosen(menu.m_nCursor); },
      [&](CZuvRaceGame& race) {
        if (m_bNetRace) SendCarState(&race);  // the goal time reaches the peer however soon we leave
        OnRaceFinished(race.m_bTestRun, race.m_nPlace, race.m_nExitRequest, race.m_nRaceTime, race.m_nRace,
                       race.m_nCourseMode, race.m_nCourse);
      },
      // The lesson and the endurance race lead back to the menu, whatever ended them.
      [&](CZuvRaceGameSchool&) { ChgSeen(DEF_SEEN_MENU); },
      [&](CZuvRaceGameTaikyu&) { ChgSeen(DEF_SEEN_MENU); },
      [&](CZuvRaceSelectOption& list) { OnListFinished(m_nSeen, list.m_bDone, list.m_nCursor); },
      [&](CZuvRaceMenuEnd& menu) { OnMenuEndChosen(menu.m_nCursor); },
      [&](CZuvRaceMenuEndGameOver& menu) { OnGameOverChosen(menu.m_nCursor); },
      [&](CZuvRaceMenuNet& result) { OnResultChosen(result.m_nCursor); },
      [&](CZuvRaceStaffRoll& roll) { OnDoneScene(roll.m_bDone); },
      [&](CZuvRaceHelp&) { ChgSeen(DEF_SEEN_MENU); },
      // Every Enter of the sound check reports; only a set done flag leaves.
      [&](CZuvRaceChkSound& chk) { OnDoneScene(chk.m_bDone); },
      [&](CZuvRaceInfo&) { OnInfoFinished(m_nSeen); },
      // Only after the equipment choice does a key here say this side is ready.
      [&](CZuvRaceNetLobby&) {
        if (m_nNetStat == DEF_NETSTAT_INIT2) AdvanceNetState(0, 1);
      },
  });
}

// ---- transitions, by the scene that finished; each takes the results it reads, so a scene
//      calls it with its own fields and the switch is the last thing that happens.

void CTarvelDlg::OnMenuChosen(int item) {
  switch (item) {
    case main_menu::kRace1:
    case main_menu::kRace2:
    case main_menu::kRace3:
    case main_menu::kCannonball:
      m_nRace = item;
      ChgSeen(DEF_SEEN_COURSEMODE);
      break;
    case main_menu::kTestRun: ChgSeen(DEF_SEEN_TESTRUN); break;
    case main_menu::kSchool: ChgSeen(DEF_SEEN_SCHOOL); break;
    case main_menu::kSoundCheck: ChgSeen(DEF_SEEN_CHKSOUND); break;
    case main_menu::kVolume: ChgSeen(DEF_SEEN_VOLUME); break;
    case main_menu::kSettings:
      m_nSettingStep = 0;
      ChgSeen(DEF_SEEN_SETTINGS);
      break;
    case main_menu::kHelp: ChgSeen(DEF_SEEN_HELP); break;
    case main_menu::kNetMatch:
      // Starts the lobby client, then ends the game whether or not it started; a name the
      // lobby would refuse is said first, while the player can still do something about it.
      if (!NetMatchNameReady()) break;
      StartNetMatch();
      plat::EndDialog(1);
      break;
    case main_menu::kUpdate:
      RunAutoUpdate();
      break;
    case main_menu::kQuit: plat::EndDialog(1); break;
    default: break;
  }
}

void CTarvelDlg::OnListFinished(int scene, int done, int cursor) {
  switch (scene) {
    case DEF_SEEN_COURSEMODE:
      if (done) {
        m_nCourseMode = cursor;
        ChgSeen(CourseProgress() > 0 ? DEF_SEEN_COURSE : DEF_SEEN_EQUIP);
      } else if (!m_bLobbyStart) {
        ChgSeen(DEF_SEEN_MENU);
      }
      break;
    case DEF_SEEN_COURSE:
      if (done) {
        m_nCourse = cursor;
        ChgSeen(DEF_SEEN_EQUIP);
      } else if (!m_bLobbyStart) {
        ChgSeen(DEF_SEEN_MENU);
      }
      break;
    case DEF_SEEN_EQUIP:
      if (done) {
        for (int i = 0; i < 9; ++i) m_nEquip[i] = 0;
        if (cursor >= 0 && cursor < 10) m_nEquip[cursor] = 1;
        if (m_bLobbyStart) {
          if (m_bParent) SendNetSetup(1);
          SendNetSetup(2);
          ChgSeen(DEF_SEEN_NETLOBBY);
          AdvanceNetState(0, 1);
        } else if (m_nRace == 3) {
          ChgSeen(DEF_SEEN_INFO);
        } else if (m_nCourseMode < 5) {
          ChgSeen(DEF_SEEN_RACE);
        } else {
          ChgSeen(DEF_SEEN_TAIKYU);
        }
      } else if (!m_bLobbyStart) {
        ChgSeen(DEF_SEEN_MENU);
      }
      break;
    case DEF_SEEN_SETTINGS:
      // Esc keeps what is set and goes back; only a choice stores the line.
      if (!done) {
        ChgSeen(DEF_SEEN_MENU);
        break;
      }
      if (int* setting = SettingOfStep(m_nSettingStep)) *setting = cursor;
      m_nSettingStep += 1;
      if (m_nSettingStep < 3) {
        ChgSeen(DEF_SEEN_SETTINGS);
      } else {
        DllMessageBoxOK(kSettingsTakeEffect);
        ChgSeen(DEF_SEEN_MENU);
      }
      break;
    case DEF_SEEN_NETRACE:
      if (done) {
        m_nRace = cursor;
        ChgSeen(DEF_SEEN_COURSEMODE);
      }
      break;
    case DEF_SEEN_NETRECORD:
      if (cursor == 0) SendNetMatchResult();
      plat::EndDialog(1);
      break;
    default:
      break;
  }
}

void CTarvelDlg::OnMenuEndChosen(int cursor) {
  if (cursor == 0) {
    // An endurance race on the last course has moved the course past it (it is not closed
    // by the credits as a won race is): run the last course again, not one that is not there.
    if (m_nCourse > m_nCourseCount - 1) m_nCourse = m_nCourseCount - 1;
    ChgSeen(DEF_SEEN_EQUIP);
  } else if (cursor == 1) {
    ChgSeen(m_bStaffRoll ? DEF_SEEN_STAFFROLL : DEF_SEEN_MENU);
  }
}

void CTarvelDlg::OnGameOverChosen(int cursor) {
  if (cursor == 0) {
    m_nCourse -= 1;
    ChgSeen(DEF_SEEN_EQUIP);
  } else if (cursor == 1) {
    ChgSeen(DEF_SEEN_MENU);
  }
}

void CTarvelDlg::OnResultChosen(int cursor) {
  if (cursor != 0 && cursor != 1) return;
  // A registration that did not happen is said; the player would otherwise think it done.
  if (cursor == 0 && RegisterNetRanking(m_nCourseMode == 5 ? -m_nDistance : m_nLastResult).empty())
    plat::MessageBox("ネットランキングに登録できませんでした", "", plat::MB_OK | plat::MB_ICONINFORMATION);
  ChgSeen(m_bStaffRoll ? DEF_SEEN_STAFFROLL : DEF_SEEN_MENUEND);
}

void CTarvelDlg::OnRaceFinished(int testRun, int place, int exitRequest, int raceTime, int race, int courseMode,
                                int course) {
  if (testRun) {
    ChgSeen(DEF_SEEN_MENU);
    return;
  }
  if (m_bNetRace) {
    // Esc gives the match up, so it is asked first; the partner then races on and wins.
    if (exitRequest == 1) {
      if (plat::MessageBox("対戦をやめますか？　やめると負けになります。", "ターベル２",
                           plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
      place = 2;
    }
    m_nPlace = place;
    m_nLastResult = raceTime;
    ChgSeen(DEF_SEEN_NETRECORD);
    return;
  }
  m_nPlace = place;
  if (place > 1) {
    m_nContinue += 1;
    ChgSeen(DEF_SEEN_GAMEOVER);
    return;
  }
  if (exitRequest == 1) {
    ChgSeen(DEF_SEEN_MENU);
  } else if (exitRequest == 2 || exitRequest == 3) {
    m_nLastResult = raceTime;
    m_nResultSum += raceTime;
    if (race >= 0 && race < 10 && courseMode >= 0 && courseMode < 10)
      g_Ini.StageProgress[race][courseMode] = std::max(g_Ini.StageProgress[race][courseMode], course + 1);
    SubmitHighScore(m_nLastResult);
    if (exitRequest == 2) m_nContinue = 0;
    if (exitRequest == 3 && course > 6) m_bStaffRoll = 1;
    ChgSeen(DEF_SEEN_MENUNET);
  }
}

void CTarvelDlg::OnEnduranceFinished(int distance) {
  m_nDistance = distance;
  SubmitHighScore(-m_nDistance);
  m_bStaffRoll = 0;
  ChgSeen(DEF_SEEN_MENUNET);
}

void CTarvelDlg::OnDoneScene(int done) {
  if (done == 1) ChgSeen(DEF_SEEN_MENU);
}

void CTarvelDlg::OnInfoFinished(int scene) {
  // Whatever the cursor: the course information leads to the race, the net summary to the
  // equipment choice.
  if (scene == DEF_SEEN_INFO) ChgSeen(DEF_SEEN_RACE);
  else if (scene == DEF_SEEN_NETINFO) ChgSeen(DEF_SEEN_EQUIP);
}
