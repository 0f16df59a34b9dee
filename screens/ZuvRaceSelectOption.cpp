/*
 * Runs one list screen in six modes, each with its own table of lines, title picture and spoken
 * guide. The caller sets m_nCursor, m_nSubMode, m_nLimit, m_bNetMatch and m_nValues as the mode
 * needs before calling Init, which does not reset them. OnKey works on m_arValueIndex, a copy of
 * m_nValues, and writes it back on Enter or Space. It returns 1 when the screen is to close, and
 * m_bDone then tells a choice (1) from Esc (0).
 */
#include "screens/ZuvRaceSelectOption.h"

#include "platform/keys.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"

namespace {

// The place of a row in its table is the cursor value the caller reads back, so reordering rows
// changes what a choice means.
struct Line { const char* item; const char* reading; };

const Line kEquip[] = {
    {"タイヤ　スタッドレス", "タイヤ、スタッドレス"},
    {"ハンドル パワステ", "ハンドル、パワステ"},
    {"ボディ　パワーボディ", "ボディ、パワーボディ"},
    {"燃料　ターボ３回", "ねんりょう、たーぼさんかい"},
};
// The last row has to stay 耐久: FillItems drops whichever row is last for a net match.
const Line kCourseMode[] = {
    {"ノーマル", "ノーマル"},       {"特殊コース", "とくしゅこーす"}, {"アイテム使用", "あいてむしよう"},
    {"すべて", "すべて"},           {"スピード", "すぴーど"},         {"耐久", "たいきゅう"},
};
const Line kCourse[] = {
    {"１コース", "いちコース"}, {"２コース", "にコース"},   {"３コース", "さんコース"},
    {"４コース", "よんコース"}, {"５コース", "ごコース"},   {"６コース", "ろくコース"},
    {"７コース", "ななコース"}, {"８コース", "はちコース"},
};
// Read as the main menu reads the same races.
const Line kRace[] = {
    {"レース1", "レースいち"}, {"レース2", "レースに"}, {"レース3", "レースさん"},
    {"キャノンボール", "キャノンボール"},
};
const Line kNetRecord[] = {
    {"ネットに対戦の足跡をしるす", "ねっとにたいせんのあしあとをのこす"},
    {"ネットに結果を保存しない", "ねっとにきろくをほぞんしない"},
};
// The first index is m_nSubMode, in the same order as kWhat in Guide; the second is the cursor
// line, which is also the setting's value.
const Line kSettings[3][2] = {
    {{"通常画面", "つうじょうがめん"}, {"白黒画面", "しろくろがめん"}},
    {{"道路中央から離れた時に音をならす", "どうろちゅうおうからはなれたときにおとをならす"},
     {"近づいてきた時に音をならす", "ちかづいてきたときにおとをならす"}},
    {{"マウスを使用する", "まうすをしようする"}, {"マウスを使用しない", "まうすをしようしない"}},
};

// Null for an unknown mode makes Init skip loading a title.
const char* TitleOf(int mode) {
  switch (mode) {
    case CZuvRaceSelectOption::MODE_EQUIP: return "option_title.bmp";
    case CZuvRaceSelectOption::MODE_NETRECORD: return "mode_net_record.zpg";
    case CZuvRaceSelectOption::MODE_COURSEMODE:
    case CZuvRaceSelectOption::MODE_COURSE:
    case CZuvRaceSelectOption::MODE_RACE:
    case CZuvRaceSelectOption::MODE_SETTINGS: return "mode_title.bmp";
    default: return nullptr;
  }
}

// Taking the table by reference lets N follow its row count, and adding to both lists in one loop
// keeps each item and its reading at the same index.
template <size_t N>
void Append(const Line (&lines)[N], std::vector<std::string>& items, std::vector<std::string>& readings) {
  for (const Line& l : lines) {
    items.emplace_back(l.item);
    readings.emplace_back(l.reading);
  }
}

}  // namespace

