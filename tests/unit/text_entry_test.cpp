// The text entry's rules as a player meets them: what is kept, what is refused and what is
// said about it, typed through the headless backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/textentry.h"

namespace {

// One call the entry made to its presenter, with the text that came with it; equality lets a test
// compare whole sequences of calls.
struct Heard {
  plat::TextEvent ev;
  std::string piece;
  bool operator==(const Heard& o) const { return ev == o.ev && piece == o.piece; }
};

class TextEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TextEntryPresenter p;
    p.show = [this](plat::TextEvent ev, const std::string& piece) {
      // Open is left out, so an entry that closes with nothing typed leaves the list empty and
      // front() is the first reaction to the input.
      if (ev != plat::TextEvent::Open) heard.push_back({ev, piece});
    };
    plat::SetTextEntryPresenter(p);
  }
  // The presenter holds this fixture's address, so it is taken out before the fixture is
  // destroyed.
  void TearDown() override { plat::SetTextEntryPresenter({}); }
  std::vector<Heard> heard;
};

using E = plat::TextEvent;

TEST_F(TextEntry, TypingIsKeptOrRefusedByTheRules) {
  std::string kana10;
  for (int i = 0; i < 10; ++i) kana10 += "あ";  // 30 bytes of UTF-8
  plat::TextRules name;
  // The limit counts UTF-8 bytes, not characters: after ten kana (30 bytes) another kana would
  // make 33 and is refused, while "ab" makes exactly 32 and fits. Once a kana is refused for
  // length, an "ab" typed behind it is dropped too.
  name.maxBytes = 32;
  name.noBlank = true;
  name.required = true;
  name.refused = "\"'/\\";
  // Even the default rules refuse something: control characters and characters outside code page
  // 932, as the cases show.
  plat::TextRules free;
  struct Case {
    const char* what;
    std::string typed;
    plat::TextRules rules;
    std::string kept;
    E refusal;  // Typed: nothing refused
  } cases[] = {
      {"a Japanese name", "たろう", name, "たろう", E::Typed},
      {"the eleventh kana passes 32 bytes", kana10 + "い", name, kana10, E::TooLong},
      {"two ASCII letters still fit after 30 bytes", kana10 + "ab", name, kana10 + "ab", E::Typed},
      {"a blank in a name: only the blank goes", "た ろう", name, "たろう", E::Blank},
      {"a full-width blank in a name", "た\u3000ろう", name, "たろう", E::Blank},
      {"a blank in free text", "た ろう", free, "た ろう", E::Typed},
      {"a quote in a name", "ta'ro", name, "taro", E::BadChar},
      {"a control character", "a\x01" "b", free, "ab", E::BadChar},
      {"a character with no code page 932 code", "a\U0001F600", free, "a", E::BadChar},
      {"past the limit, nothing more is taken", kana10 + "いab", name, kana10, E::TooLong},
  };
  for (const Case& c : cases) {
    heard.clear();
    std::string text;
    // The input is queued first, because the headless TextEntry call below takes it from the
    // queue.
    plat::detail::TextEntryFeed(c.typed, plat::VK_RETURN);
    EXPECT_TRUE(plat::TextEntry("名前", text, c.rules)) << c.what;
    EXPECT_EQ(text, c.kept) << c.what;
    bool refused = false;
    // The refusal is searched for in the whole list, since Accepted comes after it.
    for (const Heard& h : heard) refused = refused || h.ev == c.refusal;
    EXPECT_TRUE(c.refusal == E::Typed || refused) << c.what << ": the refusal is said";
    // back() on an empty vector is undefined, so the test stops here first.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), (Heard{E::Accepted, c.kept})) << c.what;
  }
}

TEST_F(TextEntry, BackspaceTakesAWholeCharacterAndSaysWhichOne) {
  std::string text;
  // Backspace leaves the entry open; the second feed adds only the Return that ends it.
  plat::detail::TextEntryFeed("はなこ", plat::VK_BACK);
  plat::detail::TextEntryFeed("", plat::VK_RETURN);
  ASSERT_TRUE(plat::TextEntry("名前", text, plat::TextRules()));
  EXPECT_EQ(text, "はな");
  EXPECT_EQ(heard, (std::vector<Heard>{{E::Typed, "はなこ"}, {E::Deleted, "こ"}, {E::Accepted, "はな"}}));
}

TEST_F(TextEntry, EscKeepsTheOldTextAndARequiredTextWaitsForOne) {
  std::string text = "もとの名前";
  plat::detail::TextEntryFeed("あたらしい", plat::VK_ESCAPE);
  EXPECT_FALSE(plat::TextEntry("名前", text, plat::TextRules()));
  // The typed text reaches the caller's string only on acceptance.
  EXPECT_EQ(text, "もとの名前");
  EXPECT_EQ(heard.back().ev, E::Cancelled);

  // Without this, front() below would still be an event of the cancelled entry.
  heard.clear();
  plat::TextRules required;
  required.required = true;
  std::string empty;
  plat::detail::TextEntryFeed("", plat::VK_RETURN);   // refused: nothing typed yet
  plat::detail::TextEntryFeed("じろう", plat::VK_RETURN);
  // One call takes both feeds: the refused Return keeps it open for the second.
  ASSERT_TRUE(plat::TextEntry("名前", empty, required));
  EXPECT_EQ(empty, "じろう");
  EXPECT_EQ(heard.front().ev, E::Empty);
}

TEST_F(TextEntry, WithNothingToTypeAHeadlessEntryClosesUnheard) {
  std::string text = "そのまま";
  // No input is queued here, so the call returns false as Esc does, but without a Cancelled event.
  EXPECT_FALSE(plat::TextEntry("名前", text, plat::TextRules()));
  EXPECT_EQ(text, "そのまま");
  EXPECT_TRUE(heard.empty());
}

}  // namespace
