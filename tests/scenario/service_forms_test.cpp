// The service library's forms as a player uses them from the window menu: what is typed in the
// game window is said back, kept, and shown where the player looks for it; the updater's
// answer is heard before the game ends.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

std::string BoxText(const scenario::Run& run, size_t i) {
  auto boxes = run.Of("box");
  return i < boxes.size() ? boxes[i].Get("text") : std::string();
}

bool Heard(const scenario::Run& run, const std::string& part) {
  for (const auto& s : run.Spoken())
    if (s.find(part) != std::string::npos) return true;
  return false;
}

// The first start's name entry is closed with Esc, so the forms meet a player with no name.
constexpr const char* kNoName = "100 text x\n200 key Esc\n";

TEST(ServiceForms, ABoardPostTypedInTheGameShowsOnTheBoard) {
  std::string script = kNoName;
  script +=
      "1000 key F10\n1400 key Right\n1800 key Down\n2200 key Down\n2600 key Enter\n"  // 掲示板書き込み
      "3000 text はじめまして\n3100 key Enter\n"
      "3300 text たろう\n3400 key Enter\n"  // no name yet: the post asks for one
      "3600 answer 1\n"
      "4000 key F10\n4400 key Right\n4800 key Down\n5200 key Enter\n"  // 掲示板参照
      "5600 answer 1\n6000 end\n";
  scenario::Run run = scenario::RunGame(script);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.Of("box").size(), 2u);
  EXPECT_NE(BoxText(run, 0).find("書き込みました"), std::string::npos) << BoxText(run, 0);
  EXPECT_NE(BoxText(run, 1).find("たろう（）：はじめまして"), std::string::npos) << BoxText(run, 1);
  EXPECT_TRUE(Heard(run, "たろう（）：はじめまして")) << "the board is read out";
}

TEST(ServiceForms, TheOpinionTypedIsKeptAndOnlyThenSaidToBe) {
  std::string script = kNoName;
  // ヘルプ, then up from its first item past バージョン情報 and 自動アップデート to 意見・感想送信.
  script += "1000 key F10\n1400 key Left\n1800 key Down\n2200 key Up\n2600 key Up\n3000 key Up\n3400 key Enter\n"
            "3800 text 音だけで走れて楽しいです\n3900 key Enter\n4100 answer 1\n"
            "4500 key F10\n4900 key Left\n5300 key Down\n5700 key Up\n6100 key Up\n6500 key Up\n6900 key Enter\n"
            "7300 key Esc\n7500 answer 1\n8000 end\n";  // a second time, cancelled
  scenario::Run run = scenario::RunGame(script);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.Of("box").size(), 1u) << "a cancelled opinion claims nothing";
  EXPECT_NE(BoxText(run, 0).find("ご意見を記録しました"), std::string::npos) << BoxText(run, 0);
  EXPECT_TRUE(Heard(run, "取り消しました"));

  sqlite3* db = nullptr;
  fs::path file = fs::path(run.dir) / "data/BRENNICK/TARVEL2/netscore.db";
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT body FROM opinions", -1, &st, nullptr), SQLITE_OK);
  std::vector<std::string> kept;
  while (sqlite3_step(st) == SQLITE_ROW) kept.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(plat::Cp932ToUtf8(kept[0]), "音だけで走れて楽しいです");
}

TEST(ServiceForms, TheUpdatersAnswerIsHeardBeforeTheGameEnds) {
  std::ostringstream s;
  long t = scenario::Keys(s, 500, 200, "Down", 11);  // to "アップデート"
  s << t << " answer 1\n" << t + 100 << " key Enter\n" << t + 400 << " answer 1\n" << t + 5000 << " end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_SPAWN=1"};
  scenario::Run run = scenario::RunGame(s.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.Of("box").size(), 2u);
  EXPECT_EQ(BoxText(run, 1), "ターベル2: 新しい更新はありません。");
  EXPECT_TRUE(Heard(run, "新しい更新はありません"));
  ASSERT_EQ(run.Of("exit").size(), 1u);
  EXPECT_GE(run.Of("exit")[0].t, run.Of("box")[1].t) << "said before the end";
  EXPECT_LT(run.Of("exit")[0].t, t + 5000) << "and the game still ends";
}

}  // namespace
