// The control socket: the game driven line by line from another program, with virtual time
// standing still between commands. What it runs must be what a script with the same keys at
// the same times runs (in the menus and in a race), and the mix of each step must be the
// samples the run's WAV receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control_client.h"
#include "harness.h"
#include "screens/ZuvRaceMenuItems.h"

namespace fs = std::filesystem;

namespace {

using scenario::Controller;

constexpr size_t kFramesPerMs = 48;

// The samples of a WAV the game wrote (after its 44-byte header).
std::vector<int16_t> WavSamples(const std::string& path) {
  std::string all = scenario::ReadAll(path);
  std::vector<int16_t> out;
  if (all.size() < 44) return out;
  out.resize((all.size() - 44) / 2);
  std::memcpy(out.data(), all.data() + 44, out.size() * 2);
  return out;
}

// A session: commands at virtual times. Run once as a script, once over the socket.
struct Act {
  long at;
  std::string cmd;  // "key X", "down X", "up X" or "end"
};
struct Session {
  const char* name;
  std::vector<Act> acts;
};

// Menu keys, a held key with its auto-repeat, the end.
const Session kMenu = {"Menu", {{500, "key Down"}, {1500, "down Up"}, {2300, "up Up"}, {2700, "key Down"}, {4000, "end"}}};
// Into race 1, through the start, throttle held with a steer each way against the walls.
const Session kRace = {"Race",
                       {{1000, "key Enter"}, {2000, "key Enter"}, {3000, "key Enter"}, {9000, "down Up"},
                        {15000, "down Left"}, {15700, "up Left"}, {18000, "down Right"}, {18900, "up Right"},
                        {23000, "up Up"}, {24000, "end"}}};

// The session as script lines: a down and its up become one hold.
std::string ScriptOf(const Session& session) {
  const std::vector<Act>& s = session.acts;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const std::string verb = s[i].cmd.substr(0, s[i].cmd.find(' '));
    const std::string key = s[i].cmd.substr(s[i].cmd.find(' ') + 1);
    if (verb == "down") {
      for (size_t j = i + 1; j < s.size(); ++j)
        if (s[j].cmd == "up " + key) out += std::to_string(s[i].at) + " hold " + key + " " + std::to_string(s[j].at - s[i].at) + "\n";
    } else if (verb != "up") {
      out += std::to_string(s[i].at) + " " + s[i].cmd + "\n";
    }
  }
  return out;
}

struct StepRun {
  scenario::Run run;
  std::vector<int16_t> mix;  // the steps' answers, joined
  std::vector<size_t> stepFrames;
  std::vector<int16_t> wav;
  std::string hello;
  bool closed = false;
};

std::string WavPath(const char* what) {
  return (fs::temp_directory_path() / ("tarvel_ctl_" + std::string(what) + "_" + std::to_string(::getpid()) + ".wav"))
      .string();
}

// The session as commands; `noise` adds malformed commands between them, which must change nothing.
// Without `takeMix` the controller is a bot: it asks for no mix and no WAV is written.
StepRun Controlled(const Session& session, bool noise, bool takeMix = true) {
  StepRun out;
  std::string wav = WavPath(noise ? "noisy" : "clean");
  scenario::Options opt;
  opt.env = {takeMix ? "TARVEL_AUDIO_OUT=" + wav : "TARVEL_CONTROL_MIX=off"};
  out.run = scenario::RunControlled(opt, [&](Controller& c, const std::string&) {
    out.hello = c.Hello();
    const char* const bad[] = {"",       "jump",   "step",      "step 0",  "step 10001", "step -5",
                               "step 1.5", "step 50 x", "key Nope", "key",    "answer 2",   "down",
                               "up Down", "shot",   "end now",   "STEP 50"};
    long now = 0;
    for (const Act& a : session.acts) {
      for (long left = a.at - now; left > 0;) {
        const long ms = std::min(left, 10000L);
        std::vector<int16_t> m;
        ASSERT_TRUE(c.Step(static_cast<uint32_t>(ms), &m));
        out.stepFrames.push_back(m.size() / 2);
        out.mix.insert(out.mix.end(), m.begin(), m.end());
        left -= ms;
      }
      now = a.at;
      if (noise) {
        for (const char* b : bad) EXPECT_EQ(c.Command(b).rfind("error ", 0), 0u) << "'" << b << "'";
      }
      if (a.cmd == "end") {
        c.Raw("end\n");
        out.closed = c.ClosedByGame();
        return;
      }
      EXPECT_EQ(c.Command(a.cmd), "ok") << a.cmd;
      if (a.cmd.rfind("down ", 0) == 0) {
        EXPECT_EQ(c.Command(a.cmd).rfind("error ", 0), 0u) << "a held key is not pressed twice";
      }
    }
  });
  if (takeMix) out.wav = WavSamples(wav);
  fs::remove(wav);
  return out;
}

class ControlSession : public ::testing::TestWithParam<Session> {};

