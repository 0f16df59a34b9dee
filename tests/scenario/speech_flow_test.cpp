// What the commentary and the driving school say, as a player hears it: the clips of each
// phrase in the order they sound, the panel showing what is said, recorded phrases and
// synthesised lines taking turns instead of talking over each other, and every lesson
// sentence heard whole before the next step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control_client.h"
#include "harness.h"
#include "screens/ZuvRaceMenuItems.h"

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
  // Alone on the road: no place, leader, gap or battle is told, and the speed band says
  // nothing of being on top.
  for (const auto& v : voices)
    for (const auto& c : v.clips)
      for (const char* rival : {"18-", "15-", "17-", "31-3-", "31-4-", "55-"})
        EXPECT_NE(c.rfind(rival, 0), 0u) << v.from << " " << v.text;
  std::filesystem::remove_all(run.dir);
}

// The test course bends right, right, then back left by some 55 degrees (pieces 117 to 135):
// each bend is called on the side it turns.
TEST(SpeechFlow, TheTestCourseHasItsBendsAnnouncedOnTheSideTheyTurn) {
  const long enter = 2500;
  std::ostringstream script;
  script << "100 answer 1\n";  // the box that says the display could not be made
  scenario::MenuCursorTo(script, 1000, "テスト走行");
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

// The guide key's line takes its turn: pressed twice while the start phrase sounds, the newer
// mode alone is said once the phrase has ended; pressed in a silence, it is said at once.
TEST(SpeechFlow, TheGuideKeysLineWaitsForThePhraseAndIsHeardAtOnceInSilence) {
  const long enter = 2500;
  std::ostringstream script;
  script << "100 answer 1\n";  // the box that says the display could not be made
  scenario::MenuCursorTo(script, 1000, "テスト走行");
  script << enter << " key Enter\n";
  script << enter + 500 << " key X\n" << enter + 1000 << " key X\n";  // automatic -> near -> middle
  const long quiet = enter + 7000;
  script << quiet << " key X\n";  // -> long
  script << enter + 9000 << " end\n";
  scenario::Options opt;
  opt.env = {"TARVEL_GL_FAIL=all"};
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  const std::vector<Voice> voices = Voices(run);
  const Voice* start = nullptr;
  std::vector<const Voice*> modes;
  for (const auto& v : voices) {
    if (!v.line && v.from == enter) start = &v;
    if (v.line && v.text.find("モードにへんこう") != std::string::npos) modes.push_back(&v);
  }
  ASSERT_NE(start, nullptr);
  ASSERT_GT(start->from + start->ms, enter + 1000);  // both presses came while it sounded
  EXPECT_EQ(start->to, start->from + start->ms);       // heard whole
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0]->text, "ちゅうきょりモードにへんこう");
  EXPECT_GE(modes[0]->from, start->from + start->ms);
  EXPECT_LE(modes[0]->from, start->from + start->ms + 200);
  EXPECT_EQ(modes[1]->text, "ちょうきょりモードにへんこう");
  EXPECT_EQ(modes[1]->from, quiet);
  EXPECT_EQ(Overlaps(voices), std::vector<std::string>());
  std::filesystem::remove_all(run.dir);
}

// The whole lesson with a player who does what it asks: drives to the repair box and to the
// missile box, and fires only when asked the second time. Each of those steps waits for it;
// what happens is told in order, and nothing is said of the hidden cars.
// The whole lesson driven over the control socket: the player drives to the repair box and to
// the missile box and, when `fire`, fires at the second ask. `fired` is when S was pressed.
scenario::Run RunLesson(bool fire, long& enter, long& fired) {
  int askedToFire = 0;
  std::vector<std::pair<long, std::string>> plan;  // (time, command) still to come
  scenario::Run run = scenario::RunControlled({}, [&](scenario::Controller& c, const std::string& dir) {
    std::vector<int16_t> mix;
    long now = 0;
    auto step = [&](uint32_t ms) {
      now += ms;
      return c.Step(ms, &mix);
    };
    if (!step(1000)) return;
    for (int i = 0; i < main_menu::kSchool; ++i)
      if (c.Command("key Down") != "ok" || !step(300)) return;
    if (c.Command("key Enter") != "ok") return;
    enter = now;
    std::ifstream trace(dir + "/trace.jsonl");
    std::string partial, line;
    long last = -1;
    auto drive = [&](long from) {
      plan.emplace_back(from, "down Up");
      plan.emplace_back(from + 3000, "up Up");
    };
    while (now < enter + 700000 && (last < 0 || now < last + 6000)) {
      if (!step(100)) return;
      while (std::getline(trace, line)) {
        if (trace.eof()) {  // still being written
          partial += line;
          break;
        }
        scenario::Event e;
        e.raw = partial + line;
        partial.clear();
        if (e.Get("kind") != "phrase") continue;
        const std::string first = StrList(e, "clips").empty() ? "" : StrList(e, "clips")[0];
        if (first == "206-4-1") drive(now + 500);
        if (first == "206-10-1") drive(now + 500);
        if (first == "206-15-1" && ++askedToFire == 2 && fire) {
          // Fired while the sentence asked again is still heard.
          plan.emplace_back(now + 500, "key S");
        }
        if (first == "207-2-1") last = now;
        if (first == "206-15-1" && askedToFire == 2 && fire) fired = now + 500;
      }
      trace.clear();
      for (auto it = plan.begin(); it != plan.end();) {
        if (it->first > now) {
          ++it;
          continue;
        }
        if (c.Command(it->second) != "ok") return;
        it = plan.erase(it);
      }
    }
    c.Command("end");
    c.ClosedByGame();
  });
  return run;
}

