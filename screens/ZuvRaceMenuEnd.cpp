#include "screens/ZuvRaceMenuEnd.h"

#include "core/GameGlobals.h"
#include "platform/keys.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"
#include "sound/WavPlayThread.h"

// The course name is heard twice: once as the title, once in the question.
const char* const CZuvRaceMenuEnd::kGuide =
    "つぎのコースつぎのコースをはしりますか？エンターでけいぞく　したキーでこうもくせんたく";
const char* const CZuvRaceMenuEndGameOver::kGuide = "ゲームオーバー　エンターで再挑戦　上下キーで選択してください";

namespace {

// The key step both menus share: a choice (Enter, Space) returns 1, with the choice click when
// `clicks`; Up and Down (and I and K when `letters`) move the cursor, and its line is said.
int EndMenuKey(int nKey, bool clicks, bool letters, int& cursor, const std::vector<std::string>& readings,
               CMaterial& click, HWND hWnd) {
  if (list_screen::IsChoice(nKey)) {
    if (clicks) list_screen::PlayChoiceClick("sound\\ClickOK.zwv", hWnd);
    return 1;
  }
  if (letters ? list_screen::IsUp(nKey) : nKey == plat::VK_UP) cursor -= 1;
  else if (letters ? list_screen::IsDown(nKey) : nKey == plat::VK_DOWN) cursor += 1;
  return list_screen::SpokenLineStep(cursor, readings, click, true);
}

}  // namespace

CZuvRaceMenuEnd::CZuvRaceMenuEnd() = default;

// The speech engine is shared by the screens, so a prompt still being read would otherwise run on
// after this menu is gone.
CZuvRaceMenuEnd::~CZuvRaceMenuEnd() { g_AquesTalkDll.StopSpeech(); }

void CZuvRaceMenuEnd::Init() {
  m_arItem = {"続ける", "終了する"};
  m_arReading = {"つづける", "しゅうりょうする"};
  list_screen::SetupLines(m_arLine, 50, m_arItem, 50);
  g_WavPlayThread.PostPlay(g_strAppFolder + "\\bgm\\menu_bak.zwv", true);
  list_screen::PrepareClicks(m_Click, m_hWnd, "sound\\");
  g_AquesTalkDll.Speak(kGuide);
}

int CZuvRaceMenuEnd::OnKey(int nKey) {
  // Esc goes back (終了する), never on to the next course.
  if (nKey == plat::VK_ESCAPE) {
    m_nCursor = 1;
    return 1;
  }
  // Only 終了する clicks when chosen; the arrows alone move this cursor: I and K are not taken.
  return EndMenuKey(nKey, m_nCursor != 0, false, m_nCursor, m_arReading, m_Click, m_hWnd);
}

void CZuvRaceMenuEnd::Draw() {
  if (!m_bVisible) return;
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  list_screen::DrawLines(m_arLine, static_cast<int>(m_arItem.size()), m_nCursor);
  if (g_pD3DSprite) g_pD3DSprite->End();
}

CZuvRaceMenuEndGameOver::CZuvRaceMenuEndGameOver() = default;

CZuvRaceMenuEndGameOver::~CZuvRaceMenuEndGameOver() { g_AquesTalkDll.StopSpeech(); }

void CZuvRaceMenuEndGameOver::Init() {
  m_Title.LoadBoard(m_strFolder + "\\image", "gameover_title.bmp", list_screen::kPictureKey);
  m_arItem = {"再挑戦", "終了"};
  m_arReading = {"さいちょうせん", "しゅうりょう"};
  list_screen::SetupLines(m_arLine, 50, m_arItem, 200);
  if (m_nPlace > 0) {
    // The place, on the line below the choices.
    list_screen::SetupLines(&m_PlaceLine, 1, {std::to_string(m_nPlace) + "位でした"}, 200);
    m_PlaceLine.m_nY = 100 + 50 * static_cast<int>(m_arItem.size());
  }
  g_WavPlayThread.PostPlay(m_strFolder + "\\bgm\\gamelose.zwv");
  list_screen::PrepareClicks(m_Click, m_hWnd, "sound\\");
  g_AquesTalkDll.Speak(Guide());
}

std::string CZuvRaceMenuEndGameOver::Guide() const {
  std::string guide = kGuide;
  if (m_nPlace < 1) return guide;
  const std::string over = "ゲームオーバー";
  return over + "　" + std::to_string(m_nPlace) + "位でした" + guide.substr(over.size());
}

int CZuvRaceMenuEndGameOver::OnKey(int nKey) {
  // Esc is no way out here: it only repeats the cursor line.
  return EndMenuKey(nKey, true, true, m_nCursor, m_arReading, m_Click, m_hWnd);
}

void CZuvRaceMenuEndGameOver::Draw() {
  if (!m_bVisible) return;
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  list_screen::DrawTitle(m_Title);
  list_screen::DrawLines(m_arLine, static_cast<int>(m_arItem.size()), m_nCursor);
  if (m_nPlace > 0) {
    list_screen::FitLine(m_PlaceLine);
    m_PlaceLine.Draw();
  }
  if (g_pD3DSprite) g_pD3DSprite->End();
}
