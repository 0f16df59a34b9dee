// Speech and phrases as the ear gets them from the loopback mix: a phrase put together while
// the last one still sounds leaves that one alone, a cut line fades out instead of clicking,
// and the credits let each line finish before the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/text.h"
#include "screens/ZuvRaceStaffRoll.h"
#include "sound/AquesTalk.h"
#include "sound_fixture.h"

namespace {

using soundtest::Mix;

std::vector<int16_t> Level(int16_t v, double seconds, int rate = 8000) {
  return std::vector<int16_t>(static_cast<size_t>(seconds * rate), v);
}

// The level in the middle of a rendered span (away from the resampler's edges).
double MidLevel(const Mix& m) { return m.left.empty() ? 0 : std::fabs(m.left[m.left.size() / 2]); }

// The largest step between two neighbouring output samples.
double LargestStep(const Mix& m) {
  double step = 0;
  for (size_t i = 1; i < m.left.size(); ++i) step = std::max(step, double(std::fabs(m.left[i] - m.left[i - 1])));
  return step;
}

class SpeechBuffer : public soundtest::LoopbackTest {};

TEST_F(SpeechBuffer, AHeldBufferPlaysOnUntilItIsPlayedAgain) {
  ASSERT_NE(plat::OpenAudioDevice(), nullptr);
  const auto quiet = soundtest::Samples16(Level(3000, 1.0)), loud = soundtest::Samples16(Level(9000, 1.0));
  for (bool hold : {true, false}) {
    plat::SoundBuffer b = plat::SoundBuffer::Create(plat::VoiceKind::Stereo, {8000, 16}, quiet.data(), quiet.size());
    b.HoldWrites(hold);
    ASSERT_TRUE(b.Play(false));
    EXPECT_NEAR(MidLevel(Mix::Render(0.2)), 3000, 100);
    b.Write(0, loud.data(), loud.size());
    if (hold) {
      EXPECT_NEAR(MidLevel(Mix::Render(0.2)), 3000, 100) << "what sounds is left alone";
      b.Stop();
      b.SetCurrentPosition(0);
      b.Play(false);
      EXPECT_NEAR(MidLevel(Mix::Render(0.2)), 9000, 100);
    } else {
      // Heard at once, and from where it was: it still ends one second after it began.
      EXPECT_NEAR(MidLevel(Mix::Render(0.5)), 9000, 100);
      const Mix end = Mix::Render(0.4);  // 0.7 s to 1.1 s
      EXPECT_NEAR(std::fabs(end.left[end.left.size() / 2]), 9000, 100);
      EXPECT_NEAR(std::fabs(end.left.back()), 0, 1);
    }
  }
}

TEST_F(SpeechBuffer, APlayLengthSendsAndPlaysOnlyThatMuch) {
  ASSERT_NE(plat::OpenAudioDevice(), nullptr);
  const auto level = soundtest::Samples16(Level(5000, 1.0));
  plat::SoundBuffer b = plat::SoundBuffer::Create(plat::VoiceKind::Stereo, {8000, 16}, level.data(), level.size());
  b.SetPlayLength(2 * 1600);  // the first 0.2 s
  b.SetCurrentPosition(0);
  ASSERT_TRUE(b.Play(false));
  EXPECT_NEAR(MidLevel(Mix::Render(0.1)), 5000, 100);
  const Mix rest = Mix::Render(0.2);
  EXPECT_NEAR(std::fabs(rest.left.back()), 0, 1);
  EXPECT_EQ(b.GetStatus(), 0u);  // over at its length, not after the whole second
  EXPECT_EQ(b.Bytes(), level.size());  // the rest is still there to write into
}

std::vector<std::vector<int16_t>> g_waves;  // what the stand-in synthesiser gives, in turn
std::vector<std::string> g_said;
unsigned char* ScriptedSynthe(const char* cp932, int, int* size) {
  g_said.push_back(plat::Cp932ToUtf8(cp932));
  const std::vector<int16_t> w = g_waves.empty() ? Level(2000, 2.6) : g_waves.front();
  if (!g_waves.empty()) g_waves.erase(g_waves.begin());
  auto* out = new unsigned char[w.size() * 2];
  std::copy_n(reinterpret_cast<const unsigned char*>(w.data()), w.size() * 2, out);
  *size = static_cast<int>(w.size() * 2);
  return out;
}
void FreeScripted(unsigned char* w) { delete[] w; }

class SpokenLines : public soundtest::LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    g_said.clear();
    g_waves.clear();
    g_AquesTalkDll.SetSynthesizerForTest(ScriptedSynthe, FreeScripted);
    g_AquesTalkDll.m_Sound.m_nDevice = 1;
    ASSERT_EQ(g_AquesTalkDll.m_Sound.OpenDevice(Window()), 1);
  }
  void TearDown() override {
    g_AquesTalkDll.m_Sound.m_pDSBuffer[SpeechSlot].Release();
    g_AquesTalkDll.SetSynthesizerForTest(nullptr, nullptr);
    LoopbackTest::TearDown();
  }
};

TEST_F(SpokenLines, ALineCutOffFadesOutInsteadOfClicking) {
  for (bool stop : {false, true}) {
    g_waves = {Level(12000, 1.0), Level(0, 0.5)};
    ASSERT_EQ(g_AquesTalkDll.Speak("あ"), 1);
    EXPECT_NEAR(MidLevel(Mix::Render(0.1)), 12000, 200);
    if (stop) g_AquesTalkDll.StopSpeech();
    else ASSERT_EQ(g_AquesTalkDll.Speak("い"), 1);  // a silent line in its place
    const Mix cut = Mix::Render(0.05);
    // A step of 12000 in one sample is a click; a few ms of fade take it in small steps.
    EXPECT_LT(LargestStep(cut), 1500) << (stop ? "stopped" : "cut");
    EXPECT_NEAR(std::fabs(cut.left.back()), 0, 1);
  }
}

TEST_F(SpokenLines, TheCreditsLetEveryLineFinishBeforeTheNext) {
  CZuvRaceStaffRoll roll;
  roll.Init();
  g_said.clear();
  // Every line lasts 2.6 s, a little longer than the 2.5 s the roll takes between two lines.
  std::vector<long> at;
  long ms = 0;
  for (int tick = 0; tick < 1000; ++tick, ms += 100) {
    const size_t before = g_said.size();
    roll.Tick();
    if (g_said.size() > before) at.push_back(ms);
    Mix::Render(0.1);
  }
  std::vector<std::string> expected;
  for (const auto& r : roll.m_arReading)
    if (!CZuvAquesTalkDll2::PrepareText(r).empty()) expected.push_back(CZuvAquesTalkDll2::PrepareText(r));
  expected.push_back("エンターかエスケープでメニューにもどります");  // the way out, once the roll has ended
  EXPECT_EQ(g_said, expected);  // none left out
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 2600) << g_said[i];
}

}  // namespace