CZuvRaceSelectOption::CZuvRaceSelectOption() = default;

CZuvRaceSelectOption::~CZuvRaceSelectOption() { g_AquesTalkDll.StopSpeech(); }

std::string CZuvRaceSelectOption::Guide(int nMode) const {
  switch (nMode) {
    case MODE_EQUIP:
      return "オプションをせんたくします、じょうげキーでこうもくいどう.えんたーキーでそうびをせんたくします、タイヤ、スタッドレス";
    case MODE_COURSEMODE:
      return "コースモードをせんたくします、じょうげキーでこうもくいどう.エンターでけってい、ノーマル";
    case MODE_COURSE:
      return "コースをせんたくします、じょうげキーでこうもくいどう.エンターでけってい、いちこーす";
    case MODE_RACE:
      // Ends with the first line, as every guide does: here a race, not a course.
      return "レースをせんたくします、じょうげキーでこうもくいどう.エンターでけってい、レースいち";
    case MODE_NETRECORD:
      return "ねっとたいせんのあしあと、ねっとにたいせんのあしあとをのこす";
    case MODE_SETTINGS: {
      // Says what the step sets, then the value set now, on which the cursor opens.
      static const char* const kWhat[3] = {"がめんせってい", "ガイドおんのならしかた", "マウスのしよう"};
      const int step = m_nSubMode >= 0 && m_nSubMode < 3 ? m_nSubMode : 0;
      // A setting has two values, so any cursor other than 1 is read as the first. With m_nSubMode
      // 0 and cursor 1 the guide ends in しろくろがめん.
      const int value = m_nCursor == 1 ? 1 : 0;
      return std::string(kWhat[step]) + "をせんたくします、じょうげキーでこうもくいどう.エンターでけってい、いまのせっていは、" +
             kSettings[step][value].reading;
    }
    default:
      return std::string();
  }
}

void CZuvRaceSelectOption::FillItems(int nMode) {
  m_arItem.clear();
  m_arReading.clear();
  switch (nMode) {
    case MODE_EQUIP: Append(kEquip, m_arItem, m_arReading); break;
    case MODE_COURSEMODE:
      Append(kCourseMode, m_arItem, m_arReading);
      if (m_bNetMatch) {  // the endurance run is the last mode
        m_arItem.pop_back();
        m_arReading.pop_back();
      }
      break;
    case MODE_COURSE:
      for (int n = 1; n <= 8; ++n) {
        // Course 1 is offered whatever the limit. Above it, m_nLimit counts the further courses
        // that are open: 3 gives courses 1 to 4, and 7 or more, such as the default 10, gives all
        // eight.
        if (n == 1 || m_nLimit > n - 2) {
          m_arItem.emplace_back(kCourse[n - 1].item);
          m_arReading.emplace_back(kCourse[n - 1].reading);
        }
      }
      break;
    case MODE_RACE: Append(kRace, m_arItem, m_arReading); break;
    case MODE_NETRECORD: Append(kNetRecord, m_arItem, m_arReading); break;
    case MODE_SETTINGS:
      if (m_nSubMode >= 0 && m_nSubMode < 3) Append(kSettings[m_nSubMode], m_arItem, m_arReading);
      break;
    default: break;
  }
}

void CZuvRaceSelectOption::Init(int nMode) {
  m_bDone = 0;
  // Editing a copy means that Esc drops the value changes made since the last Enter or Space.
  m_arValueIndex.assign(std::begin(m_nValues), std::end(m_nValues));
  if (const char* title = TitleOf(nMode)) m_Title.LoadBoard("image", title, list_screen::kPictureKey);
  FillItems(nMode);
  list_screen::SetupLines(m_arLine, 10, m_arItem, 100);
  list_screen::PrepareClicks(m_Click, m_hWnd, "sound\\");
  // Guide reads m_nCursor for the settings, so the cursor must already stand on the current value
  // here.
  const std::string guide = Guide(nMode);
  if (!guide.empty()) g_AquesTalkDll.Speak(guide);
}

