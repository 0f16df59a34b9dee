/*
 * Sets up, voices and draws the text lines of a keyboard-driven list. A screen fills its lines and
 * loads its clicks once, then moves its own cursor on a key and passes it to the spoken-line step,
 * which bounds it and answers by sound. Drawing takes the same cursor, shrinks lines that are too
 * wide and marks the current one. Click loudness comes from the shared volume table, and the
 * choice click's player lives at namespace scope, outside any screen.
 */
#include "screens/ListScreen.h"

#include <algorithm>
#include <memory>

#include "platform/keys.h"
#include "platform/math3d.h"
#include "platform/window.h"
#include "sound/AquesTalk.h"
#include "sound/SoundVolume.h"

namespace list_screen {

bool IsUp(int key) { return key == plat::VK_UP || key == 'I'; }
bool IsDown(int key) { return key == plat::VK_DOWN || key == 'K'; }
bool IsLeft(int key) { return key == plat::VK_LEFT || key == 'J'; }
bool IsRight(int key) { return key == plat::VK_RIGHT || key == 'L'; }
bool IsChoice(int key) { return key == plat::VK_RETURN || key == plat::VK_SPACE; }

// Stops at the shorter of the two counts, so lines beyond the items stay as they were.
void SetupLines(CDispMessage* lines, int lineCount, const std::vector<std::string>& items, int x) {
  for (int k = 0; k < lineCount && k < static_cast<int>(items.size()); ++k) {
    CDispMessage& line = lines[k];
    line.m_nSize = 40;
    line.m_fScale = 1.0f;
    line.CreateFont();
    line.SetMessage(items[k], 2);
    line.m_nX = x;
    line.m_nY = 100 + 50 * k;
    line.m_crColour = kLineColour;
  }
}

namespace {
void SetClickVolume(CMaterial& click) {
  for (int slot = kClickOK; slot <= kClickNG; ++slot) click.SetSoundVolume(slot, g_nSoundVol[4]);
}
}  // namespace

void PrepareClicks(CMaterial& click, void* hWnd, const std::string& prefix) {
  click.m_Sound.m_nDevice = 0;
  click.InitSound(hWnd, "");
  click.AddSound(kClickOK, prefix + "ClickOK.zwv", 0);
  click.AddSound(kClickUpDown, prefix + "ClickUpDown.zwv", 0);
  click.AddSound(kClickNG, prefix + "ClickNG.zwv", 0);
  // A slot's volume only holds once its buffer exists: read them now, not at the first play.
  for (int slot = kClickOK; slot <= kClickNG; ++slot) click.m_Sound.LoadSound("", slot, 1);
  SetClickVolume(click);
}

// The caller moves the cursor first and may leave it one step outside the list. With five
// readings, a cursor of 5 comes back as 4 with the NG click, and the last line is spoken again.
int SpokenLineStep(int& cursor, const std::vector<std::string>& readings, CMaterial& click,
                   bool stopSpeechFirst, const std::string* text) {
  const int count = static_cast<int>(readings.size());
  if (cursor < 0) {
    cursor = 0;
    click.PlaySound(kClickNG, 0, 0);
  }
  if (cursor > count - 1) {
    // An empty list gives count - 1 = -1, so the cursor is held at 0 and nothing is spoken.
    cursor = count > 0 ? count - 1 : 0;
    if (count > 0) click.PlaySound(kClickNG, 0, 0);
  }
  if (stopSpeechFirst) g_AquesTalkDll.StopSpeech();
  if (count > 0) g_AquesTalkDll.Speak(text ? *text : readings[cursor]);
  SetClickVolume(click);
  click.PlaySound(kClickUpDown, 0, 0);
  return 0;
}

void WindowSize(int& width, int& height) {
  // A window without a usable size falls back to the desktop, so layout sums do not start from
  // zero.
  plat::Size s = plat::WindowSize();
  if (s.cx <= 0 || s.cy <= 0) s = plat::DesktopSize();
  width = s.cx;
  height = s.cy;
}

void DrawTitle(CMaterial& title) {
  if (!g_pD3DSprite) return;
  int w = 0, h = 0;
  WindowSize(w, h);
  g_pD3DSprite->SetTransform(plat::Scaling(0.7f, 0.7f, 1.0f) * plat::Translation(10.0f, 10.0f, 0.0f));
  if (!title.m_pBoardTexture) return;
  plat::gfx::Rect src{0, 0, w, h / 6};
  // The negative centre pushes the picture right and down: at 1280 by 720 it is (-128, -36), which
  // after the 0.7 scale and the offset of 10 lands near (100, 35).
  plat::Vec3 centre{static_cast<float>(w / -10), static_cast<float>(h / -20), 0.0f};
  g_pD3DSprite->Draw(title.m_pBoardTexture.get(), &src, &centre, nullptr, 0xFFFFFFFF);
}

// The smaller size is stored in the line, so later frames start from it; it does not grow back
// here if the window widens.
void FitLine(CDispMessage& line) {
  if (!line.m_pFont || line.m_strText.empty()) return;
  int w = 0, h = 0;
  WindowSize(w, h);
  const int limit = w - kRightMargin;
  // A few steps at most: the glyphs do not scale exactly with the size.
  for (int step = 0; step < 4 && line.m_nSize > kMinLineSize; ++step) {
    plat::gfx::Rect rc{line.m_nX, line.m_nY, 0, 0};
    line.m_pFont->DrawText(line.m_strText, &rc, plat::gfx::DT_CALCRECT, 0);
    const int right = static_cast<int>(rc.right * line.m_fScale);
    if (right <= limit) return;
    const int width = std::max(1, right - line.m_nX);
    // Scales the size by room over width: at x 100 with a limit of 1270, a size 40 line ending at
    // 1500 gets 40 * 1170 / 1400 = 33.
    const int size = line.m_nSize * std::max(1, limit - line.m_nX) / width;
    // Taking off at least one each time keeps the loop moving when the division rounds back to the
    // same size.
    line.m_nSize = std::max(kMinLineSize, std::min(size, line.m_nSize - 1));
    line.CreateFont();
  }
}

void DrawCursorMark(CDispMessage& line) {
  if (!line.m_pFont || line.m_strText.empty()) return;
  // Uses the line's current font and size, so call it after FitLine; a size 40 line at x 50 has
  // its mark at x 6.
  plat::gfx::Rect rc{line.m_nX - line.m_nSize - 4, line.m_nY, 0, 0};
  line.m_pFont->DrawText(kCursorMark, &rc, plat::gfx::DT_CALCRECT, 0);
  line.m_pFont->DrawText(kCursorMark, &rc, plat::gfx::DT_BOTTOM, kCursorColour);
}

void DrawLines(CDispMessage* lines, int count, int cursor) {
  for (int k = 0; k < count; ++k) {
    lines[k].m_crColour = k == cursor ? kCursorColour : kLineColour;
    FitLine(lines[k]);
    lines[k].Draw();
    if (k == cursor) DrawCursorMark(lines[k]);
  }
}

void DrawLineWindow(CDispMessage* lines, int count, int first, int shown, int cursor, int x) {
  if (first < 0) first = 0;
  // The lines close up when the window is too short for all of them at 50 apart (the sound
  // check's 14 lines at 768 pixels).
  int w = 0, h = 0;
  WindowSize(w, h);
  const int n = std::min(shown, count - first);
  int spacing = 50;
  // Fourteen lines at 768 pixels get (768 - 100 - 48) / 13 = 47. The n > 1 test avoids dividing by
  // zero, and the floor of 20 means a very low window can still cut off the last lines.
  if (n > 1 && h > 0) spacing = std::clamp((h - 100 - kLineHeight) / (n - 1), 20, 50);
  for (int i = first; i < count && i - first < shown; ++i) {
    lines[i].m_nX = x;
    lines[i].m_nY = 100 + spacing * (i - first);
    lines[i].m_crColour = i == cursor ? kCursorColour : kLineColour;
    FitLine(lines[i]);
    lines[i].Draw();
    if (i == cursor) DrawCursorMark(lines[i]);
  }
}

namespace {
std::unique_ptr<CSoundPlay> g_pChoiceClick;
std::string g_strChoiceFile;
}  // namespace

void PlayChoiceClick(const std::string& file, void* hWnd) {
  // The player is rebuilt only for a different file; repeated choices reuse the loaded sound.
  if (!g_pChoiceClick || file != g_strChoiceFile) {
    g_pChoiceClick = std::make_unique<CSoundPlay>();
    g_pChoiceClick->m_nDevice = 0;
    g_pChoiceClick->m_strFolder.clear();
    g_pChoiceClick->OpenDevice(hWnd);
    g_pChoiceClick->AddFile(kClickOK, file, 0);
    g_pChoiceClick->LoadSound("", kClickOK, 1);
    g_strChoiceFile = file;
  }
  // Set on every play, so a reused player follows a volume changed since it was loaded.
  g_pChoiceClick->SetVolume(kClickOK, g_nSoundVol[4]);
  g_pChoiceClick->Play(kClickOK, 0, 0);
}

void ReleaseChoiceClick() {
  // A later choice click finds no player and builds a new one.
  g_pChoiceClick.reset();
  g_strChoiceFile.clear();
}

}  // namespace list_screen
