#include "app/TarvelDlg.h"

#include <cmath>
#include <cstdio>

#include "app/BoxPresenter.h"
#include "app/NetMatch.h"
#include "race/ObjectMaterial.h"
#include "app/FrameHooks.h"
#include "app/TarvelIni.h"
#include "core/ZuvLog.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/msgbox.h"
#include "platform/textentry.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "screens/ListScreen.h"
#include "screens/ZuvRaceMenu.h"

uint32_t g_dwSpeedProbeStart = 0;
int g_bSpeedProbeDone = 0;
CTarvelDlg* g_pMainDlg = nullptr;

namespace {
unsigned TickInterval() { return static_cast<unsigned>(g_fSpeedFactor * 100.0f); }
}  // namespace

CTarvelDlg::CTarvelDlg() { g_pMainDlg = this; }

CTarvelDlg::~CTarvelDlg() {
  // A window that never ran its shutdown still owns the net objects no race took over.
  for (CObjectMaterial* o : m_arNetObject) delete o;
  // The net timer calls back into this window: it must not outlive it.
  plat::KillTimer(TIMER_NET_SEND);
  DeleteScenes();
  if (g_pMainDlg == this) g_pMainDlg = nullptr;
}

int CTarvelDlg::OnInitDialog() {
  m_bInputPoll = 1;
  m_nGameId = 21;
  plat::Size desk = plat::DesktopSize();
  m_nWidth = desk.cx;
  m_nHeight = desk.cy;
  box_presenter::Install();
  CZuvCardXBaseDlg::OnInitDialog();
  g_Ini.INIT_START = 1;
  g_strAppFolder = m_strCurDir;
  plat::SetTimer(TIMER_GAME, TickInterval());
  plat::SetTimer(TIMER_BESIDE_GAME, TickInterval());
  frame_hooks::LoadSpeech();
  m_strEria = g_Ini.eria;
  m_strName = g_Ini.name;
  m_strSyogai = g_Ini.syogai;
  if (m_strName.empty()) frame_hooks::EditUserInfo(*this);
  frame_hooks::ApplySoundVolumes(g_Ini.soundvol);
  frame_hooks::BuildSoundCheckList();
  frame_hooks::StartMusicThread();
  if (m_bLobbyStart) {
    m_nNetStat = 1;
    // The link is watched from the start: a partner may leave while this side still waits.
    plat::SetTimer(TIMER_NET_SEND, 500);
    if (m_bParent) {
      ChgSeen(DEF_SEEN_NETRACE);
    } else {
      AdvanceNetState(0, 1);
      ChgSeen(DEF_SEEN_NETLOBBY);
    }
  } else {
    ChgSeen(DEF_SEEN_MENU);
  }
  g_Ini.EXEC_PATH = m_strCurDir;
  g_Ini.Save();
  m_strDataFolder = m_Common.GetAppDataPath() + "BRENNICK\\TARVEL2";
  m_Common.MakeDirTree(m_strDataFolder);
  m_Common.MakeDirTree(m_strDataFolder + "\\temp");
  if (g_Ini.kakudai == 1) plat::Maximize();
  g_Log.m_nMode = 2;
  g_Log.CreateLogFolder();
  return 1;
}

void CTarvelDlg::OnTimer(unsigned id) {
  if (m_bMenuOpen) {
    CZuvCardXBaseDlg::OnTimer(id);
    return;
  }
  if (id == TIMER_NET_SEND) {
    OnNetSendTimer();
    return;
  }
  if (!m_pScene) {
    // A box or the name prompt at start-up comes before any scene: it is still drawn, as the
    // window appears and whenever it is uncovered.
    if (id == TIMER_RENDER && (!plat::OpenBoxText().empty() || plat::OpenTextEntry().open))
      CZuvCardXBaseDlg::OnTimer(id);
    return;
  }
  if (!TickScene(id)) return;
  CZuvCardXBaseDlg::OnTimer(id);
}

