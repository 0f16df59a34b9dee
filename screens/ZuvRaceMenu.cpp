/*
 * Shows the main menu, speaks the line under the cursor and drives three cars past below the text.
 * Init fills the item and reading lists side by side from main_menu::kEntries, so m_nCursor
 * indexes both and, after a choice, equals the main_menu::Item chosen. Tick moves the cars along x
 * only; Draw asks CarLane for their height on each frame, so the lane follows the window size and
 * the number of lines.
 */
#include "screens/ZuvRaceMenu.h"

#include "core/GameGlobals.h"
#include "platform/clock.h"
#include "screens/ListScreen.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"
#include "sound/WavPlayThread.h"

namespace {

// The car rhythm is shared by every menu of the run: coming back does not restart it.
bool s_bStepTaken = false;
uint32_t s_dwLastStep = 0;

}  // namespace

const char* const CZuvRaceMenu::kGuide =
    "ターベルつーきどう、エンターキーでゲームかいし、じょうげキーでほかモードへうつります";

CZuvRaceMenu::CZuvRaceMenu() = default;

CZuvRaceMenu::~CZuvRaceMenu() { g_AquesTalkDll.StopSpeech(); }

void CZuvRaceMenu::Init() {
  int w = 0, h = 0;
  list_screen::WindowSize(w, h);
  const std::string image = g_strAppFolder + "\\image";
  m_Title.LoadBoard(image, "menu_title.bmp", list_screen::kPictureKey);
  for (int k = 0; k < 3; ++k) {
    m_Car[k].LoadBoard(image, "menu_car" + std::to_string(k + 1) + ".bmp", list_screen::kPictureKey);
    // The cars start 200 apart, the first one a window width to the left. The y set next lasts
    // only until DrawCars replaces it with the lane.
    m_Car[k].m_vPos.x = static_cast<float>(-w + 200 * k);
    m_Car[k].m_vPos.y = static_cast<float>(30 - h);
  }
  m_arItem.clear();
  m_arReading.clear();
  for (const main_menu::Entry& it : main_menu::kEntries) {
    m_arItem.emplace_back(it.item);
    m_arReading.emplace_back(it.reading);
  }
  list_screen::SetupLines(m_arLine, 50, m_arItem, 100);
  m_Music.m_Sound.m_nDevice = 1;
  m_Music.InitSound(m_hWnd, "");
  g_WavPlayThread.m_nVolume = g_nSoundVol[0];
  g_WavPlayThread.m_bDirectSound = 1;
  g_WavPlayThread.PostPlay(g_strAppFolder + "\\bgm\\menu_bak.zwv", true);
  list_screen::PrepareClicks(m_Click, m_hWnd, g_strAppFolder + "\\sound\\");
  g_AquesTalkDll.Speak(kGuide);
  g_AquesTalkDll.SetSpeechVolume(g_nSoundVol[3]);
}

int CZuvRaceMenu::OnKey(int nKey) {
  if (list_screen::IsChoice(nKey)) {
    // The choice switches scenes at once, which deletes m_Click: the click plays elsewhere.
    list_screen::PlayChoiceClick(g_strAppFolder + "\\sound\\ClickOK.zwv", m_hWnd);
    return 1;
  }
  if (list_screen::IsUp(nKey)) m_nCursor -= 1;
  else if (list_screen::IsDown(nKey)) m_nCursor += 1;
  return list_screen::SpokenLineStep(m_nCursor, m_arReading, m_Click, true);
}

void CZuvRaceMenu::Tick() {
  const uint32_t now = plat::GetTickCount();
  if (!s_bStepTaken) {
    s_bStepTaken = true;
    s_dwLastStep = now;
  }
  // The unsigned difference stays right when the tick count wraps: 50 after 4294967246 gives 100.
  // On the first call of the run it is 0, so nothing moves until more than 200 ms later.
  if (now - s_dwLastStep <= 200) return;
  // Whole seconds are compared: with m_nStartSec at 10 this first holds in second 13. Clearing the
  // flag keeps it from running again.
  if (m_bBgmWait && now / 1000 - m_nStartSec > 2) {
    m_bBgmWait = 0;
    m_Music.PlaySound(0, 1, 0);
    m_Music.SetSoundVolume(0, g_nSoundVol[0]);
  }
  int w = 0, h = 0;
  list_screen::WindowSize(w, h);
  for (CMaterial& car : m_Car) {
    car.m_vPos.x += 10.0f;
    // All cars turn back at the same x, which keeps their spacing. In a window 800 wide a car
    // restarts at -1100, reaches 150 after 125 steps and is sent back by the next one.
    if (car.m_vPos.x > 150.0f) car.m_vPos.x = static_cast<float>(-w - 300);
  }
  s_dwLastStep = now;
}

void CZuvRaceMenu::PauseBgm(int bPause) {
  if (bPause) m_Music.StopSound(0);
  else m_Music.PlaySound(0, 0, 0);
}

void CZuvRaceMenu::DrawTitle() { list_screen::DrawTitle(m_Title); }

namespace {
// The cars are drawn under the title's transform (scale 0.7, then 10 down): 100 rows of picture
// become 70 on the screen.
constexpr float kPassScale = 0.7f, kPassShift = 10.0f;
// kCarRows has to match the height of the source rectangle in DrawCars, or CarLane reserves the
// wrong room.
constexpr int kCarRows = 100, kCarGap = 6;
}  // namespace

bool CZuvRaceMenu::CarLane(float& posY) const {
  int w = 0, h = 0;
  list_screen::WindowSize(w, h);
  // Below the last menu line, never over any: a window too short for both shows no cars.
  const int count = static_cast<int>(m_arItem.size());
  // Lines stand 50 apart from y 100, so thirteen items put the top of the last one at 700.
  const int textBottom = count > 0 ? 100 + 50 * (count - 1) + list_screen::kLineHeight : 0;
  const float top = static_cast<float>(textBottom + kCarGap);
  if (top + kCarRows * kPassScale > static_cast<float>(h)) return false;
  // Undoes the title's transform, with y negated: top 780 gives -1100, and 1100 * 0.7 + 10 is 780
  // again.
  posY = -(top - kPassShift) / kPassScale;
  return true;
}

void CZuvRaceMenu::DrawCars() {
  if (!g_pD3DSprite) return;
  float lane = 0;
  if (!CarLane(lane)) return;
  for (CMaterial& car : m_Car) {
    car.m_vPos.y = lane;
    if (!car.m_pBoardTexture) continue;
    plat::gfx::Rect src{0, 0, 150, 100};
    plat::Vec3 centre{car.m_vPos.x, car.m_vPos.y, 0.0f};
    g_pD3DSprite->Draw(car.m_pBoardTexture.get(), &src, &centre, nullptr, 0xFFFFFFFF);
  }
}

void CZuvRaceMenu::Draw() {
  if (!m_bVisible) return;
  if (g_pD3DSprite) g_pD3DSprite->Begin(0);
  // The title goes first because CarLane's result is only right under the transform the title is
  // drawn with.
  DrawTitle();
  DrawCars();
  list_screen::DrawLines(m_arLine, static_cast<int>(m_arItem.size()), m_nCursor);
  if (g_pD3DSprite) g_pD3DSprite->End();
}
