#include "screens/ZuvRaceHelp.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/Common.h"
#include "core/GameGlobals.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/random.h"
#include "platform/text.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"

using namespace plat::gfx;

namespace {

// When the last detail line was read; one clock for every help screen of the run.
bool s_bDetailClock = false;
uint32_t s_dwLastDetail = 0;

// Items are purple on the pink box (6.9:1); the current one is white on navy, which stands out
// from the box by 11.7:1. White on black inverts the current row instead.
constexpr GdiColor kBack = 0xFFFF00, kBoxFill = 0xFFCCFF, kBorder = 0xFF00FF, kCurrent = 0x800000,
                   kPageFill = 0xFF0000, kPageText = 0xFFFFFF, kItemText = 0x800080;
// The guide panel's dark teal on its pale yellow: 7:1 (the panels' usual teal is 4.5:1, at the
// very edge of what a low-vision player reads).
constexpr GdiColor kPanelText = 0x606000;

}  // namespace

void CZuvRaceHelp::ItemList::Clear() {
  TITLE.clear();
  KANA.clear();
  TEXT.clear();
  NO.clear();
  MODE1.clear();
}

void CZuvRaceHelp::ItemList::Add(const VoiceEntry& e) {
  TITLE.push_back(e.TITLE);
  KANA.push_back(e.KANA);
  TEXT.push_back(e.TEXT);
  NO.push_back(static_cast<unsigned>(e.NO));
  MODE1.push_back(static_cast<unsigned>(e.MODE1));
}

const char* const CZuvRaceHelp::kGuide =
    "ヘルプがめん、さゆうきーないようへんこう、じょうげきーでこうもくへんこう、すぺーすでないようさいせい、"
    "えすけーぷでしゅうりょう";
const char* const CZuvRaceHelp::kGuideText =
    "ヘルプ画面。左右キーで内容変更、上下キーで項目変更、スペースで内容再生、エスケープで終了";
const char* const CZuvRaceHelp::kPageName[5] = {"概要", "コース概要", "ライバル", "特殊コース", "アイテム"};
const char* const CZuvRaceHelp::kPageReading[5] = {"がいよう", "コースがいよう", "ライバル", "とくしゅコース",
                                                   "アイテム"};

CZuvRaceHelp::CZuvRaceHelp() = default;

CZuvRaceHelp::~CZuvRaceHelp() { g_AquesTalkDll.StopSpeech(); }

void CZuvRaceHelp::Init() {
  m_Voice.m_bAltFolder = 1;
  m_Voice.LoadVoiceList();
  m_Voice.StopAllVoices();
  LoadPage(0);
  int w = 0, h = 0;
  list_screen::WindowSize(w, h);
  list_screen::PrepareClicks(m_Click, m_hWnd, g_strAppFolder + "\\sound\\");
  m_Panel.m_rcPanel = Rect{5, h / 2, w - 10, h};
  m_Panel.m_bHidden = 0;
  m_Panel.m_pFont = CreatePointFont(500, "ＭＳ ゴシック");
  m_Panel.m_crText = m_nDisplayMode == 1 ? 0xFFFFFF : kPanelText;
  m_Panel.m_crBack = m_nDisplayMode == 1 ? 0x000000 : 0x80FFFF;
  m_bVisible = 1;
  g_AquesTalkDll.Speak(kGuide);
  ShowText(kGuideText);
}

void CZuvRaceHelp::LoadPage(int nPage) {
  m_Items.Clear();
  for (int id = 1; id < 30000; ++id) {
    if (id < 500 * nPage || id > 500 * nPage + 500) continue;
    if (const VoiceEntry* e = m_Voice.PickEntry(id, 1)) m_Items.Add(*e);
  }
  // Every page opens on its first item: "ゲームの目的" must not be passed over unheard.
  m_nItem = 0;
  m_nTopRow = 0;
}

void CZuvRaceHelp::LoadItemDetails(int nId) {
  m_bDetailOn = 0;
  m_nDetail = 0;
  m_Details.Clear();
  // The first record is the list's own heading, never a detail.
  for (size_t i = 1; i < m_Voice.m_arVoice.size(); ++i) {
    const VoiceEntry& e = *m_Voice.m_arVoice[i];
    if (e.NO == nId && e.MODE1 != 1) m_Details.Add(e);
  }
  if (m_Details.Count() > 0) m_bDetailOn = 1;
}

void CZuvRaceHelp::SpeakItem(int nItem) {
  m_Voice.StopAllVoices();
  if (nItem >= 0 && nItem < m_Items.Count()) {
    g_AquesTalkDll.Speak(m_Items.KANA[static_cast<size_t>(nItem)]);
    ShowText(m_Items.TITLE[static_cast<size_t>(nItem)]);
  }
}

void CZuvRaceHelp::SpeakPage() {
  g_AquesTalkDll.StopSpeech();
  m_Voice.StopAllVoices();
  const int p = std::clamp(m_nPage, 0, 4);
  std::string said = kPageReading[p];
  std::string shown = kPageName[p];
  if (m_Items.Count() > 0) {
    said += "、";
    said += m_Items.KANA[0];
    shown += "　";
    shown += m_Items.TITLE[0];
    g_AquesTalkDll.Speak(said);
    ShowText(shown);
    LoadItemDetails(500 * m_nPage + 1);
  } else {
    g_AquesTalkDll.Speak(said);
    ShowText(shown);
    LoadItemDetails(-1);  // nothing to read on an empty page
  }
}

