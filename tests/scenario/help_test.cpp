// The help screen heard from the main menu: its guide, the items read as they are
// highlighted, the detail lines read five seconds apart, the page keys and Esc back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

const char* const kHelpGuide =
    "ヘルプがめん、さゆうきーないようへんこう、じょうげきーでこうもくへんこう、すぺーすでないようさいせい、"
    "えすけーぷでしゅうりょう";
const char* const kMenuGuide =
    "ターベルつーきどう、エンターキーでゲームかいし、じょうげキーでほかモードへうつります";

struct Said { long t; std::string text; };

std::vector<Said> SpokenWithTimes(const scenario::Run& run) {
  std::vector<Said> out;
  for (const auto& e : run.Of("speak")) out.push_back({e.t, e.Get("text")});
  return out;
}

using scenario::PlaysAt;

// From the menu's ヘルプ item, Enter; returns the time of that Enter.
long ToHelp(std::ostringstream& script) { return scenario::MenuItem(script, 500, "ヘルプ", 200); }

TEST(HelpScreen, ItemsAreReadAsTheyAreHighlightedAndTheirDetailsFiveSecondsApart) {
  std::ostringstream script;
  const long enter = ToHelp(script);
  const long up = enter + 1000;         // page 0 opens on its first item: Up reads it again
  script << up << " key Up\n";
  const long right = up + 21000;        // six seconds after the first item's last detail
  script << right << " key Right\n";    // page 1, named with its first item
  const long down = right + 3000;       // the second item of page 1
  script << down << " key Down\n";
  const long down2 = down + 1000;       // chosen before its detail came: the queue is replaced
  script << down2 << " key Down\n";
  const long esc = down2 + 8000;
  script << esc << " key Esc\n";
  script << esc + 1000 << " end\n";

  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  if (!fs::exists(fs::path(run.programDir) / "voiceh" / "list.zxm")) GTEST_SKIP() << "no help list";

  std::vector<std::string> ids;
  for (const auto& e : run.Of("scene")) ids.push_back(e.Get("id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"0", "41", "0"}));

  std::vector<Said> said;
  for (const Said& s : SpokenWithTimes(run))
    if (s.t >= enter) said.push_back(s);
  std::vector<std::string> texts;
  for (const Said& s : said) texts.push_back(s.text);
  const std::vector<std::string> want = {
      kHelpGuide,
      "げーむのもくてき",
      "らいばるのくるまときそい、いちいでごーるをめざすかーれーすです",
      "おとだけではしれるようにつくられています",
      "はじめてのかたは、はしりかたきょうしつからはじめましょう",
      "コースがいよう、れーすいち",  // the page, and the first item on which it starts
      "ゆるやかなかーぶのおおい、やさしいやっつのこーすです",
      "れーすに",
      "れーすさん",
      "へあぴんやきゅうなかーぶがつづく、じょうきゅうのやっつのこーすです",
      kMenuGuide,
  };
  ASSERT_EQ(texts.size(), want.size()) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts, want);
  EXPECT_EQ(said[0].t, enter);
  EXPECT_EQ(said[1].t, up);
  // The details: at least five seconds after the item and after each other.
  EXPECT_GE(said[2].t - said[1].t, 5000);
  EXPECT_GE(said[3].t - said[2].t, 5000);
  EXPECT_LE(said[3].t - said[2].t, 5200);
  EXPECT_GE(said[4].t - said[3].t, 5000);
  EXPECT_EQ(said[5].t, right);
  // Five seconds had passed, yet the first detail waits for the page's and item's names to
  // be heard whole (over a second of speech), and no longer than that.
  EXPECT_GE(said[6].t - said[5].t, 1000);
  EXPECT_LT(said[6].t - said[5].t, 5000);
  EXPECT_EQ(said[7].t, down);
  EXPECT_EQ(said[8].t, down2);
  // レース2 had a detail of its own that never came: the new item replaced the queue.
  EXPECT_GE(said[9].t - said[6].t, 5000);
  EXPECT_GT(said[9].t, down2);
  EXPECT_EQ(said[10].t, esc);

  // Every key but Enter, Space and Esc clicks.
  EXPECT_EQ(PlaysAt(run, up), std::vector<std::string>{"ClickUpDown.zwv"});
  EXPECT_EQ(PlaysAt(run, right), std::vector<std::string>{"ClickUpDown.zwv"});
  EXPECT_EQ(PlaysAt(run, down), std::vector<std::string>{"ClickUpDown.zwv"});
  for (const std::string& f : PlaysAt(run, esc)) EXPECT_NE(f, "ClickUpDown.zwv") << "Esc leaves without a click";
}

TEST(HelpScreen, EnterReadsTheHighlightedItemWithoutAClickAndTheLastPageStays) {
  std::ostringstream script;
  const long enter = ToHelp(script);
  const long space = enter + 1000;  // the first item of page 0, on which the help opens, as Space
  script << space << " key Space\n";
  long t = space + 500;
  std::vector<long> rights;
  for (int i = 0; i < 6; ++i, t += 300) {  // to page 4 and once more
    script << t << " key Right\n";
    rights.push_back(t);
  }
  const long select = t;            // page 4's first item, read on Enter
  script << select << " key Enter\n";
  const long digit = select + 500;  // a key without a meaning: only the click
  script << digit << " key 5\n";
  script << digit + 500 << " key Esc\n";
  script << digit + 1500 << " end\n";

  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  if (!fs::exists(fs::path(run.programDir) / "voiceh" / "list.zxm")) GTEST_SKIP() << "no help list";

  std::vector<std::string> texts;
  for (const Said& s : SpokenWithTimes(run))
    if (s.t >= enter) texts.push_back(s.text);
  EXPECT_EQ(texts, (std::vector<std::string>{kHelpGuide, "げーむのもくてき", "コースがいよう、れーすいち",
                                              "ライバル、おおさかのおおかみ", "とくしゅコース、すなのろめん",
                                              "アイテム、しゅうりぼっくす", "アイテム、しゅうりぼっくす",
                                              "アイテム、しゅうりぼっくす", "しゅうりぼっくす", kMenuGuide}));
  EXPECT_TRUE(PlaysAt(run, space).empty()) << "Enter and Space choose without a click";
  EXPECT_TRUE(PlaysAt(run, select).empty());
  for (long r : rights) EXPECT_EQ(PlaysAt(run, r), std::vector<std::string>{"ClickUpDown.zwv"}) << "at " << r;
  EXPECT_EQ(PlaysAt(run, digit), std::vector<std::string>{"ClickUpDown.zwv"});
}

}  // namespace
