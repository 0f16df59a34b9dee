// What the commentary and the driving school say, as a player hears it: the clips of each
// phrase in the order they sound, the panel showing what is said, recorded phrases and
// synthesised lines taking turns instead of talking over each other, and every lesson
// sentence heard whole before the next step.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using scenario::BaseName;

// A JSON array of strings as the trace writes it.
std::vector<std::string> StrList(const scenario::Event& e, const std::string& key) {
  const std::string raw = e.Get(key);
  std::vector<std::string> out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '"') continue;
    std::string s;
    for (++i; i < raw.size() && raw[i] != '"'; ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      s += raw[i];
    }
    out.push_back(s);
  }
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x;
  return s;
}

// One voice as heard: from its start to its end, or to whatever cut it.
struct Voice {
  long from = 0, to = 0;
  long ms = 0;  // its whole length, cut or not
  bool line = false;  // a synthesised line; else a recorded phrase
  std::string text;
  std::vector<std::string> clips;
};

std::vector<Voice> Voices(const scenario::Run& run) {
  std::vector<Voice> out;
  int phrase = -1, line = -1;
  auto cut = [&](int& at, long t) {
    if (at >= 0 && out[static_cast<size_t>(at)].to > t) out[static_cast<size_t>(at)].to = t;
    at = -1;
  };
  for (const auto& e : run.events) {
    const bool isPhrase = e.kind == "phrase", isLine = e.kind == "line";
    if (isPhrase || isLine) {
      cut(isPhrase ? phrase : line, e.t);
      Voice v;
      v.from = e.t;
      v.ms = e.Int("ms");
      v.to = e.t + v.ms;
      v.line = isLine;
      v.clips = StrList(e, "clips");
      v.text = isLine ? e.Get("text") : Joined(StrList(e, "texts"));
      out.push_back(v);
      (isPhrase ? phrase : line) = static_cast<int>(out.size()) - 1;
    } else if (e.kind == "stop_speech") {
      cut(line, e.t);
    } else if (e.kind == "sound" && e.Get("op") == "stop" && e.Int("slot") == 0 &&
               BaseName(e.Get("file")) == "mem.zwv") {
      cut(phrase, e.t);
    }
  }
  return out;
}

// Every phrase that sounds at the same time as a line, as "phrase / line" texts.
std::vector<std::string> Overlaps(const std::vector<Voice>& voices) {
  std::vector<std::string> out;
  for (const auto& a : voices)
    for (const auto& b : voices)
      if (!a.line && b.line && a.from < b.to && b.from < a.to)
        out.push_back(std::to_string(a.from) + " " + a.text + " / " + std::to_string(b.from) + " " + b.text);
  return out;
}

TEST(SpeechFlow, TheEnduranceStartIsHeardInOrderAndLinesWaitForPhrases) {
  std::ostringstream script;
  const long race = scenario::ToEnduranceRace(script);
  // Full throttle and no steering: the walls give damage lines between the phrases.
  script << race + 11000 << " hold Up 120000\n";
  script << race + 135000 << " end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_GL_FAIL=all"};
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);

  const std::vector<Voice> voices = Voices(run);
  const Voice* start = nullptr;
  for (const auto& v : voices)
    if (!v.line && v.from >= race && !start) start = &v;
  ASSERT_NE(start, nullptr);
  ASSERT_EQ(start->clips.size(), 2u);
  EXPECT_EQ(start->clips[0], "51-10-1");  // 10分 first, then the race
  EXPECT_EQ(start->text, "10分の耐久レース、スタート！");

  // What the panel shows is heard: a comment made while another voice sounds waits its turn.
  int shown = 0;
  for (const auto& e : run.Of("panel")) {
    if (e.Get("text").find("ボディ") != std::string::npos) continue;  // the damage line's own text
    bool heard = false;
    for (const auto& v : voices)
      if (!v.line && v.from >= e.t && v.from <= e.t + 6000) heard = true;
    EXPECT_TRUE(heard) << e.t << " " << e.Get("text");
    ++shown;
  }
  EXPECT_GT(shown, 5);

  int lines = 0;
  for (const auto& v : voices) lines += v.line ? 1 : 0;
  EXPECT_GE(lines, 4);  // 1, 1:30 and 2 minutes, and some damage
  EXPECT_EQ(Overlaps(voices), std::vector<std::string>());
  std::filesystem::remove_all(run.dir);
}

