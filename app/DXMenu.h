// The window menu's read-aloud page: the highlighted item in large white letters on black,
// drawn in place of the scene while the menu is open. It also shows a long text (a help
// page) a screenful at a time, with a cursor line that the keys move.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/ZuvDirectX.h"
#include "platform/graphics.h"

class CDXMenu : public CZuvDirectX {
 public:
  CDXMenu();
  ~CDXMenu() override = default;

  // Makes the line's font once the device is there; the page draws from then on.
  void Init();
  void SetText(const std::string& text) { m_strText = text; }
  // Inside the frame's scene (layer 3); nothing while hidden or without a text.
  void Draw();

  // A text of lines (CR LF or LF apart) to read: shown from its first line, the cursor on
  // the first line that says something. Drawn instead of the item while it is open.
  void OpenPage(const std::string& text);
  void ClosePage();
  bool PageOpen() const { return m_bPageOpen != 0; }
  // Moves the cursor to the next line that says something, `step` 1 down or -1 up, and
  // turns to the screenful that shows it. False at either end (the cursor stays).
  bool MoveCursor(int step);
  const std::string& CursorLine() const;
  int CursorIndex() const { return m_nCursor; }
  // The first line on the screen and the one after the last.
  int TopLine() const { return m_nTop; }
  int EndLine() const { return ScreenEnd(m_nTop); }
  const std::vector<std::string>& PageLines() const { return m_arLine; }

  // The page as spoken: its lines in order with a pause at every line break, and after
  // the first the keys that step through it.
  static std::string PageSpeech(const std::vector<std::string>& lines);
  static std::vector<std::string> SplitLines(const std::string& text);

  int m_bVisible = 0;
  std::string m_strText;
  CDispMessage m_Message;

 private:
  // The line after the last one that fits on a screen starting at `top` (at least one).
  int ScreenEnd(int top) const;
  int LineHeight(int line) const;
  void PageArea(int& left, int& top, int& right, int& bottom) const;

  int m_bPageOpen = 0;
  std::vector<std::string> m_arLine;
  int m_nTop = 0;
  int m_nCursor = 0;
  std::unique_ptr<plat::gfx::Font> m_pPageFont;
};
