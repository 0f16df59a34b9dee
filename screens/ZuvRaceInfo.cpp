/*
 * Builds a list of text lines and a parallel list of kana readings, where one index means the same
 * line in both. LoadCourseText fills them from a course file and the rival table, while Init in
 * mode 1 makes three lines from the race, course and course mode numbers. Init then cuts both
 * lists to the screen's capacity, sets up the drawn lines and speaks an introduction with the
 * first reading. OnKey moves the cursor and has the reading spoken; Draw paints from the cursor
 * down. The window handle and the race, course and mode numbers must be set before Init.
 */
#include "screens/ZuvRaceInfo.h"

#include <cstdio>

#include "platform/keys.h"
#include "race/CourseFile.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"

namespace {

struct Line { const char* item; const char* reading; };

// Each course's rival and the rival's special move, two lines per course.
const Line kRival[7][2] = {
    {{"ライバル：大阪の狼", "ライバル、おおさかのおおかみ"}, {"　必殺：爆裂ターボ", "ひっさつ、ばくれつたーぼ"}},
    {{"ライバル：京都のスナイパー", "ライバル、きょうとのすないぱー"},
     {"　必殺：くらいついたら離さない", "ひっさつ、くらいついたらはなさない"}},
    {{"ライバル：名古屋の魔術師", "ライバル、なごやのまじゅつし"}, {"　必殺：軽業ジャンプ", "ひっさつ、かるわざじゃんぷ"}},
    {{"ライバル：静岡の貴公子", "ライバル、しずおかのきこうし"},
     {"　必殺：華麗なテクニック", "ひっさつ、かれいなてくにっく"}},
    {{"ライバル：神奈川の悪魔", "ライバル、かながわのあくま"}, {"　必殺：屈強のボディ", "ひっさつ、くっきょうのぼでぃ"}},
    {{"ライバル：東京のスピードスター", "ライバル、とうきょうのすぴーどすたー"},
     {"　必殺：寄せ付けないスピード", "ひっさつ、よせつけないすぴーど"}},
    {{"ライバル：キャノンボールの皇帝", "ライバル、きゃのんぼーるのこうてい"},
     {"　必殺：ロケットスタート", "ひっさつ、ロケットスタート"}},
};

// Indexed directly by m_nCourseMode, so the row order is part of its meaning.
const Line kCourseMode[6] = {
    {"ノーマル", "ノーマル"}, {"特殊コース", "とくしゅコース"}, {"アイテム使用", "アイテムしよう"},
    {"すべて", "すべて"},     {"スピード", "スピード"},         {"耐久", "たいきゅう"},
};

// Blocks of a course file with another nMode1 are passed over by LoadCourseText.
constexpr int kTextPoint = 10;

}  // namespace

CZuvRaceInfo::CZuvRaceInfo() = default;

CZuvRaceInfo::~CZuvRaceInfo() { g_AquesTalkDll.StopSpeech(); }

// Appends without clearing, which lets Init call it seven times in a row to build one long list.
void CZuvRaceInfo::LoadCourseText(int k) {
  char path[48];
  // Both numbers in the path count from one: m_nRace 0 with k 2 reads map1\map3.xml.
  std::snprintf(path, sizeof path, "map%d\\map%d.xml", m_nRace + 1, k + 1);
  CourseFileContent course;
  // A file that cannot be read gives no points; the rival follows all the same.
  if (ReadCourseFile(path, course)) {
    for (const CourseFileBlock& point : course.arBlock) {
      if (point.nMode1 != kTextPoint) continue;
      m_arItem.push_back(point.strText1);
      m_arReading.push_back(point.strText2);
    }
  }
  // kRival has seven rows, so a k outside 0 to 6 adds no rival lines instead of reading past the
  // table.
  if (k >= 0 && k <= 6) {
    for (const Line& l : kRival[k]) {
      m_arItem.emplace_back(l.item);
      m_arReading.emplace_back(l.reading);
    }
  }
}

void CZuvRaceInfo::Init(int nMode) {
  m_Title.LoadBoard("image", "corse_info.bmp", list_screen::kPictureKey);
  m_Sound.m_Sound.m_nDevice = 0;
  m_Sound.InitSound(m_hWnd, "");
  m_arItem.clear();
  m_arReading.clear();
  if (nMode == 0) {
    // The eighth course joins the seven before it: every one of them is described.
    if (m_nCourse == 7) {
      for (int k = 0; k < 7; ++k) LoadCourseText(k);
    } else {
      LoadCourseText(m_nCourse);
    }
  } else if (nMode == 1) {
    char buf[64];
    if (m_nRace == 3) {
      m_arItem.emplace_back("キャノンボール");
      m_arReading.emplace_back("キャノンボール");
    } else {
      std::snprintf(buf, sizeof buf, "コース%d", m_nRace + 1);
      m_arItem.emplace_back(buf);
      std::snprintf(buf, sizeof buf, "コース<NUMK VAL=%d>", m_nRace + 1);
      m_arReading.emplace_back(buf);
    }
    std::snprintf(buf, sizeof buf, "%dコース", m_nCourse + 1);
    m_arItem.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "<NUMK VAL=%d>コース", m_nCourse + 1);
    m_arReading.emplace_back(buf);
    if (m_nCourseMode >= 0 && m_nCourseMode < 6) {
      m_arItem.emplace_back(kCourseMode[m_nCourseMode].item);
      m_arReading.emplace_back(kCourseMode[m_nCourseMode].reading);
    } else {
      // Not a course mode of the game: an empty line keeps the three lines in place.
      m_arItem.emplace_back();
      m_arReading.emplace_back();
    }
  }
  // Lines past the screen's last are neither drawn nor read.
  if (m_arItem.size() > static_cast<size_t>(kMaxLines)) {
    // Both lists are cut to the same length so that item and reading still pair up, and before
    // SetupLines, because m_arLine has just kMaxLines entries.
    m_arItem.resize(kMaxLines);
    m_arReading.resize(kMaxLines);
  }
  list_screen::SetupLines(m_arLine, kMaxLines, m_arItem, 50);
  list_screen::PrepareClicks(m_Click, m_hWnd, "sound\\");
  // The list can be empty, for example with an nMode other than 0 or 1, and then there is no first
  // element to take.
  const std::string first = m_arReading.empty() ? std::string() : m_arReading[0];
  if (nMode == 0) g_AquesTalkDll.Speak("こーすせつめい、じょうげきーでしょうさいせつめい、" + first);
  else if (nMode == 1) g_AquesTalkDll.Speak("せんたくこーす、" + first);
}

int CZuvRaceInfo::OnKey(int nKey) {
  // Leaving by Esc and by a choice key gives the same result, as there is nothing to choose here.
  if (nKey == plat::VK_ESCAPE || list_screen::IsChoice(nKey)) return 1;
  if (list_screen::IsUp(nKey)) m_nCursor -= 1;
  else if (list_screen::IsDown(nKey)) m_nCursor += 1;
  return list_screen::SpokenLineStep(m_nCursor, m_arReading, m_Click, false);
}

void CZuvRaceInfo::Draw() {
  if (!m_bVisible) return;
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  list_screen::DrawTitle(m_Title);
  // The cursor line is always at the top.
  const int count = static_cast<int>(m_arItem.size());
  list_screen::DrawLineWindow(m_arLine, count, m_nCursor, kMaxLines, m_nCursor, 100);
  if (g_pD3DSprite) g_pD3DSprite->End();
}