// A player who does what the lesson asks: each of those steps waits for it; what happens is
// told in order, and nothing is said of the hidden cars.
TEST(SpeechFlow, TheLessonWaitsForWhatItAsksAndTellsWhatHappens) {
  long enter = -1, fired = -1;
  scenario::Run run = RunLesson(true, enter, fired);
  ASSERT_GT(enter, 0);
  ASSERT_GT(fired, 0);

  const std::vector<Voice> voices = Voices(run);
  std::vector<const Voice*> lesson;
  auto said = [&](const std::string& clip) -> const Voice* {
    for (const auto& v : voices)
      if (!v.line && !v.clips.empty() && v.clips[0] == clip) return &v;
    return nullptr;
  };
  for (const auto& v : voices)
    if (!v.line && !v.clips.empty() && v.clips[0].rfind("20", 0) == 0 && v.clips[0][3] == '-') lesson.push_back(&v);
  ASSERT_GT(lesson.size(), 80u);
  // Every sentence ends before the next step's begins, whatever voice made the clips.
  for (size_t i = 0; i + 1 < lesson.size(); ++i)
    EXPECT_LE(lesson[i]->from + lesson[i]->ms, lesson[i + 1]->from)
        << lesson[i]->text << " runs into " << lesson[i + 1]->text;
  EXPECT_EQ(Overlaps(voices), std::vector<std::string>());
  // With the default guide setting the beep sounds on the road's side: steer toward it.
  EXPECT_EQ(lesson[12]->clips, std::vector<std::string>{"202-100-1"});

  auto played = [&](const char* file, long from) {
    for (const auto& e : run.Of("sound"))
      if (e.t >= from && e.Get("op") == "play" && BaseName(e.Get("file")) == file) return e.t;
    return -1L;
  };
  auto heardFrom = [&](const std::string& prefix, long from) -> const Voice* {
    for (const auto& v : voices)
      if (!v.line && v.from >= from && !v.clips.empty() && v.clips.back().rfind(prefix, 0) == 0) return &v;
    return nullptr;
  };
  // The repair box: asked for, taken, told; only then the next sentence.
  const Voice* repair = said("206-4-1");
  ASSERT_NE(repair, nullptr);
  const long repaired = played("kaihuku.zwv", repair->from);
  ASSERT_GT(repaired, repair->from);
  ASSERT_NE(said("206-5-1"), nullptr);
  EXPECT_GT(said("206-5-1")->from, repaired);
  ASSERT_NE(heardFrom("130-1-", repaired), nullptr);
  EXPECT_LT(heardFrom("130-1-", repaired)->from, repaired + 8000);
  // The missile box: the car may drive to it, and the lesson goes on once it is taken.
  const Voice* missileBox = said("206-10-1");
  ASSERT_NE(missileBox, nullptr);
  const long armed = played("getmissile.zwv", missileBox->from);
  ASSERT_GT(armed, missileBox->from);
  ASSERT_NE(said("206-11-1"), nullptr);
  EXPECT_GT(said("206-11-1")->from, armed);
  ASSERT_NE(heardFrom("130-5-", armed), nullptr);
  // Not fired at first: 15 s on the step asks again, and the shot comes while that is heard.
  // The launch waits for the sentence, and the question after it comes once the missile has
  // gone.
  std::vector<const Voice*> asks;
  for (const Voice* v : lesson)
    if (v->clips[0] == "206-15-1") asks.push_back(v);
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_GE(asks[1]->from - asks[0]->from, 15000);
  const Voice* fire = asks[1];
  EXPECT_EQ(fire->to, fire->from + fire->ms);
  const Voice* launch = heardFrom("100-5-", fired);
  ASSERT_NE(launch, nullptr);
  EXPECT_GE(launch->from, fire->from + fire->ms);
  // The car ahead stands to be hit: the hit is told after the launch, and only then asked
  // about; no miss is told.
  const Voice* hit = heardFrom("101-5-", fired);
  ASSERT_NE(hit, nullptr);
  EXPECT_GE(hit->from, launch->from + launch->ms);
  EXPECT_EQ(heardFrom("104-5-", fired), nullptr);
  ASSERT_NE(said("206-16-1"), nullptr);
  EXPECT_GE(said("206-16-1")->from, hit->from + hit->ms);
  // Car 3 stands hidden all through the lesson: nothing hits it and nothing names it.
  for (const auto& v : voices)
    for (const auto& clip : v.clips) EXPECT_NE(clip.rfind("3-3-", 0), 0u) << v.from << " " << v.text;
  std::filesystem::remove_all(run.dir);
}

// A player who never fires is not asked whether the shot hit: the lesson goes on to the next
// sentence, and no hit or miss is told.
TEST(SpeechFlow, TheLessonAsksNothingOfAShotNeverFired) {
  long enter = -1, fired = -1;
  scenario::Run run = RunLesson(false, enter, fired);
  ASSERT_GT(enter, 0);
  const std::vector<Voice> voices = Voices(run);
  long asked = -1, next = -1;
  for (const auto& v : voices) {
    if (v.line || v.clips.empty()) continue;
    for (const auto& clip : v.clips) {
      EXPECT_NE(clip, "206-16-1") << v.from;
      EXPECT_NE(clip.rfind("101-5-", 0), 0u) << v.from << " " << v.text;
      EXPECT_NE(clip.rfind("104-5-", 0), 0u) << v.from << " " << v.text;
      EXPECT_NE(clip.rfind("100-5-", 0), 0u) << v.from << " " << v.text;
    }
    if (v.clips[0] == "206-15-1") asked = v.from;
    if (v.clips[0] == "206-17-1") next = v.from;
  }
  ASSERT_GT(asked, 0);
  ASSERT_GT(next, asked);
  std::filesystem::remove_all(run.dir);
}

}  // namespace
