#include "display/StaticMessage.h"

#include <algorithm>

#include "display/ZuvDirectX.h"
#include "platform/clock.h"
#include "platform/trace.h"

using namespace plat::gfx;

CStaticMessage::CStaticMessage() { Clear(); }

void CStaticMessage::Clear() {
  m_nLines = 1;
  for (auto& s : m_strLine) s.clear();
  for (auto& c : m_crLine) c = 0x808000;
}

void CStaticMessage::SetText(const std::string& text) {
  if (m_szTraceName && !text.empty()) {
    // A text shown again in the same millisecond is the same comment.
    const uint32_t now = plat::GetTickCount();
    if (text != m_strLine[0] || now != m_dwTracedTick)
      plat::Trace("panel").Str("name", m_szTraceName).Str("text", text).Emit();
    m_dwTracedTick = now;
  }
  m_nLines = 1;
  m_strLine[0] = text;
}

void CStaticMessage::DrawInOwnRect() { Draw(m_rcPanel.left, m_rcPanel.top, m_rcPanel.right, m_rcPanel.bottom); }

void CStaticMessage::Draw(int left, int top, int right, int bottom) {
  if (m_bHidden) return;
  uint32_t now = plat::GetTickCount();
  if (m_nShowTime > 0 && m_dwShowTick + static_cast<uint32_t>(m_nShowTime) < now) {
    m_dwShowTick = now;
    m_bHidden = 1;
    return;
  }
  // The window's own surface and the back buffer are one frame here: both paint the frame.
  if (!g_pBackBuffer) return;
  if (!m_strPicture.empty() && !m_hPicture && !m_bPictureTried) {
    // One try only: a missing picture must not be read from disk on every frame.
    m_bPictureTried = 1;
    auto pic = std::make_unique<Picture>();
    if (LoadPicture(m_strPicture, pic.get())) m_hPicture = std::move(pic);
  }
  // The panel is painted only when something on it changed; other frames lay it again.
  const uint64_t key = PaintingKey(left, top, right, bottom);
  if (g_pBackBuffer->Repeat(key)) return;
  Canvas* dc = g_pBackBuffer->GetDC();
  if (!dc) return;
  dc->SelectPen(m_nPenWidth, m_crText);
  dc->SetTextColor(m_crText);
  dc->SetBkColor(m_crBack);
  dc->SetBkMode(true);
  Font* oldFont = dc->SelectedFont();
  if (m_pFont) dc->SelectFont(m_pFont.get());
  dc->SelectBrush(m_crBack);
  dc->Rectangle(left, top, right, bottom);

  if (m_hPicture) dc->StretchPicture(left, top, right - left, bottom - top, *m_hPicture);

  // Never past the table's end, whatever the owner wrote into the count.
  int lines = std::min(m_nLines, kLines);
  if (lines > 0) {
    int h = (bottom - top) / m_nLines;
    for (int i = 0; i < lines; ++i) {
      Rect rc{left + m_nMargin + 5, top + m_nMargin + i * h, right, top + m_nMargin + i * h + h};
      dc->SetTextColor(i == m_nSelected ? 0x0000FF : m_crText);
      if (!m_strLine[i].empty()) dc->DrawText(m_strLine[i], &rc, m_nFormat);
    }
  }
  dc->SelectFont(oldFont);
  g_pBackBuffer->ReleaseKept(dc, key);
}

uint64_t CStaticMessage::PaintingKey(int left, int top, int right, int bottom) const {
  // FNV-1a over everything the painting depends on; never 0.
  uint64_t h = 1469598103934665603ull;
  auto bytes = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  auto num = [&bytes](int64_t v) { bytes(&v, sizeof v); };
  for (int64_t v : {int64_t{left}, int64_t{top}, int64_t{right}, int64_t{bottom}, int64_t{m_nMargin},
                    int64_t{m_nPenWidth}, int64_t{m_nFormat}, int64_t{m_crText}, int64_t{m_crBack},
                    int64_t{m_nSelected}, int64_t{m_nLines}, int64_t{g_pBackBuffer->Width()},
                    int64_t{g_pBackBuffer->Height()}})
    num(v);
  num(static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_pFont.get())));
  if (m_pFont) {
    num(m_pFont->Height());
    num(m_pFont->Ascent());
  }
  num(static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_hPicture.get())));
  for (int i = 0, n = std::min(m_nLines, kLines); i < n; ++i) {
    num(static_cast<int64_t>(m_strLine[i].size()));
    bytes(m_strLine[i].data(), m_strLine[i].size());
  }
  return h ? h : 1;
}
