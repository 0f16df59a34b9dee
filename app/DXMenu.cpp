/*
 * Splits a text into lines, keeps a screenful of them in view around a cursor, and joins them into
 * one string for the voice. OpenPage fills m_arLine and places the cursor; MoveCursor then shifts
 * m_nCursor and, when needed, m_nTop. The end of a screen is not stored: ScreenEnd measures the
 * wrapped lines again through LineHeight and PageArea, so drawing and cursor moves share one
 * layout. While no page is open, Draw shows m_strText instead.
 */
#include "app/DXMenu.h"

#include <algorithm>

namespace {
constexpr int kPageTextHeight = 40;  // the list screens' line size
constexpr int kMargin = 60;
const char* const kPageKeys = "上下キーで一行ずつ読みます、エスケープで閉じます。";
const char* const kPageKeysShown = "↑↓: 一行ずつ　Esc: 閉じる";
const std::string kNoLine;

// The two full-width marks take three bytes each in UTF-8, so i moves by three past them and stays
// on a character boundary. The first other byte settles the answer; an empty line says nothing.
bool SaysSomething(const std::string& line) {
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (line.compare(i, 3, "　") == 0 || line.compare(i, 3, "。") == 0) {
      i += 3;
    } else {
      return true;
    }
  }
  return false;
}

// Ends in a mark the voice already pauses at.
bool EndsInPause(const std::string& s) {
  for (const char* p : {"。", "、", "！", "？", "!", "?"}) {
    size_t n = std::char_traits<char>::length(p);
    if (s.size() >= n && s.compare(s.size() - n, n, p) == 0) return true;
  }
  return false;
}
}  // namespace

CDXMenu::CDXMenu() {
  m_Message.m_nSize = 50;
  m_Message.m_fScale = 1.0f;
  m_Message.m_nX = 0;
}

void CDXMenu::Init() {
  m_Message.CreateFont();
  plat::gfx::FontDesc d;
  d.height = kPageTextHeight;
  d.weight = 400;
  d.face = "tahoma";
  m_pPageFont = plat::gfx::CreateFont(d);
  m_bVisible = 1;
}

// "a\r\n\r\nb\n" gives "a", "" and "b": empty lines keep their place, but a break at the very end
// adds no line. An empty text gives no lines at all.
std::vector<std::string> CDXMenu::SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return lines;
}

std::string CDXMenu::PageSpeech(const std::vector<std::string>& lines) {
  std::string said;
  bool first = true;
  for (const std::string& line : lines) {
    if (!SaysSomething(line)) continue;
    said += line;
    // A line break is a pause: the next line is a sentence of its own.
    if (!EndsInPause(line)) said += "。";
    // The flag holds until a line is really spoken, so blank lines at the top do not use up the
    // key help.
    if (first) said += kPageKeys;
    first = false;
  }
  return said;
}

void CDXMenu::OpenPage(const std::string& text) {
  m_arLine = SplitLines(text);
  m_bPageOpen = 1;
  m_nTop = 0;
  m_nCursor = 0;
  // Stops at the last line even if that one is blank, which keeps the cursor a valid index. With
  // no lines it stays 0, and CursorLine answers kNoLine.
  while (m_nCursor + 1 < static_cast<int>(m_arLine.size()) && !SaysSomething(m_arLine[static_cast<size_t>(m_nCursor)]))
    ++m_nCursor;
}

void CDXMenu::ClosePage() {
  m_bPageOpen = 0;
  m_arLine.clear();
  m_nTop = m_nCursor = 0;
}

// The reference points into m_arLine, so it must not be kept across OpenPage or ClosePage.
const std::string& CDXMenu::CursorLine() const {
  if (!m_bPageOpen || m_nCursor >= static_cast<int>(m_arLine.size())) return kNoLine;
  return m_arLine[static_cast<size_t>(m_nCursor)];
}

bool CDXMenu::MoveCursor(int step) {
  if (!m_bPageOpen || step == 0) return false;
  int n = static_cast<int>(m_arLine.size());
  int next = m_nCursor + (step > 0 ? 1 : -1);
  while (next >= 0 && next < n && !SaysSomething(m_arLine[static_cast<size_t>(next)])) next += step > 0 ? 1 : -1;
  if (next < 0 || next >= n) return false;
  m_nCursor = next;
  // Off the screen: the next screenful starts at it, the one before ends with it.
  if (m_nCursor >= ScreenEnd(m_nTop)) {
    m_nTop = m_nCursor;
  } else if (m_nCursor < m_nTop) {
    int top = m_nCursor;
    while (top > 0 && ScreenEnd(top - 1) > m_nCursor) --top;
    m_nTop = top;
  }
  return true;
}

