#include "screens/ZuvRaceMenuNet.h"

#include <cstdio>

#include "platform/keys.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"
#include "sound/WavPlayThread.h"

const char* const CZuvRaceMenuNet::kQuestion =
    "ネットランキングにとうろくしますか？エンターでとうろく、じょうげキーでこうもくいどう";

CZuvRaceMenuNet::CZuvRaceMenuNet() = default;

CZuvRaceMenuNet::~CZuvRaceMenuNet() { g_AquesTalkDll.StopSpeech(); }

void CZuvRaceMenuNet::FormatResult(int value, int bDistance, std::string& item, std::string& reading) {
  char buf[160];
  item.clear();
  reading.clear();
  // 125999 ms becomes 125 s, shown as 2分5秒. The reading carries the numbers in NUMK tags with
  // their counters, so the speech engine picks the spoken form.
  if (bDistance == 0) {
    // Whole seconds only: the milliseconds are dropped.
    const int t = value / 1000, m = t / 60, s = t - 60 * m;
    std::snprintf(buf, sizeof buf, "タイム%d分%d秒", m, s);
    item = buf;
    std::snprintf(buf, sizeof buf, "タイム<NUMK VAL=%d COUNTER=ふん><NUMK VAL=%d COUNTER=びょう>", m, s);
    reading = buf;
  } else if (bDistance == 1) {
    // The last digit is the tenth of a kilometre: 123 is shown as 12.3. The reading says 12 and 3
    // as two numbers, with てん as the counter of the first.
    std::snprintf(buf, sizeof buf, "距離%d.%dキロメートル", value / 10, value % 10);
    item = buf;
    std::snprintf(buf, sizeof buf, "きょり<NUMK VAL=%d COUNTER=てん><NUMK VAL=%d COUNTER=きろめーとる>", value / 10,
                  value % 10);
    reading = buf;
  }
}

void CZuvRaceMenuNet::Init() {
  std::string item, reading;
  FormatResult(m_nResultValue, m_bDistance, item, reading);
  m_arItem = {item, "ネットランキングに登録する", "登録しない"};
  m_arReading = {reading, "ねっとらんきんぐにとうろくする", "とうろくしない"};
  list_screen::SetupLines(m_arLine, 50, m_arItem, 50);
  g_WavPlayThread.PostPlay(m_strFolder + "\\bgm\\menu_bak.zwv", true);
  list_screen::PrepareClicks(m_Click, m_hWnd, "sound\\");
  g_AquesTalkDll.Speak(reading + kQuestion);
}

int CZuvRaceMenuNet::OnKey(int nKey) {
  // Enter on the result line, where the cursor starts, also counts as registering: the cursor is
  // already 0, and no click is played.
  if (list_screen::IsChoice(nKey)) {
    // Three lines, two answers: the register line reports 0, the other one 1.
    if (m_nCursor != 0) {
      m_nCursor -= 1;
      list_screen::PlayChoiceClick("sound\\ClickOK.zwv", m_hWnd);
    }
    return 1;
  }
  // Esc leaves without registering, wherever the cursor is.
  if (nKey == plat::VK_ESCAPE) {
    m_nCursor = 1;
    return 1;
  }
  // The arrows alone move this cursor: I and K are not taken here.
  if (nKey == plat::VK_UP) m_nCursor -= 1;
  else if (nKey == plat::VK_DOWN) m_nCursor += 1;
  return list_screen::SpokenLineStep(m_nCursor, m_arReading, m_Click, true);
}

void CZuvRaceMenuNet::Draw() {
  if (!m_bVisible) return;
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  list_screen::DrawLines(m_arLine, static_cast<int>(m_arItem.size()), m_nCursor);
  if (g_pD3DSprite) g_pD3DSprite->End();
}
