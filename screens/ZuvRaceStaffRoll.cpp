/*
 * Rolls the credits up the window and speaks each line as it passes the height kSpeakY. Tick does
 * both: it moves the lines, and puts readings that come due during other speech into m_arWaiting,
 * which it empties in order on later calls. The terminator row stops the movement, but not the
 * speech still waiting. OnKey ends the screen at any time through m_bDone and its return value.
 */
#include "screens/ZuvRaceStaffRoll.h"

#include "platform/clock.h"
#include "platform/keys.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"
#include "sound/WavPlayThread.h"

namespace {

struct Credit { const char* item; const char* reading; };
const char* const kBlank = "　";
// Two wide spaces against the one in kBlank: Tick compares the text, so making them equal would
// end the roll at the first blank line.
const char* const kTerminator = "　　";
// Said as the roll starts and again once it has ended, when the screen would be silent.
const char* const kLeaveKeys = "エンターかエスケープでメニューにもどります";

// kLineCount has to equal the number of rows. A larger value would leave null pointers at the end,
// from which Init would build strings.
const Credit kCredits[CZuvRaceStaffRoll::kLineCount] = {
    {"ターベル２　", "たーべるつー　"},
    {kBlank, kBlank},
    {"企画　　　　　　　大森　浩一", "きかく、おおもりこういち"},
    {"ゲームデザイン　　大森　浩一", "げーむでざいん、おおもりこういち"},
    {"プログラム　　　　川辺　卓也", "ぷろぐらむ、かわべたくや"},
    {"走行プログラム　　川辺　卓也", "そうこうぷろぐらむ、かわべたくや"},
    {"ライバル思考　　　吉岡　真司", "らいばるしこう、よしおかしんじ"},
    {"コース設計　　　　吉岡　真司", "こーすせっけい、よしおかしんじ"},
    {"コース設計　　　　松井　里美", "こーすせっけい、まついさとみ"},
    {"グラフィック　　　松井　里美", "ぐらふぃっく、まついさとみ"},
    {"サウンド　　　　　長谷　直樹", "さうんど、はせなおき"},
    {"音楽　　　　　　　長谷　直樹", "おんがく、はせなおき"},
    {"実況音声　　　　　森下　恵", "じっきょうおんせい、もりしためぐみ"},
    {"ヘルプ文書　　　　森下　恵", "へるぷぶんしょ、もりしためぐみ"},
    {"ネット対戦　　　　新井　健", "ねっとたいせん、あらいけん"},
    {"テストプレイ　　　石田　和夫", "てすとぷれい、いしだかずお"},
    {"テストプレイ　　　上野　美穂", "てすとぷれい、うえのみほ"},
    {"協力　　　　　　　視覚障害者の皆様", "きょうりょく、しかくしょうがいしゃのみなさま"},
    {"総指揮　　　　　　大森　浩一", "そうしき、おおもりこういち"},
    {"制作　ブレニック", "せいさく、ぶれにっく"},
    {"使用ソフト  ", "しようソフト  "},
    {"音声合成エンジン", "おんせいごうせいえんじん"},
    {"立体描画ライブラリ", "りったいびょうがらいぶらり"},
    {kBlank, kBlank},
    {kBlank, kBlank},
    {kBlank, kBlank},
    {kBlank, kBlank},
    {"終わり", "おわり"},
    {kBlank, kBlank},
    {kBlank, kBlank},
    {kTerminator, kTerminator},
};

}  // namespace

CZuvRaceStaffRoll::CZuvRaceStaffRoll() = default;

CZuvRaceStaffRoll::~CZuvRaceStaffRoll() { g_AquesTalkDll.StopSpeech(); }

void CZuvRaceStaffRoll::Init() {
  m_arItem.clear();
  m_arReading.clear();
  for (const Credit& c : kCredits) {
    m_arItem.emplace_back(c.item);
    m_arReading.emplace_back(c.reading);
  }
  // Has to come before the loop below, so that the heights set there are the ones that stand.
  list_screen::SetupLines(m_arLine, 50, m_arItem, 50);
  // The roll starts below the middle of the window.
  for (int k = 0; k < kLineCount; ++k) m_arLine[k].m_nY = 300 + 50 * k;
  g_WavPlayThread.PostPlay(m_strFolder + "\\bgm\\staffroll.zwv", true);
  m_Click.m_Sound.m_nDevice = 0;
  m_Click.InitSound(m_hWnd, "");
  m_Click.AddSound(list_screen::kClickOK, "sound\\ClickOK.zwv", 0);
  g_AquesTalkDll.Speak(kLeaveKeys);
}

void CZuvRaceStaffRoll::Tick() {
  // A line longer than the 2.5 s between two lines is heard whole: the next one waits for it.
  while (!m_arWaiting.empty() && !g_AquesTalkDll.IsSpeaking()) {
    g_AquesTalkDll.Speak(m_arWaiting.front());
    m_arWaiting.pop_front();
  }
  // Stands after the speech loop on purpose: once the roll has ended, the readings still waiting
  // and the closing key hint must be spoken.
  if (m_bRollEnd) return;
  if (m_bBgmWait && plat::GetTickCount() / 1000 - m_nStartSec > 2) m_bBgmWait = 0;
  for (int k = 0; k < kLineCount; ++k) {
    CDispMessage& line = m_arLine[k];
    line.m_nY -= 2;
    // Lines move 2 at a time and would step over a single height of the other parity. Testing two
    // neighbouring heights catches each line exactly once. With 50 between lines, one comes due
    // every 25 calls.
    if (line.m_nY == kSpeakY || line.m_nY == kSpeakY - 1) {
      // Speaks directly only when nothing is waiting, or this line would overtake earlier ones.
      if (m_arWaiting.empty() && !g_AquesTalkDll.IsSpeaking()) g_AquesTalkDll.Speak(m_arReading[k]);
      else m_arWaiting.push_back(m_arReading[k]);
      // The loop goes on after this, so all lines finish the same step. The hint is queued behind
      // the terminator's own reading.
      if (m_arItem[k] == kTerminator) {
        m_bRollEnd = 1;
        m_arWaiting.push_back(kLeaveKeys);
      }
    }
  }
}

int CZuvRaceStaffRoll::OnKey(int nKey) {
  // Other keys return 0 and leave the roll running.
  if (!list_screen::IsChoice(nKey) && nKey != plat::VK_ESCAPE) return 0;
  // The switch to the menu follows at once and deletes m_Click: the click plays elsewhere.
  list_screen::PlayChoiceClick("sound\\ClickOK.zwv", m_hWnd);
  m_bDone = 1;
  m_Click.SetSoundVolume(list_screen::kClickOK, g_nSoundVol[4]);
  return 1;
}

void CZuvRaceStaffRoll::Draw() {
  if (!m_bVisible) return;
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  for (int k = 0; k < kLineCount; ++k) {
    m_arLine[k].m_crColour = list_screen::kLineColour;
    list_screen::FitLine(m_arLine[k]);
    m_arLine[k].Draw();
  }
  if (g_pD3DSprite) g_pD3DSprite->End();
}
