// Running the current scene (its tick, draw and keys), and where a finished scene leads.
#include <algorithm>

#include "app/NetMatch.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "screens/ZuvRaceMenuItems.h"

namespace {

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

bool CTarvelDlg::TickScene(unsigned id) { return m_pScene->Tick(id); }

void CTarvelDlg::DrawScene() {
  if (m_pScene) m_pScene->Draw();
}

int CTarvelDlg::SceneKey(int vk) { return m_pScene ? m_pScene->Key(vk) : 0; }

void CTarvelDlg::SceneFinished() {
  // The scene reads its results before the switch it asks for deletes it.
  if (m_pScene) m_pScene->Finished();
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
