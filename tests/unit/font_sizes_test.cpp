// Fonts of different sizes share one face: each must keep drawing at its own size whatever the
// others made, used or dropped in between.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/graphics.h"

namespace {

using plat::gfx::CreateFont;
using plat::gfx::Font;
using plat::gfx::FontDesc;
using plat::gfx::GlyphBitmap;

std::unique_ptr<Font> FontOf(int height) {
  FontDesc d;
  d.height = height;
  return CreateFont(d);
}

GlyphBitmap GlyphOf(Font& font, char32_t cp) {
  GlyphBitmap g;
  EXPECT_TRUE(font.Glyph(cp, &g)) << static_cast<unsigned>(cp);
  return g;
}

void ExpectSame(const GlyphBitmap& a, const GlyphBitmap& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.originX, b.originX);
  EXPECT_EQ(a.originY, b.originY);
  EXPECT_EQ(a.advance, b.advance);
  EXPECT_EQ(a.grey, b.grey);
}

TEST(FontSizes, EachFontKeepsItsOwnSizeBesideOthers) {
  auto small = FontOf(16);
  ASSERT_TRUE(small);
  const int smallHeight = small->Height();
  const GlyphBitmap smallA = GlyphOf(*small, U'あ');

  // A big font made and used after the small one: its glyphs are its own size.
  auto big = FontOf(48);
  ASSERT_TRUE(big);
  const GlyphBitmap bigA = GlyphOf(*big, U'あ');
  EXPECT_GT(bigA.height, 2 * smallA.height);
  EXPECT_GT(bigA.advance, 2 * smallA.advance);

  // The small font's next glyphs, loaded after the big font's, match those of a small font
  // that never met a big one; so do they once the big font is gone.
  const GlyphBitmap smallI = GlyphOf(*small, U'い');
  auto fresh = FontOf(16);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->Height(), smallHeight);
  ExpectSame(GlyphOf(*fresh, U'あ'), smallA);
  ExpectSame(GlyphOf(*fresh, U'い'), smallI);
  big.reset();
  ExpectSame(GlyphOf(*small, U'う'), GlyphOf(*fresh, U'う'));
  EXPECT_EQ(small->Height(), smallHeight);
}

// A string measured again, here or elsewhere, gets the rectangle a font that never measured it
// finds: the kept measurement moves with the rectangle it was asked for.
TEST(FontSizes, AMeasurementKeptMovesWithTheRectangle) {
  auto font = FontOf(16), fresh = FontOf(16);
  ASSERT_TRUE(font && fresh);
  const std::string text = "あいうえお かきくけこ さしすせそ";
  for (unsigned format : {plat::gfx::DT_CALCRECT | plat::gfx::DT_WORDBREAK,
                          plat::gfx::DT_CALCRECT | plat::gfx::DT_CENTER | plat::gfx::DT_SINGLELINE}) {
    plat::gfx::Rect first{0, 0, 120, 40}, again{300, 70, 420, 110}, other{300, 70, 420, 110};
    const int h1 = font->DrawText(text, &first, format, 0xFFFFFFFFu);
    const int h2 = font->DrawText(text, &again, format, 0xFFFFFFFFu);
    EXPECT_EQ(h2, fresh->DrawText(text, &other, format, 0xFFFFFFFFu));
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(again.left, other.left);
    EXPECT_EQ(again.top, other.top);
    EXPECT_EQ(again.right, other.right);
    EXPECT_EQ(again.bottom, other.bottom);
    EXPECT_EQ(again.right - again.left, first.right - first.left);
  }
}

}  // namespace
