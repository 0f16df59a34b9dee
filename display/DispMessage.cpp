/*
 * Keeps one line of text and draws it with a font made beforehand. CreateFont must succeed before
 * Draw shows anything, and must run again after a change of size or scale. The duration only
 * decides when SetMessage accepts a new text; Draw does not look at it, so a line stays until it
 * is replaced or emptied.
 */
#include "display/DispMessage.h"

#include "platform/clock.h"

using namespace plat::gfx;

int CDispMessage::CreateFont() {
  m_pFont.reset();
  int width = static_cast<int>(m_nSize * m_fScale);
  FontDesc d;
  d.height = m_nSize < 10 ? 0 : width;
  d.width = width;
  d.weight = 400;
  d.face = "tahoma";
  // The qualified name is needed: plain CreateFont would find this method.
  m_pFont = plat::gfx::CreateFont(d);
  return m_pFont ? 1 : 0;
}

int CDispMessage::SetMessage(const std::string& text, int seconds) {
  int64_t now = static_cast<int64_t>(plat::CalendarTime());
  // A text set at second 100 for 5 seconds refuses another at 104 and gives way at 105. A negative
  // `seconds` skips the test.
  if (seconds >= 0 && now - m_tSet < m_nDuration) return 0;
  m_tSet = now;
  m_nDuration = seconds;
  m_strText = text;
  return 1;
}

int CDispMessage::SetMessageNow(const std::string& text, int seconds) {
  m_strText = text;
  m_nDuration = seconds;
  m_tSet = static_cast<int64_t>(plat::CalendarTime());
  return 1;
}

void CDispMessage::Draw() {
  if (m_strText.empty() || !m_pFont) return;
  auto measure = [&] {
    Rect rc{m_nX, m_nY, 0, 0};
    m_pFont->DrawText(m_strText, &rc, DT_CALCRECT, 0);
    return rc;
  };
  // The scale stretches the measured corner itself, so a scaled line also moves away from
  // the origin, as the game's screens were laid out with it.
  auto scaled = [&](Rect rc, int dx, int dy) {
    Rect r = rc;
    r.left += dx;
    r.top += dy;
    r.right = static_cast<int>(rc.right * m_fScale + dx);
    // At scale 2 a measured corner of (200, 30) becomes (400, 40). The offsets are added after
    // scaling, so the outline stays one pixel wide.
    if (m_fScale > 1.0f) r.bottom = static_cast<int>(m_fScale / 1.5f * rc.bottom);
    r.bottom += dy;
    return r;
  };
  // The black copies go first so that the coloured text covers their middle.
  if (m_bOutline) {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        Rect r = scaled(measure(), dx, dy);
        m_pFont->DrawText(m_strText, &r, DT_BOTTOM, 0xFF000000);
      }
  }
  Rect r = scaled(measure(), 0, 0);
  m_pFont->DrawText(m_strText, &r, DT_BOTTOM, m_crColour);
}
