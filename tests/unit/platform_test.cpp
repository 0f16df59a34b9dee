/*
 * Checks the platform helpers against fixed expected values: seeded random numbers, CP932
 * conversion and cutting, number parsing and key names.
 */
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/random.h"
#include "platform/text.h"

namespace {

TEST(Random, MatchesTheCLibraryFormula) {
  plat::Srand(1);
  // The classic sequence of the generator with range 0..32767 and seed 1.
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(plat::Rand(), e);
}

TEST(Text, Cp932RoundTripAndCut) {
  std::string utf8 = "れーすいちＡ";
  std::string sj = plat::Utf8ToCp932(utf8);
  // Six full-width characters at two bytes each.
  EXPECT_EQ(sj.size(), 12u);
  EXPECT_EQ(plat::Cp932ToUtf8(sj), utf8);
  // Cutting at an odd byte count never splits a double-byte character.
  EXPECT_EQ(plat::CutCp932(sj, 5).size(), 4u);
  EXPECT_EQ(plat::CutCp932("ab" + sj, 5).size(), 4u);
  // Five bytes remain beside the terminator: "ab" and れ take four, and ー needs two more, so it is
  // dropped whole.
  char field[6];
  plat::CopyFixedCp932(field, sizeof field, "abれー");
  EXPECT_EQ(std::string(field), "ab" + plat::Utf8ToCp932("れ"));
}

TEST(Text, NumbersParseInTheCLocale) {
  EXPECT_DOUBLE_EQ(plat::ParseDoubleC("12.5"), 12.5);
  // Text that is no number gives zero, the same result as a real "0".
  EXPECT_DOUBLE_EQ(plat::ParseDoubleC("x"), 0.0);
}

TEST(Keys, ScriptNames) {
  EXPECT_EQ(plat::KeyFromName("Left"), plat::VK_LEFT);
  EXPECT_EQ(plat::KeyFromName("Enter"), plat::VK_RETURN);
  EXPECT_EQ(plat::KeyFromName("F10"), plat::VK_F10);
  // A lower-case letter gives the upper-case key code.
  EXPECT_EQ(plat::KeyFromName("a"), 'A');
  EXPECT_EQ(plat::KeyFromName("7"), '7');
  EXPECT_EQ(plat::KeyFromName("Nope"), -1);
}

}  // namespace
