// Fonts of different sizes share one face: each must keep drawing at its own size whatever the
// others made, used or dropped in between.
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
