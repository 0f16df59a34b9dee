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

// The first column of what the service library kept, as it keeps texts: code page 932.
std::vector<std::string> Kept(const scenario::Run& run, const char* sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  fs::path file = fs::path(run.dir) / "data/BRENNICK/TARVEL2/netscore.db";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
      }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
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

  std::vector<std::string> kept = Kept(run, "SELECT body FROM opinions");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(plat::Cp932ToUtf8(kept[0]), "音だけで走れて楽しいです");
}

// Registering a result with no name used to do nothing, silently: the form now asks for the
// name in the game window and the result is registered under it.
TEST(ServiceForms, RegisteringWithNoNameAsksForItAndRegisters) {
  const long race = 4500, result = 625000;  // the endurance result comes about 616 s in
  std::ostringstream script;
  // The box that says the display could not be made comes first, then the name entry (closed).
  script << "100 answer 1\n200 text x\n300 key Esc\n";
  script << "1000 key Enter\n";           // the first race
  for (long t = 2000; t < 3500; t += 300) script << t << " key Down\n";  // five down: endurance
  script << "3600 key Enter\n" << race << " key Enter\n" << race + 11000 << " hold Up 20000\n";
  script << result << " key Enter\n"  // register
         << result + 500 << " text たろう\n" << result + 600 << " key Enter\n"
         << result + 700 << " key Enter\n" << result + 800 << " key Enter\n" << result + 3000 << " end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_GL_FAIL=all"};  // ten minutes of frames: heard, not drawn
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Heard(run, "たろう、決定"));
  for (const auto& b : run.Of("box")) EXPECT_EQ(b.Get("text").find("登録できませんでした"), std::string::npos);
  std::vector<std::string> names = Kept(run, "SELECT name FROM rankings");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(plat::Cp932ToUtf8(names[0]), "たろう");
}

TEST(ServiceForms, TheUpdatersAnswerIsHeardBeforeTheGameEnds) {
  std::ostringstream s;
  const long t = scenario::MenuCursorTo(s, 500, "アップデート", 200);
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
