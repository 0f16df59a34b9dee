// List lines as a low-vision player sees them: a line longer than the window is made smaller
// instead of running off its right edge, and a long list closes up to fit a short window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/ZuvDirectX.h"
#include "platform/graphics.h"
#include "platform/window.h"
#include "screens/ListScreen.h"

namespace {

void MakeLine(CDispMessage& line, const std::string& text) {
  line.m_nSize = 40;
  line.m_fScale = 1.0f;
  line.CreateFont();
  line.SetMessageNow(text, 2);
  line.m_nX = 100;
  line.m_nY = 150;
}

TEST(LineFit, ALineWiderThanTheWindowIsDrawnSmallerToFitAndShortLinesStayAsTheyAre) {
  const bool hadDevice = static_cast<bool>(g_pD3DDevice);
  int window = 0;
  if (!hadDevice) CZuvDirectX::CreateDevice(&window, nullptr);
  if (!g_pD3DDevice) GTEST_SKIP() << "no device";
  const int w = g_pD3DDevice->BackBufferWidth(), h = g_pD3DDevice->BackBufferHeight();
  // The settings' first line and the credits' longest, and one that fits.
  for (const char* text : {"道路中央から離れた時に音をならす", "協力　　　　　　　視覚障害者の皆様", "戻る"}) {
    CDispMessage line;
    MakeLine(line, text);
    plat::gfx::Rect before{line.m_nX, line.m_nY, 0, 0};
    line.m_pFont->DrawText(line.m_strText, &before, plat::gfx::DT_CALCRECT, 0);
    list_screen::FitLine(line);
    g_pD3DDevice->Clear(plat::gfx::CLEAR_TARGET, 0xFF000000, 1.0f);
    line.Draw();
    const auto f = g_pD3DDevice->ReadFrame();
    int lit = 0, litAtEdge = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if ((f[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == 0) continue;
        ++lit;
        if (x >= w - list_screen::kRightMargin) ++litAtEdge;
      }
    EXPECT_GT(lit, 100) << text;
    EXPECT_EQ(litAtEdge, 0) << text;
    if (before.right < w - list_screen::kRightMargin) EXPECT_EQ(line.m_nSize, 40) << text;
    else EXPECT_LT(line.m_nSize, 40) << text;
  }
  if (!hadDevice) CZuvDirectX::ReleaseDevice();
}

// The sound check shows 14 lines 50 apart from y 100: at 768 pixels the last one fell off the
// bottom; the spacing shrinks so it is seen, and stays 50 where there is room.
TEST(LineFit, FourteenLinesFitAWindowOf768Pixels) {
  const plat::Size saved = plat::WindowSize();
  struct Case { int height; int spacing; };
  for (Case c : {Case{768, 47}, Case{1024, 50}}) {
    plat::SetWindowRect(0, 0, 1024, c.height);
    std::vector<CDispMessage> lines(14);
    for (auto& l : lines) l.SetMessageNow("車", 2);
    list_screen::DrawLineWindow(lines.data(), 14, 0, 14, 0, 100);
    EXPECT_EQ(lines[1].m_nY - lines[0].m_nY, c.spacing) << c.height;
    EXPECT_LE(lines[13].m_nY + list_screen::kLineHeight, c.height) << c.height;
  }
  plat::SetWindowRect(0, 0, saved.cx, saved.cy);
}

}  // namespace
