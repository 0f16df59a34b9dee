// The control socket: the game driven line by line from another program, with virtual time
// standing still between commands. What it runs must be what a script with the same keys at
// the same times runs, and the mix of each step must be the samples the run's WAV receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control_client.h"
#include "harness.h"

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

// A session as a script: menu keys, a held key with its auto-repeat, the end. Controlled()
// below sends the same as commands.
const char* const kScript =
    "500 key Down\n"
    "1500 hold Up 800\n"
    "2700 key Down\n"
    "4000 end\n";

struct StepRun {
  scenario::Run run;
  std::vector<int16_t> mix;  // the steps' answers, joined
  std::vector<size_t> stepFrames;
  std::vector<int16_t> wav;
  std::string hello;
  bool closed = false;
};

// The script above, as commands; `noise` adds malformed commands between them, which must change nothing.
StepRun Controlled(bool noise) {
  StepRun out;
  std::string wav = (fs::temp_directory_path() / ("tarvel_ctl_mix_" + std::to_string(::getpid()) + "_" + std::to_string(noise) + ".wav")).string();
  scenario::Options opt;
  opt.env = {"TARVEL_AUDIO_OUT=" + wav};
  auto step = [&](Controller& c, uint32_t ms) {
    std::vector<int16_t> m;
    ASSERT_TRUE(c.Step(ms, &m));
    out.stepFrames.push_back(m.size() / 2);
    out.mix.insert(out.mix.end(), m.begin(), m.end());
  };
  out.run = scenario::RunControlled(opt, [&](Controller& c, const std::string&) {
    out.hello = c.Hello();
    const char* const bad[] = {"",       "jump",   "step",      "step 0",  "step 10001", "step -5",
                               "step 1.5", "step 50 x", "key Nope", "key",    "answer 2",   "down",
                               "up Down", "shot",   "end now",   "STEP 50"};
    auto noiseHere = [&] {
      if (!noise) return;
      for (const char* b : bad) EXPECT_EQ(c.Command(b).rfind("error ", 0), 0u) << "'" << b << "'";
    };
    noiseHere();
    step(c, 500);
    EXPECT_EQ(c.Command("key Down"), "ok");
    step(c, 1000);
    EXPECT_EQ(c.Command("down Up"), "ok");
    noiseHere();
    EXPECT_EQ(c.Command("down Up").rfind("error ", 0), 0u) << "a held key is not pressed twice";
    step(c, 800);
    EXPECT_EQ(c.Command("up Up"), "ok");
    step(c, 400);
    EXPECT_EQ(c.Command("key Down"), "ok");
    step(c, 1300);
    noiseHere();
    c.Raw("end\n");
    out.closed = c.ClosedByGame();
  });
  out.wav = WavSamples(wav);
  fs::remove(wav);
  return out;
}

TEST(ControlSocket, StepsRunWhatAScriptRunsAndAnswerTheMixTheWavReceives) {
  std::string wav = (fs::temp_directory_path() / ("tarvel_ctl_script_" + std::to_string(::getpid()) + ".wav")).string();
  scenario::Options opt;
  opt.env = {"TARVEL_AUDIO_OUT=" + wav};
  scenario::Run scripted = scenario::RunGame(kScript, opt);
  std::vector<int16_t> scriptWav = WavSamples(wav);
  fs::remove(wav);
  ASSERT_EQ(scripted.exitCode, 0);

  StepRun c = Controlled(false);
  EXPECT_EQ(c.hello, "hello rate=48000 channels=2 format=s16le");
  ASSERT_EQ(c.run.exitCode, 0);
  EXPECT_TRUE(c.closed) << "the game hangs up after end";
  EXPECT_EQ(c.stepFrames, (std::vector<size_t>{500 * kFramesPerMs, 1000 * kFramesPerMs, 800 * kFramesPerMs,
                                               400 * kFramesPerMs, 1300 * kFramesPerMs}));
  EXPECT_EQ(c.mix, c.wav) << "each step answers exactly the samples the WAV receives";
  EXPECT_EQ(c.wav, scriptWav) << "the same mix as the script's";
  EXPECT_EQ(scenario::TraceLines(c.run), scenario::TraceLines(scripted)) << "the same trace as the script's";
  // The held key was heard repeating: the menu read a line at each auto-repeat.
  EXPECT_GT(scripted.Spoken().size(), 6u);
}

TEST(ControlSocket, MalformedCommandsAnswerAnErrorAndChangeNothing) {
  StepRun clean = Controlled(false);
  StepRun noisy = Controlled(true);
  ASSERT_EQ(noisy.run.exitCode, 0);
  EXPECT_EQ(scenario::TraceLines(noisy.run), scenario::TraceLines(clean.run));
  EXPECT_EQ(noisy.mix, clean.mix);
}

TEST(ControlSocket, AGameThatEndsByItselfHangsUpAfterItsLastAnswer) {
  // The last menu item ends the game at once: the Enter is answered, then the socket closes.
  std::string enterAnswer;
  bool stepAnswered = true, closed = false;
  scenario::Run run = scenario::RunControlled({}, [&](Controller& c, const std::string&) {
    std::vector<int16_t> m;
    ASSERT_TRUE(c.Step(300, &m));
    EXPECT_EQ(c.Command("up Up").rfind("error ", 0), 0u) << "a key never pressed is not released";
    for (int i = 0; i < 12; ++i) EXPECT_EQ(c.Command("key Down"), "ok");  // to the last item, 終了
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

TEST(ControlSocket, NoControllerListeningEndsTheStartWithAnError) {
  scenario::Options opt;
  opt.env = {"TARVEL_CONTROL=" + (fs::temp_directory_path() / "tarvel_nobody_listens").string()};
  scenario::Run run = scenario::RunGame("", opt);
  EXPECT_NE(run.exitCode, 0);
}

}  // namespace