// The test course bends right, right, then back left by some 55 degrees (pieces 117 to 135):
// each bend is called on the side it turns.
TEST(SpeechFlow, TheTestCourseHasItsBendsAnnouncedOnTheSideTheyTurn) {
  const long enter = 2500;
  std::ostringstream script;
  script << "100 answer 1\n";  // the box that says the display could not be made
  for (long t = 1000; t < 2200; t += 300) script << t << " key Down\n";  // to テスト走行
  script << enter << " key Enter\n";
  script << enter + 9500 << " hold Up 60000\n";
  script << enter + 70000 << " end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_GL_FAIL=all"};
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  std::vector<std::string> bends;
  for (const auto& v : Voices(run))
    for (const auto& c : v.clips)
      if (c.rfind("13-", 0) == 0) bends.push_back(v.text);
  ASSERT_EQ(bends.size(), 3u) << ::testing::PrintToString(bends);
  EXPECT_NE(bends[0].find("右カーブ"), std::string::npos) << bends[0];
  EXPECT_NE(bends[1].find("右カーブ"), std::string::npos) << bends[1];
  EXPECT_NE(bends[2].find("左カーブ"), std::string::npos) << bends[2];
  std::filesystem::remove_all(run.dir);
}

TEST(SpeechFlow, TheLessonIsHeardWholeAndItsRepairBoxIsPickedUp) {
  // The whole lesson: five down to 走り方教室, then the script runs to its end by itself.
  const long enter = 2500, box = enter + 287000;
  std::ostringstream script;
  script << "100 answer 1\n";  // the box that says the display could not be made
  for (long t = 1000; t < 2500; t += 300) script << t << " key Down\n";
  script << enter << " key Enter\n";
  script << box + 500 << " hold Up 4000\n";  // toward the repair box's sound
  const long fire = enter + 342000;           // "前を走る車に、Sキーでミサイルを撃ってみましょう。"
  script << fire + 500 << " key S\n";        // fired while the sentence is still heard
  script << enter + 400000 << " end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_GL_FAIL=all"};
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);

  const std::vector<Voice> voices = Voices(run);
  std::vector<const Voice*> lesson;
  for (const auto& v : voices)
    if (!v.line && !v.clips.empty() && v.clips[0].rfind("20", 0) == 0 && v.clips[0][3] == '-') lesson.push_back(&v);
  ASSERT_GT(lesson.size(), 80u);
  // Every sentence ends before the next step's begins, whatever voice made the clips.
  for (size_t i = 0; i + 1 < lesson.size(); ++i)
    EXPECT_LE(lesson[i]->from + lesson[i]->ms, lesson[i + 1]->from)
        << lesson[i]->text << " runs into " << lesson[i + 1]->text;
  EXPECT_EQ(Overlaps(voices), std::vector<std::string>());
  // The launch comment waits for the sentence it came in; the sentence is heard whole.
  const Voice* asked = nullptr;
  const Voice* launch = nullptr;
  for (const Voice* v : lesson)
    if (v->from == fire) asked = v;
  for (const auto& v : voices)
    if (!launch && !v.line && v.from > fire && !v.clips.empty() && v.clips.back().rfind("100-5-", 0) == 0) launch = &v;
  ASSERT_NE(asked, nullptr);
  ASSERT_NE(launch, nullptr);
  EXPECT_EQ(asked->to, asked->from + asked->ms);
  EXPECT_GE(launch->from, asked->from + asked->ms);

  // With the default guide setting the beep sounds on the road's side: steer toward it.
  ASSERT_GT(lesson.size(), 12u);
  EXPECT_EQ(lesson[12]->clips, std::vector<std::string>{"202-100-1"});
  EXPECT_EQ(lesson[12]->text.find("逆"), std::string::npos) << lesson[12]->text;

  // The repair box of the item lesson sounds as the car nears it and is taken.
  long looped = -1, taken = -1;
  for (const auto& e : run.Of("sound")) {
    const std::string f = BaseName(e.Get("file"));
    if (looped < 0 && e.t >= box && e.Get("op") == "loop" && f == "powerupwhile.zwv") looped = e.t;
    if (taken < 0 && e.t >= box && e.Get("op") == "play" && f == "kaihuku.zwv") taken = e.t;
  }
  EXPECT_GE(looped, box);
  EXPECT_GT(taken, looped);
  EXPECT_LT(taken, box + 10000);  // before the next box's step
  std::filesystem::remove_all(run.dir);
}

}  // namespace
