// The driving school and the endurance race as a player has them: chosen from the main menu,
// the lesson heard sentence by sentence, the endurance race run out to its ten minutes and
// its distance read out on the result screen.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/TaggedLine.h"
#include "harness.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

const char* const kMenuGuide =
    "ターベルつーきどう、エンターキーでゲームかいし、じょうげキーでほかモードへうつります";

// The reading of the lesson sentence (category, item) in the program folder's voice list.
std::string LessonReading(const std::string& programDir, int category, int item) {
  std::ifstream in(fs::path(programDir) / "voice" / "list.zxm", std::ios::binary);
  std::string kana;
  int no = -1, mode1 = -1;
  for (std::string raw; std::getline(in, raw);) {
    std::string line = plat::Cp932ToUtf8(raw);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("<DATA>") != std::string::npos) kana.clear(), no = mode1 = -1;
    if (line.find("<KANA>") != std::string::npos) kana = GetTagText(line, "KANA");
    if (line.find("<NO>") != std::string::npos) no = std::stoi("0" + GetTagText(line, "NO"));
    if (line.find("<MODE1>") != std::string::npos) mode1 = std::stoi("0" + GetTagText(line, "MODE1"));
    if (line.find("</DATA>") != std::string::npos && no == category && mode1 == item) return kana;
  }
  return std::string();
}

long SceneAt(const scenario::Run& run, int id) {
  for (const auto& e : run.Of("scene"))
    if (e.Int("id") == id) return e.t;
  return -1;
}

TEST(DrivingSchool, ChosenFromTheMenuItsSentencesComeFourSecondsApartAndEscLeadsBack) {
  std::ostringstream script;
  const long enter = scenario::MenuItem(script, 1000, "走り方教室"), esc = enter + 18000;
  script << esc << " key Esc\n";
  script << esc + 2000 << " end\n";
  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(SceneAt(run, 9), enter);
  bool armed = false;
  for (const auto& e : run.Of("timer"))
    if (e.Int("id") == 2 && e.Int("ms") == 4000 && e.t == enter) armed = true;
  EXPECT_TRUE(armed);

  // The lesson's sentences are the recorded clips, played as one phrase every four seconds
  // from the Enter to the Esc (the end of a phase says the next one's first in the same phrase).
  std::vector<long> phrases;
  for (const auto& e : run.Of("sound"))
    if (e.t >= enter && e.t < esc && e.Get("op") == "play" && e.Get("file").find("mem.zwv") != std::string::npos)
      phrases.push_back(e.t - enter);
  EXPECT_EQ(phrases, (std::vector<long>{0, 4000, 8000, 12000, 16000}));
  ASSERT_FALSE(LessonReading(run.programDir, 200, 1).empty());

  long back = -1;
  for (const auto& e : run.Of("scene"))
    if (e.Int("id") == 0 && e.t == esc) back = e.t;
  EXPECT_EQ(back, esc);
  std::vector<std::string> spoken = run.Spoken();
  ASSERT_FALSE(spoken.empty());
  EXPECT_EQ(spoken.back(), kMenuGuide);
  fs::remove_all(run.dir);
}

TEST(EnduranceRace, ThroughTheCourseModeListItRunsTenMinutesAndTheResultReadsTheDistance) {
  std::ostringstream script;
  const long race = scenario::ToEnduranceRace(script);
  // The accelerator is held from the green signal until after the run has ended, as a player
  // holds it.
  script << race + 11000 << " hold Up 620000\n";
  script << race + 640000 << " end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_GL_FAIL=all"};  // ten minutes of frames: heard, not drawn
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(SceneAt(run, 8), 1000);
  EXPECT_EQ(SceneAt(run, 7), 3600);
  EXPECT_EQ(SceneAt(run, 12), race);

  // The green signal comes about ten seconds after the start; the result ten minutes later.
  long green = -1;
  for (const auto& e : run.Of("sound"))
    if (e.t > race && e.Get("op") == "play" && e.Get("file").find("signal2.zwv") != std::string::npos) green = e.t;
  ASSERT_GT(green, race);
  const long result = SceneAt(run, 11);
  ASSERT_GT(result, 0);
  // The cars are let go a second after the high signal.
  EXPECT_GE(result - green, 600000 + 1000 - 200);
  EXPECT_LE(result - green, 600000 + 1000 + 300);

  // The result screen reads the distance in kilometres, and it is not nothing.
  std::string reading;
  for (const auto& e : run.Of("speak"))
    if (e.t == result) reading = e.Get("text");
  ASSERT_EQ(reading.rfind("きょり<NUMK VAL=", 0), 0u) << reading;
  EXPECT_EQ(reading.find("きょり<NUMK VAL=0 COUNTER=てん><NUMK VAL=0 "), std::string::npos) << reading;
  // It asks its question whole: the accelerator still held from the race does not act on the
  // new screen, so its auto-repeats neither move the cursor nor cut the line.
  EXPECT_NE(reading.find("ネットランキングにとうろくしますか？"), std::string::npos) << reading;
  long heard = 0;
  for (const auto& e : run.Of("line"))
    if (e.t == result) heard = e.Int("ms");
  ASSERT_GT(heard, 0);
  for (const auto& e : run.Of("speak"))
    EXPECT_FALSE(e.t > result && e.t < result + heard) << "cut at " << e.t - result << " ms: " << e.Get("text");
  for (const auto& e : run.Of("sound"))
    EXPECT_FALSE(e.t > result && e.Get("op") == "play" && e.Get("file").find("ClickUpDown") != std::string::npos)
        << "a cursor click at " << e.t - result << " ms";

  // The distance is kept as the course's high score, negated (the longer the better), under
  // the first race's endurance course: 0 + 10 * 5 + 100 * 0 + 111.
  std::vector<std::pair<int, long long>> scores;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((run.dir + "/data/BRENNICK/TARVEL2/netscore.db").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT category, score FROM scores", -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) scores.emplace_back(sqlite3_column_int(st, 0), sqlite3_column_int64(st, 1));
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(scores[0].first, 161);
  EXPECT_LT(scores[0].second, 0);
  fs::remove_all(run.dir);
}

}  // namespace