void CTarvelDlg::SpeedProbe() {
  if (g_bSpeedProbeDone) return;
  m_nFrameCount += 1;
  if (g_dwSpeedProbeStart == 0) g_dwSpeedProbeStart = plat::GetTickCount();
  if (plat::GetTickCount() - g_dwSpeedProbeStart > 1000u) {
    if (m_nFrameCount < 10) {
      plat::KillTimer(TIMER_GAME);
      g_fSpeedFactor = 10.0f / static_cast<float>(m_nFrameCount);
      plat::SetTimer(TIMER_GAME, TickInterval());
    }
    g_bSpeedProbeDone = 1;
  }
}

int CTarvelDlg::DestroyWindow() {
  frame_hooks::StopMusic();
  // Lobby members are freed by the lobby link; the net objects belong to the race that took them.
  // Objects no race took over are ours to delete.
  for (CObjectMaterial* o : m_arNetObject) delete o;
  m_arNetObject.clear();
  m_Lobby.m_arMember.clear();
  frame_hooks::UnloadSpeech();
  DeleteScenes();
  list_screen::ReleaseChoiceClick();
  g_Ini.eria = m_strEria;
  g_Ini.name = m_strName;
  g_Ini.syogai = m_strSyogai;
  frame_hooks::StoreSoundVolumes(g_Ini.soundvol);
  g_Ini.Save();
  frame_hooks::JoinMusicThread();
  return CZuvGameDirectXNetBace::DestroyWindow();
}

int CTarvelDlg::ChgSeen(int scene) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "ChgSeen - %d", scene);
  g_Log.Write(buf);
  plat::Trace("scene").Int("id", scene).Emit();
  m_HeldAtSwitch = m_HeldKeys;
  frame_hooks::StopSpeech();
  plat::KillTimer(TIMER_RACE_START);
  if (scene != DEF_SEEN_MENU) frame_hooks::StopMusic();
  BuildScene(scene);
  return 1;
}

void CTarvelDlg::DeleteScenes() {
  m_pScene.reset();
  plat::Sleep(0);
}

void CTarvelDlg::DrawLayer(int layer) {
  if (layer != 3) return;
  if (m_bMenuOpen) {
    if (m_bUseD3D) m_DXMenu.Draw();
  } else {
    DrawScene();
  }
  box_presenter::Draw();
}

bool CTarvelDlg::PreTranslateMessage(const plat::Message& msg) {
  int vk = static_cast<int>(msg.wParam);
  if (msg.message == plat::WM_KEYUP) {
    m_HeldKeys.erase(vk);
    m_HeldAtSwitch.erase(vk);
  } else if (msg.message == plat::WM_KEYDOWN) {
    // An auto-repeat carries bit 30 (the key was down before this message).
    const bool repeat = (msg.lParam >> 30) & 1;
    if (repeat && m_HeldAtSwitch.count(vk)) return true;
    if (!repeat) m_HeldAtSwitch.erase(vk);  // pressed anew (its release may have been missed)
    m_HeldKeys.insert(vk);
  }
  // F10 and a lone Alt are the window menu's keys, as on the desktop: no scene sees them.
  if (vk == plat::VK_MENU) {
    if (msg.message == plat::WM_KEYDOWN) {
      m_bAltAlone = 1;
    } else if (msg.message == plat::WM_KEYUP && m_bAltAlone) {
      m_bAltAlone = 0;
      OpenWindowMenu();
    }
    return true;
  }
  if (msg.message == plat::WM_KEYDOWN) m_bAltAlone = 0;
  if (vk == plat::VK_F10) {
    if (msg.message == plat::WM_KEYDOWN) OpenWindowMenu();
    return true;
  }
  if (msg.message == plat::WM_KEYDOWN) {
    if (SceneKey(static_cast<int>(msg.wParam))) SceneFinished();
    return true;
  }
  return false;
}

int CTarvelDlg::OnMenuMode(int open) {
  // The main menu pauses its own music player while the window menu is open.
  if (CZuvRaceMenu* menu = SceneObject<CZuvRaceMenu>()) menu->PauseBgm(open ? 1 : 0);
  return 0;
}