TEST_P(ControlSession, StepsRunWhatAScriptRunsAndAnswerTheMixTheWavReceives) {
  const Session& session = GetParam();
  std::string wav = WavPath("script");
  scenario::Options opt;
  opt.env = {"TARVEL_AUDIO_OUT=" + wav};
  scenario::Run scripted = scenario::RunGame(ScriptOf(session), opt);
  std::vector<int16_t> scriptWav = WavSamples(wav);
  fs::remove(wav);
  ASSERT_EQ(scripted.exitCode, 0);

  StepRun c = Controlled(session, false);
  EXPECT_EQ(c.hello, "hello rate=48000 channels=2 format=s16le");
  ASSERT_EQ(c.run.exitCode, 0);
  EXPECT_TRUE(c.closed) << "the game hangs up after end";
  std::vector<size_t> want;
  long now = 0;
  for (const Act& a : session.acts) {
    for (long left = a.at - now; left > 0; left -= 10000) want.push_back(std::min(left, 10000L) * kFramesPerMs);
    now = a.at;
  }
  EXPECT_EQ(c.stepFrames, want) << "each step answers exactly its span";
  EXPECT_EQ(c.mix, c.wav) << "the steps' answers are the samples the WAV receives";
  EXPECT_TRUE(c.wav == scriptWav) << "the mix differs from the script's";
  EXPECT_EQ(scenario::TraceLines(c.run), scenario::TraceLines(scripted)) << "the same trace as the script's";
  EXPECT_GT(scripted.Spoken().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ControlSocket, ControlSession, ::testing::Values(kMenu, kRace),
                         [](const ::testing::TestParamInfo<Session>& i) { return std::string(i.param.name); });

TEST(ControlSocket, MalformedCommandsAnswerAnErrorAndChangeNothing) {
  StepRun clean = Controlled(kMenu, false);
  StepRun noisy = Controlled(kMenu, true);
  ASSERT_EQ(noisy.run.exitCode, 0);
  EXPECT_EQ(scenario::TraceLines(noisy.run), scenario::TraceLines(clean.run));
  EXPECT_EQ(noisy.mix, clean.mix);
}

TEST(ControlSocket, ABotThatTakesNoMixGetsEmptyStepsAndTheSameRace) {
  // Nobody hears this run's mix, so it is made the cheap way; what sounds when must not move.
  StepRun heard = Controlled(kRace, false);
  StepRun bot = Controlled(kRace, false, false);
  ASSERT_EQ(bot.run.exitCode, 0);
  EXPECT_TRUE(bot.closed);
  EXPECT_EQ(bot.stepFrames, std::vector<size_t>(heard.stepFrames.size(), 0)) << "every step answers audio 0";
  EXPECT_FALSE(heard.run.Of("sound").empty());
  EXPECT_EQ(scenario::TraceLines(bot.run), scenario::TraceLines(heard.run));
}

TEST(ControlSocket, AGameThatEndsByItselfHangsUpAfterItsLastAnswer) {
  // The last menu item ends the game at once: the Enter is answered, then the socket closes.
  std::string enterAnswer;
  bool stepAnswered = true, closed = false;
  scenario::Run run = scenario::RunControlled({}, [&](Controller& c, const std::string&) {
    std::vector<int16_t> m;
    ASSERT_TRUE(c.Step(300, &m));
    EXPECT_EQ(c.Command("up Up").rfind("error ", 0), 0u) << "a key never pressed is not released";
    for (int i = 0; i < main_menu::kQuit; ++i) EXPECT_EQ(c.Command("key Down"), "ok");
    ASSERT_TRUE(c.Step(300, &m));
    enterAnswer = c.Command("key Enter");
    closed = c.ClosedByGame();
    stepAnswered = c.Step(100, &m);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(enterAnswer, "ok");
  EXPECT_TRUE(closed);
  EXPECT_FALSE(stepAnswered);
  EXPECT_EQ(run.Of("exit").size(), 1u);
}

TEST(ControlSocket, AKeyThatOpensABoxIsAnsweredAtOnceAndTheBoxByALaterCommand) {
  // F10, Left, Up: バージョン情報 in the window menu; its Enter opens the version box.
  std::string enter, answer, after;
  bool steppedInTheBox = false;
  scenario::Run run = scenario::RunControlled({}, [&](Controller& c, const std::string&) {
    std::vector<int16_t> m;
    ASSERT_TRUE(c.Step(500, &m));
    for (const char* k : {"key F10", "key Left", "key Up"}) {
      ASSERT_EQ(c.Command(k), "ok");
      ASSERT_TRUE(c.Step(200, &m));
    }
    enter = c.Command("key Enter");
    steppedInTheBox = c.Step(300, &m);
    answer = c.Command("answer 1");
    ASSERT_TRUE(c.Step(300, &m));
    after = c.Command("key Down");
    ASSERT_TRUE(c.Step(300, &m));
  });
  EXPECT_EQ(enter, "ok");
  EXPECT_TRUE(steppedInTheBox) << "time runs while the box is open";
  EXPECT_EQ(answer, "ok");
  EXPECT_EQ(after, "ok");
  auto boxes = run.Of("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Get("text").rfind("Tarvel2 Version", 0), 0u) << boxes[0].Get("text");
  EXPECT_EQ(boxes[0].Get("answer"), "1");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(ControlSocket, NoControllerListeningEndsTheStartWithAnError) {
  scenario::Options opt;
  opt.env = {"TARVEL_CONTROL=" + (fs::temp_directory_path() / "tarvel_nobody_listens").string()};
  scenario::Run run = scenario::RunGame("", opt);
  EXPECT_NE(run.exitCode, 0);
}

}  // namespace
