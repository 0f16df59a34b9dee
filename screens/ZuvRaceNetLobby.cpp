/*
 * Shows a waiting screen whose lines grow while it is open. AddLine appends a line, shows it and
 * speaks it, and SetStatusLine lays a text over the first line without speaking. OnKey returns 1
 * on a choice key or Esc, but m_bDone tells whether the screen is really finished. m_nMode must be
 * set before Init, which picks the first prompt by it.
 */
#include "screens/ZuvRaceNetLobby.h"

#include "platform/keys.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"
#include "sound/WavPlayThread.h"

CZuvRaceNetLobby::CZuvRaceNetLobby() = default;

// Stops the shared play thread, though this screen starts no music on it itself.
CZuvRaceNetLobby::~CZuvRaceNetLobby() { g_WavPlayThread.Stop(); }

void CZuvRaceNetLobby::Init() {
  m_bDone = 0;
  m_Title.LoadBoard("image", "netvs_title.bmp", list_screen::kPictureKey);
  list_screen::PrepareClicks(m_Click, m_hWnd, "sound\\");
  // The shown line first, then its kana reading, which replaces it and is what is heard.
  if (m_nMode == 2) {
    AddLine("スペースキーを押してください");
    g_AquesTalkDll.Speak("すぺーすきーをおしてください");
  } else {
    AddLine("ネット対戦 しばらくお待ちください");
    g_AquesTalkDll.Speak("ねっとたいせん、しばらくおまちください");
  }
}

void CZuvRaceNetLobby::AddLine(const std::string& text) {
  const int k = static_cast<int>(m_arText.size());
  // A full screen drops the new text before anything is stored, so it is neither shown nor spoken.
  if (k >= kMaxLines) return;
  m_arText.push_back(text);
  CDispMessage& line = m_arLine[k];
  // The font of a slot is made once, at the slot's first use, and the flag records that.
  if (!m_bLineMade[k]) {
    line.m_nSize = 40;
    line.CreateFont();
    line.m_nX = 100;
    line.m_nY = 100 + 50 * k;
    m_bLineMade[k] = true;
  }
  line.SetMessageNow(text, 0);
  g_AquesTalkDll.Speak(text);
}

void CZuvRaceNetLobby::SetStatusLine(const std::string& text, int seconds) {
  // With no line yet the text becomes a normal one: it is spoken, joins the cursor's list, and the
  // seconds are not used.
  if (m_arText.empty()) {
    AddLine(text);
    return;
  }
  CDispMessage& line = m_arLine[0];
  if (!m_bLineMade[0]) {
    line.m_nSize = 20;
    line.CreateFont();
    m_bLineMade[0] = true;
  }
  // Shown only; the line's text for the cursor stays the waiting text.
  line.SetMessage(text, seconds);
}

void CZuvRaceNetLobby::Draw() {
  if (!m_bVisible) return;
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  DrawTitle();
  const int count = static_cast<int>(m_arText.size());
  for (int k = 0; k < count && k < m_nCursor + 7; ++k) {
    m_arLine[k].m_nX = 100;
    m_arLine[k].m_nY = 100 + 50 * k;
    m_arLine[k].m_crColour = k == m_nCursor ? list_screen::kCursorColour : list_screen::kLineColour;
    list_screen::FitLine(m_arLine[k]);
    m_arLine[k].Draw();
  }
  if (g_pD3DSprite) g_pD3DSprite->End();
}

void CZuvRaceNetLobby::DrawTitle() { list_screen::DrawTitle(m_Title); }

int CZuvRaceNetLobby::OnKey(int nKey) {
  const int last = static_cast<int>(m_arText.size()) - 1;
  if (list_screen::IsChoice(nKey)) {
    // A choice on an earlier line also returns 1 but leaves m_bDone as it was, so the return value
    // alone does not mean the wait is over.
    if (m_nCursor == last) m_bDone = 1;
    return 1;
  }
  if (nKey == plat::VK_ESCAPE) {
    m_bDone = 1;
    return 1;
  }
  if (list_screen::IsUp(nKey)) m_nCursor -= 1;
  else if (list_screen::IsDown(nKey)) m_nCursor += 1;
  // The shown texts serve as readings too, since this screen keeps no separate kana list.
  return list_screen::SpokenLineStep(m_nCursor, m_arText, m_Click, false);
}