// Without a device a 1280 by 1024 screen is assumed, so lines can still be paged. That size gives
// a bottom of 1024 - 60 - 80 = 884.
void CDXMenu::PageArea(int& left, int& top, int& right, int& bottom) const {
  int w = 1280, h = 1024;
  if (g_pD3DDevice) {
    w = g_pD3DDevice->BackBufferWidth();
    h = g_pD3DDevice->BackBufferHeight();
  }
  left = kMargin;
  top = kMargin;
  right = std::max(left + 1, w - kMargin);
  // The keys' line stands below the text.
  bottom = std::max(top + 1, h - kMargin - 2 * kPageTextHeight);
}

int CDXMenu::LineHeight(int line) const {
  const std::string& s = m_arLine[static_cast<size_t>(line)];
  if (!m_pPageFont) return kPageTextHeight;
  int left, top, right, bottom;
  PageArea(left, top, right, bottom);
  // The rectangle is very tall so that only its width shapes the wrapping; DT_CALCRECT measures
  // without drawing. An empty line is measured as one blank and so keeps a row's height.
  plat::gfx::Rect rc{0, 0, right - left, 1 << 20};
  int h = m_pPageFont->DrawText(s.empty() ? std::string(" ") : s, &rc,
                                plat::gfx::DT_CALCRECT | plat::gfx::DT_WORDBREAK, 0xFFFFFFFFu);
  return std::max(h, m_pPageFont->Height());
}

int CDXMenu::ScreenEnd(int top) const {
  int n = static_cast<int>(m_arLine.size());
  int l, t, r, b;
  PageArea(l, t, r, b);
  int room = b - t, used = 0, end = top;
  while (end < n) {
    int h = LineHeight(end);
    // The first line is taken whatever its height: one that wraps past the whole screen would
    // otherwise leave the screen empty.
    if (end > top && used + h > room) break;
    used += h;
    ++end;
  }
  return std::max(end, std::min(top + 1, n));
}

void CDXMenu::Draw() {
  if (!m_bVisible || !g_pD3DDevice) return;
  if (m_bPageOpen) {
    g_pD3DDevice->Clear(plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xFF000000u, 1.0f);
    if (!m_pPageFont) return;
    int left, top, right, bottom;
    PageArea(left, top, right, bottom);
    int y = top, end = ScreenEnd(m_nTop);
    for (int i = m_nTop; i < end; ++i) {
      int h = LineHeight(i);
      plat::gfx::Rect rc{left, y, right, y + h};
      // The line being read stands out in yellow.
      uint32_t colour = i == m_nCursor ? 0xFFFFFF00u : 0xFFFFFFFFu;
      if (!m_arLine[static_cast<size_t>(i)].empty())
        m_pPageFont->DrawText(m_arLine[static_cast<size_t>(i)], &rc, plat::gfx::DT_WORDBREAK, colour);
      y += h;
    }
    plat::gfx::Rect keys{left, bottom + kPageTextHeight / 2, right, bottom + 2 * kPageTextHeight};
    std::string shown = kPageKeysShown;
    int n = static_cast<int>(m_arLine.size());
    // The range appears only when some lines are off the screen; m_nTop 10 and end 25 of 40 lines
    // show as 11-25／40.
    if (end < n || m_nTop > 0) shown += "　（" + std::to_string(m_nTop + 1) + "-" + std::to_string(end) + "／" + std::to_string(n) + "行）";
    m_pPageFont->DrawText(shown, &keys, plat::gfx::DT_SINGLELINE, 0xFFB0B0B0u);
    return;
  }
  if (m_strText.empty()) return;
  g_pD3DDevice->Clear(plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xFF000000u, 1.0f);
  m_Message.m_nY = 200;
  m_Message.m_crColour = 0xFFFFFFFFu;
  m_Message.SetMessage(m_strText, -1);
  m_Message.Draw();
}
