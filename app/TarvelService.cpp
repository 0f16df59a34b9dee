// The main window's calls into the service library: high scores after a won course, the net
// ranking registration, the user profile and the update check.
#include <cstdio>

#include "app/FrameHooks.h"
#include "app/TarvelDlg.h"
#include "app/TarvelIni.h"
#include "platform/loop.h"
#include "platform/msgbox.h"

namespace {

// The maker's web server: the library is handed complete addresses.
std::string ServicePage(const char* path) { return CTarvelDlg::PageAddress(path); }

// The number a score is kept under, once the course number has advanced past the won course.
int AdvancedScoreCategory(const CTarvelDlg& dlg) {
  return dlg.m_nCourse + 10 * dlg.m_nCourseMode + 100 * dlg.m_nRace + 110;
}

// What is wrong with a name for the lobby, which takes it as one option value of 1 to 32 bytes
// with no blank, control character, quote or slash; empty when nothing is.
std::string NetNameProblem(const std::string& name) {
  if (name.empty()) return "ネット対戦には名前の登録が必要です。";
  if (name.size() > 32) return "名前が長すぎます。ネット対戦の名前は英数字で32文字、かなや漢字で10文字までです。";
  if (name.find(' ') != std::string::npos || name.find("\u3000") != std::string::npos)
    return "名前に空白があります。ネット対戦の名前に空白は使えません。";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '/' || c == '\\')
      return "名前に使えない文字があります。ネット対戦の名前に引用符やスラッシュは使えません。";
  return std::string();
}

}  // namespace

void CTarvelDlg::SubmitHighScore(int score) { DllSetHightScore(score, AdvancedScoreCategory(*this), m_strName); }

std::string CTarvelDlg::RegisterNetRanking(int score) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", score);
  std::string area = m_strEria, name = m_strName, syogai = m_strSyogai, fourth;
  std::string page = ServicePage("/game/tvl2/GameSet.asp");
  int category = AdvancedScoreCategory(*this);
  std::string answer = DllRankSet(fourth, name, page, syogai, area, text, std::string(), g_Ini.game_net_mode,
                                  m_nCourseMode, category, g_Ini.blind_mode);
  if (!answer.empty()) {
    m_strEria = area;
    m_strName = name;
    m_strSyogai = syogai;
    g_Ini.level = m_nCourseMode;
    g_Ini.game_mode = category;
  }
  return answer;
}

void CTarvelDlg::EditUserInfo() {
  std::string syogai = m_strSyogai, area = m_strEria, name = m_strName, fourth;
  if (DllSetInfo(syogai, area, name, fourth)) {
    m_strEria = area;
    m_strName = name;
    m_strSyogai = syogai;
  }
}

bool CTarvelDlg::NetMatchNameReady() {
  if (m_strName.empty()) EditUserInfo();
  std::string problem = NetNameProblem(m_strName);
  if (problem.empty()) return true;
  plat::MessageBox(problem, "ネット対戦", plat::MB_OK | plat::MB_ICONERROR);
  return false;
}

void CTarvelDlg::RunAutoUpdate() {
  // Yes ends the game for the updater; no keeps it going where it was, and says so.
  if (!CheckUpdate("tarvel2", "tarvel2", "ターベル2")) {
    frame_hooks::Speak("アップデートを取りやめました");
    return;
  }
  plat::PostQuitMessage(0);
}
