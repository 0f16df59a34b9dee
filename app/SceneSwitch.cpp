// The scene table: what each scene object receives when it is built, what is ticked on the
// game tick and drawn in layer 3, and where a finished scene leads. Scenes are added here as
// their classes are built; a scene without a class leaves the current object empty, which the
// frame handles (nothing is ticked or drawn).
#include <cstdio>

#include "app/FrameHooks.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "app/ZuvLog.h"

void CTarvelDlg::BuildScene(int scene) {
  DeleteScenes();
  switch (scene) {
    case DEF_SEEN_MENU:
      m_nSeen = scene;
      frame_hooks::NotBuilt("CZuvRaceMenu");
      m_nResultSum = 0;
      m_nCourse = 0;
      m_nContinue = 0;
      m_nLapOverride = -1;
      break;
    default: {
      m_nSeen = scene;
      char buf[48];
      std::snprintf(buf, sizeof buf, "scene %d", scene);
      frame_hooks::NotBuilt(buf);
      break;
    }
  }
}

bool CTarvelDlg::SceneObjectExists() const {
  switch (m_nSeen) {
    case DEF_SEEN_MENU: return static_cast<bool>(m_pRaceMenu);
    case DEF_SEEN_RACE: return static_cast<bool>(m_pRaceGame);
    case DEF_SEEN_SCHOOL: return static_cast<bool>(m_pSchool);
    case DEF_SEEN_TAIKYU: return static_cast<bool>(m_pTaikyu);
    case DEF_SEEN_STAFFROLL: return static_cast<bool>(m_pStaffRoll);
    case DEF_SEEN_HELP: return static_cast<bool>(m_pHelp);
    case DEF_SEEN_MENUEND: return static_cast<bool>(m_pMenuEnd);
    case DEF_SEEN_GAMEOVER: return static_cast<bool>(m_pGameOver);
    case DEF_SEEN_MENUNET: return static_cast<bool>(m_pMenuNet);
    case DEF_SEEN_CHKSOUND:
    case DEF_SEEN_VOLUME: return static_cast<bool>(m_pChkSound);
    case DEF_SEEN_INFO:
    case DEF_SEEN_NETINFO: return static_cast<bool>(m_pRaceInfo);
    case DEF_SEEN_NETLOBBY: return static_cast<bool>(m_pNetLobby);
    case DEF_SEEN_EQUIP:
    case DEF_SEEN_COURSEMODE:
    case DEF_SEEN_COURSE:
    case DEF_SEEN_SETTINGS:
    case DEF_SEEN_NETRACE:
    case DEF_SEEN_NETRECORD: return static_cast<bool>(m_pSelectOption);
    default: return false;
  }
}

bool CTarvelDlg::TickScene(unsigned id) {
  switch (m_nSeen) {
    case DEF_SEEN_MENU:
      if (id == TIMER_GAME) SpeedProbe();
      break;
    default:
      break;
  }
  return true;
}

void CTarvelDlg::DrawScene() {}

int CTarvelDlg::SceneKey(int vk) { return 0; }

void CTarvelDlg::SceneFinished() {}