bool CZuvRaceSelectOption::HasValueNames(int line) const {
  return line >= 0 && line < 10 && !m_arValueName[line].empty();
}

// The line must be a valid index into both m_arValueName and m_arItem; callers check HasValueNames
// and the item count first. An index beyond the names leaves just the item and the dash.
std::string CZuvRaceSelectOption::ValueText(int line) const {
  const auto& names = m_arValueName[line];
  const unsigned v = line < static_cast<int>(m_arValueIndex.size()) ? m_arValueIndex[line] : 0;
  return m_arItem[line] + "-" + (v < names.size() ? names[v] : std::string());
}

int CZuvRaceSelectOption::OnKey(int nKey) {
  // Left and Right index m_arValueIndex directly, so they need this check made on the cursor as it
  // was before the key.
  const bool onLine = m_nCursor >= 0 && m_nCursor < 10 && m_nCursor < static_cast<int>(m_arValueIndex.size());
  if (list_screen::IsChoice(nKey)) {
    m_ItemSound.PlaySound(m_nCursor, 0, 0);
    for (int i = 0; i < 10 && i < static_cast<int>(m_arValueIndex.size()); ++i)
      m_nValues[i] = static_cast<int>(m_arValueIndex[i]);
    if (m_bSingleChoice == 1 || m_nCursor == 0) {
      m_bDone = 1;
      m_bVisible = 0;
      return 1;
    }
  } else if (nKey == plat::VK_ESCAPE) {
    m_bDone = 0;
    return 1;
  } else if (list_screen::IsUp(nKey)) {
    m_nCursor -= 1;
  } else if (list_screen::IsDown(nKey)) {
    m_nCursor += 1;
  } else if (list_screen::IsLeft(nKey)) {
    // The index is unsigned: without the test for 0, Left would wrap it to a huge number. Right
    // stops at 1, so a line has two values at most.
    if (onLine && m_arValueIndex[m_nCursor] > 0) m_arValueIndex[m_nCursor] -= 1;
  } else if (list_screen::IsRight(nKey)) {
    if (onLine) {
      m_arValueIndex[m_nCursor] += 1;
      if (m_arValueIndex[m_nCursor] > 1) m_arValueIndex[m_nCursor] = 1;
    }
  }
  // The step bounds the cursor first; the value text is taken on the bounded line.
  int cursor = m_nCursor;
  // Works out the same bounded line in advance, because m_nCursor may be -1 or one past the end
  // until SpokenLineStep corrects it.
  const int count = static_cast<int>(m_arReading.size());
  if (cursor < 0) cursor = 0;
  if (cursor > count - 1) cursor = count > 0 ? count - 1 : 0;
  if (count > 0 && HasValueNames(cursor)) {
    const std::string text = ValueText(cursor);
    return list_screen::SpokenLineStep(m_nCursor, m_arReading, m_Click, false, &text);
  }
  return list_screen::SpokenLineStep(m_nCursor, m_arReading, m_Click, false);
}

void CZuvRaceSelectOption::DrawTitle() { list_screen::DrawTitle(m_Title); }

void CZuvRaceSelectOption::Draw() {
  if (!m_bVisible) return;
  // m_arLine has ten entries, so further items would not be drawn. The texts are set again on each
  // frame, which shows a value changed by Left or Right at once.
  const int count = static_cast<int>(m_arItem.size()) < 10 ? static_cast<int>(m_arItem.size()) : 10;
  for (int k = 0; k < count; ++k)
    m_arLine[k].SetMessage(HasValueNames(k) ? ValueText(k) : m_arItem[k], 2);
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  DrawTitle();
  list_screen::DrawLines(m_arLine, count, m_nCursor);
  if (g_pD3DSprite) g_pD3DSprite->End();
}