void CZuvRaceHelp::ShowText(const std::string& strText) {
  m_Panel.SetText(strText);
  m_Panel.DrawInOwnRect();
}

int CZuvRaceHelp::OnKey(int nKey) {
  if (list_screen::IsChoice(nKey)) {
    g_AquesTalkDll.StopSpeech();
    SpeakItem(m_nItem);
    LoadItemDetails(500 * m_nPage + m_nItem + 1);
    return 0;
  }
  if (nKey == plat::VK_ESCAPE) return 1;
  // The arrows alone page and move here: the letter keys are not taken.
  const bool move = nKey == plat::VK_UP || nKey == plat::VK_DOWN;
  if (nKey == plat::VK_LEFT || nKey == plat::VK_RIGHT) {
    m_nPage = std::clamp(m_nPage + (nKey == plat::VK_LEFT ? -1 : 1), 0, 4);
    LoadPage(m_nPage);
    // A new page starts on its first item, and says which page it is: a blind player would
    // otherwise not know the page and never hear its first item.
    m_nItem = 0;
    SpeakPage();
  } else if (nKey == plat::VK_UP) {
    m_nItem -= 1;
  } else if (nKey == plat::VK_DOWN) {
    m_nItem += 1;
  }
  m_nItem = std::max(std::min(m_nItem, m_Items.Count() - 1), 0);
  if (move) {
    g_AquesTalkDll.StopSpeech();
    SpeakItem(m_nItem);
    LoadItemDetails(500 * m_nPage + m_nItem + 1);
  }
  m_Click.PlaySound(list_screen::kClickUpDown, 0, 0);
  for (int slot = list_screen::kClickOK; slot <= list_screen::kClickNG; ++slot)
    m_Click.SetSoundVolume(slot, g_nSoundVol[4]);
  return 0;
}

void CZuvRaceHelp::Tick() {
  if (!m_bDetailOn) return;
  const uint32_t now = plat::GetTickCount();
  if (!s_bDetailClock) {
    s_bDetailClock = true;
    s_dwLastDetail = now;
  }
  if (now - s_dwLastDetail < 5000) return;
  // The item's own name is heard whole before its first detail cuts in.
  if (m_nDetail == 0 && (g_AquesTalkDll.m_Sound.GetStatus(SpeechSlot) & plat::SOUND_STATUS_PLAYING)) return;
  if (m_nDetail < m_Details.Count()) {
    g_AquesTalkDll.Speak(m_Details.KANA[static_cast<size_t>(m_nDetail)]);
    ShowText(m_Details.TEXT[static_cast<size_t>(m_nDetail)]);
    m_nDetail += 1;
    s_dwLastDetail = now;
  } else {
    m_bDetailOn = 0;
  }
}

void CZuvRaceHelp::Draw() {
  if (!m_bVisible) return;
  Paint();
  m_Panel.DrawInOwnRect();
}

void CZuvRaceHelp::CreateTextFont() { m_pFont = CreatePointFont(400, "ＭＳ ゴシック"); }

void CZuvRaceHelp::Paint() {
  if (!g_pBackBuffer) return;
  Canvas* dc = g_pBackBuffer->GetDC();
  if (!dc) return;
  int w = 0, h = 0;
  list_screen::WindowSize(w, h);
  const int bottom = h;  // the frame is the window: its top edge is at 0
  const bool dark = m_nDisplayMode == 1;
  // One face for the screen's life: the same face every frame, without building it anew.
  if (!m_pFont) CreateTextFont();
  dc->SelectFont(m_pFont.get());
  dc->SelectPen(1, 0);
  dc->SelectBrush(dark ? 0x000000 : kBack);
  dc->Rectangle(0, 0, w, h);
  dc->SelectPen(2, dark ? 0xFFFFFF : kBorder);
  dc->SelectBrush(dark ? 0x000000 : kBoxFill);
  dc->Rectangle(3 * (w / 8), 5, w - 5, h / 2 - 5);
  dc->SelectBrush(dark ? 0x000000 : kPageFill);
  dc->Rectangle(10, bottom / 11, 3 * (w / 8), h / 4);
  dc->SetBkMode(true);
  dc->SetTextColor(dark ? 0xFFFFFF : kPageText);
  dc->SetBkColor(dark ? 0x000000 : kPageFill);
  Rect page{10, bottom / 11, 3 * (w / 8), h / 4};
  const int p = std::clamp(m_nPage, 0, 4);
  dc->DrawText(kPageName[p], &page, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  const int count = m_Items.Count();
  m_nTopRow = std::max(std::min(m_nItem, count - 5), 0);
  for (int r = 0; r < 5 && m_nTopRow + r < count; ++r) {
    const int i = m_nTopRow + r;
    const bool current = i == m_nItem;
    // The current item reversed, in both schemes: every item reads at 4.5:1 or more on what is
    // behind it, and the current one still stands out from the rest.
    dc->SetTextColor(dark ? (current ? 0x000000 : 0xFFFFFF) : (current ? 0xFFFFFF : kItemText));
    dc->SetBkColor(dark ? (current ? 0xFFFFFF : 0x000000) : (current ? kCurrent : kBoxFill));
    Rect rc{3 * (w / 8) + 10, 5 + 60 * r, w, 5 + 60 * r + 200};
    dc->DrawText(m_Items.TITLE[static_cast<size_t>(i)], &rc, DT_TOP | DT_SINGLELINE);
  }
  g_pBackBuffer->ReleaseDC(dc);
}
