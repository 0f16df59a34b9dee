// What the spoken list screens share: the text lines, the three clicks, the spoken-line step
// that answers every key that is not a choice, the title picture and the choice click that
// plays out across a scene switch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"

namespace list_screen {

constexpr uint32_t kLineColour = 0xFFFFFFFF;
constexpr uint32_t kCursorColour = 0xFFFFFF00;
constexpr uint32_t kPictureKey = 0xFFFF0000;  // pure red is transparent
constexpr int kClickOK = 0, kClickUpDown = 1, kClickNG = 2;

// Key tests: arrows and the letters I, K, J, L by their virtual-key codes.
bool IsUp(int key);
bool IsDown(int key);
bool IsLeft(int key);
bool IsRight(int key);
bool IsChoice(int key);  // Enter or Space

// Size 40, a 2-second display time, at x and y = 100 + 50 * k; one line per item.
void SetupLines(CDispMessage* lines, int lineCount, const std::vector<std::string>& items, int x);

// Empty sound folder, device 0 opened on the window, the three clicks registered under
// prefix + "ClickOK.zwv" etc. The clicks are read and set to the click volume here, so the
// first click of a screen already plays at that volume.
void PrepareClicks(CMaterial& click, void* hWnd, const std::string& prefix);

// The step every non-choice key ends with: bounds the cursor (NG click at either end), stops
// the speech first when asked, speaks the cursor line, plays the up/down click at the click
// volume. `text` in place of the reading when not null. Returns 0, the key operation's result.
int SpokenLineStep(int& cursor, const std::vector<std::string>& readings, CMaterial& click,
                   bool stopSpeechFirst, const std::string* text = nullptr);

// Title picture in the top-left corner: scale 0.7 then (10, 10), left in force for the pass.
void DrawTitle(CMaterial& title);
// A line wider than the window gets a smaller font, so its end is not cut off at the edge.
constexpr int kRightMargin = 10, kMinLineSize = 12, kLineHeight = 48;
void FitLine(CDispMessage& line);
// Yellow among white lines is hardly told apart by a low-vision player (1.07:1 in contrast):
// the cursor line also carries a mark to its left, so colour is not all that shows it.
constexpr const char* kCursorMark = "▶";
void DrawCursorMark(CDispMessage& line);
void DrawLines(CDispMessage* lines, int count, int cursor);
// A scrolling window: at most `shown` lines from line `first` on, placed anew at x and
// y = 100 + 50 * (i - first), the cursor line yellow.
void DrawLineWindow(CDispMessage* lines, int count, int first, int shown, int cursor, int x);
// The window's size at the time of drawing or set-up.
void WindowSize(int& width, int& height);

// Plays the choice click on a player of its own, which a scene switch does not delete, so the
// click is heard to its end while the next screen starts.
void PlayChoiceClick(const std::string& file, void* hWnd);
// Drops that player (at shutdown).
void ReleaseChoiceClick();

}  // namespace list_screen
