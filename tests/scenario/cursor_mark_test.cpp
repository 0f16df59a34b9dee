// The list screens' cursor as a low-vision player sees it: yellow among white lines is
// hardly told apart, so the cursor line also carries a mark to its left.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "platform/graphics.h"

namespace {

TEST(CursorMark, OnlyTheCursorLineHasAMarkAndItFollowsTheCursor) {
  scenario::Run run = scenario::RunGame("400 shot first\n600 key Down\n900 shot second\n1100 end\n");
  ASSERT_EQ(run.exitCode, 0);
  for (int cursor : {0, 1}) {
    plat::gfx::Picture pic;
    ASSERT_TRUE(plat::gfx::LoadPicture(run.dir + (cursor ? "/frames/second.png" : "/frames/first.png"), &pic));
    // Left of the lines (x 100), row by row: lit pixels only beside the cursor line.
    for (int line = 0; line < 4; ++line) {
      int lit = 0;
      for (int y = 100 + 50 * line; y < 145 + 50 * line; ++y)
        for (int x = 40; x < 98; ++x) lit += (pic.pixels[static_cast<size_t>(y) * pic.width + x] & 0xFFFFFFu) != 0;
      if (line == cursor) EXPECT_GT(lit, 200) << "cursor " << cursor << " line " << line;
      else EXPECT_EQ(lit, 0) << "cursor " << cursor << " line " << line;
    }
  }
}

}  // namespace
