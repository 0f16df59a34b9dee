// What the player hears: the loopback mix of the sound player and the speech wrapper.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sound/AquesTalk.h"
#include "sound/SoundPlay.h"
#include "sound/SoundVolume.h"
#include "sound_fixture.h"

using namespace soundtest;

namespace {

constexpr int kRate = plat::detail::kLoopbackRate;

class SoundRender : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    for (int& v : g_SoundVolume.m_nSlotVolume) v = 0;
    tone_ = dir_.Write("tone.zwv", MonoWave16(Sine(441, 22050, 1.0, 8000), 22050));
  }
  // The tone looping in a positional slot of a player on the default device.
  void PlayPositionalTone(CSoundPlay& p, int slot) {
    ASSERT_EQ(p.OpenDevice(Window()), 1);
    p.AddFile(slot, tone_, 0);
    ASSERT_EQ(p.Play(slot, 1, 0), 1);
  }
  // `file` loaded into slot 0 of a plain stereo player (device 1), not yet playing.
  void LoadStereo(CSoundPlay& p, const std::string& file) {
    p.m_nDevice = 1;
    ASSERT_EQ(p.OpenDevice(Window()), 1);
    ASSERT_EQ(p.LoadSound(file, 0, 0), S_OK);
  }
  std::string tone_;
};

TEST_F(SoundRender, EachVirtualSpanRendersExactlyItsFrames) {
  // Virtual time moved before the device opens renders nothing.
  // Counted from now: other tests in this process may have moved virtual time on.
  uint32_t t = plat::GetTickCount();
  plat::detail::AdvanceVirtualTime(t += 10000);
  EXPECT_TRUE(plat::detail::TakeAudioCapture().empty());
  CSoundPlay p;
  ASSERT_EQ(p.OpenDevice(Window()), 1);
  plat::detail::AdvanceVirtualTime(t += 37);
  EXPECT_EQ(plat::detail::TakeAudioCapture().size(), 37u * 48 * 2);
  plat::detail::AdvanceVirtualTime(t += 1);
  plat::detail::AdvanceVirtualTime(t += 1000);
  EXPECT_EQ(plat::detail::TakeAudioCapture().size(), 1001u * 48 * 2);
}

TEST_F(SoundRender, PositionalSourceOnTheRightIsLouderOnTheRight) {
  CSoundPlay p;
  ASSERT_NO_FATAL_FAILURE(PlayPositionalTone(p, 3));
  ASSERT_NE(g_pListener, nullptr);
  EXPECT_TRUE(plat::GetAudioDeviceInfo().hrtf);
  ASSERT_EQ(p.SetListener(0, 0, 0, 0, 0, 1), 1);
  ASSERT_EQ(p.SetPosition(3, 2, 0, 0), 1);
  Mix m = Mix::Render(0.3);
  size_t from = kRate / 20;
  EXPECT_GT(Db(Rms(m.right, from), Rms(m.left, from)), 3.0);

  // Turned round (facing -z), the same source is on the left.
  p.SetListener(0, 0, 0, 0, 0, -1);
  m = Mix::Render(0.3);
  EXPECT_GT(Db(Rms(m.left, from), Rms(m.right, from)), 3.0);

  // Nearer is louder: full level within 5 units, 1/d from there out to 400, and no quieter
  // beyond, where a rival engine is no longer played anyway.
  p.SetListener(0, 0, 0, 0, 0, 1);
  auto levelAt = [&](float z) {
    p.SetPosition(3, 0, 0, z);
    return Rms(Mix::Render(0.3).left, from);
  };
  const double at1 = levelAt(1), at5 = levelAt(5), at40 = levelAt(40), at400 = levelAt(400), at4000 = levelAt(4000);
  EXPECT_NEAR(Db(at1, at5), 0.0, 0.5);
  EXPECT_NEAR(Db(at5, at40), 20 * std::log10(8.0), 1.5);
  EXPECT_GT(Db(at40, at400), 15.0);
  EXPECT_NEAR(Db(at400, at4000), 0.0, 0.5);
  p.StopSlot(3);
}

TEST_F(SoundRender, DopplerFollowsTheSpeedBetweenSourceAndListener) {
  // Velocities in units per update along +z, as the cars give them.
  struct Case {
    float listenerV, sourceZ, sourceV;
    double lo, hi;  // the heard pitch over the tone's own
    const char* what;
  } cases[] = {
      {9.5f, 40, 9.5f, 0.97, 1.03, "a rival ahead at the player's speed"},
      {58.0f, 40, 58.0f, 0.97, 1.03, "the same at the speed mode's top speed"},
      {9.5f, -40, 9.5f, 0.97, 1.03, "a rival behind at the player's speed"},
      {9.5f, 40, 0.0f, 1.1, 2.0, "driving up to a car that stands"},
      {9.5f, -40, 0.0f, 0.5, 0.9, "pulling away from a car that stands"},
      {9.5f, 40, 12.0f, 0.5, 0.99, "a faster car drawing away ahead"},
  };
  CSoundPlay p;
  ASSERT_NO_FATAL_FAILURE(PlayPositionalTone(p, 3));
  const size_t from = kRate / 10;
  for (const Case& c : cases) {
    ASSERT_EQ(p.SetListener(0, 0, 0, 0, 0, 1, 0, 0, c.listenerV), 1);
    p.SetPosition(3, 2, 0, c.sourceZ);
    p.SetVelocity(3, 0, 0, c.sourceV);
    const Mix m = Mix::Render(0.5);
    const std::vector<float>& louder = Rms(m.left, from) > Rms(m.right, from) ? m.left : m.right;
    const double ratio = Pitch(louder, from, louder.size(), kRate) / 441.0;
    EXPECT_GE(ratio, c.lo) << c.what;
    EXPECT_LE(ratio, c.hi) << c.what;
  }
  p.StopSlot(3);
  // A sound the game gives no velocity (a knock, a pick-up, a box's figure) keeps its pitch
  // while the player drives at it: only the engines are shifted.
  p.AddFile(4, tone_, 0);
  ASSERT_EQ(p.Play(4, 1, 0), 1);
  ASSERT_EQ(p.SetListener(0, 0, 0, 0, 0, 1, 0, 0, 9.5f), 1);
  p.SetPosition(4, 2, 0, 40);
  const Mix m = Mix::Render(0.5);
  const std::vector<float>& louder = Rms(m.left, from) > Rms(m.right, from) ? m.left : m.right;
  EXPECT_NEAR(Pitch(louder, from, louder.size(), kRate) / 441.0, 1.0, 0.03);
  p.SetListener(0, 0, 0, 0, 0, 1);
  p.StopSlot(4);
}

// The game sets its Doppler factor at its first positional load only: a device closed and
// opened again (the settings screen, a test after another) must still hear with it.
TEST_F(SoundRender, DopplerHoldsOnADeviceOpenedAgain) {
  auto drivingAtAStandingCar = [&] {
    CSoundPlay p;
    EXPECT_NO_FATAL_FAILURE(PlayPositionalTone(p, 3));
    EXPECT_EQ(p.SetListener(0, 0, 0, 0, 0, 1, 0, 0, 9.5f), 1);
    p.SetPosition(3, 2, 0, 40);
    p.SetVelocity(3, 0, 0, 0);
    const Mix m = Mix::Render(0.5);
    const std::vector<float>& louder = Rms(m.left, 0) > Rms(m.right, 0) ? m.left : m.right;
    const double ratio = Pitch(louder, kRate / 10, louder.size(), kRate) / 441.0;
    p.SetListener(0, 0, 0, 0, 0, 1);
    p.StopSlot(3);
    return ratio;
  };
  EXPECT_GT(drivingAtAStandingCar(), 1.1);
  plat::CloseAudioDevice();
  EXPECT_GT(drivingAtAStandingCar(), 1.1);
}

TEST_F(SoundRender, UnplacedPositionalSoundIsHeardAtFullLevelWhereverTheListenerIs) {
  // A menu click, never placed, after a race left the listener far away.
  CSoundPlay race, menu;
  ASSERT_EQ(race.OpenDevice(Window()), 1);
  race.AddFile(1, tone_, 0);
  race.Play(1, 0, 0);
  race.StopSlot(1);
  ASSERT_EQ(race.SetListener(5000, 0, 5000, 0, 0, 1), 1);
  ASSERT_EQ(menu.OpenDevice(Window()), 1);
  menu.AddFile(0, tone_, 0);
  ASSERT_EQ(menu.Play(0, 1, 0), 1);
  Mix far = Mix::Render(0.3);
  race.SetListener(0, 0, 0, 0, 0, 1);
  Mix near = Mix::Render(0.3);
  size_t from = kRate / 20;
  EXPECT_GT(Rms(far.left, from), 500.0);
  EXPECT_NEAR(Db(Rms(far.left, from), Rms(near.left, from)), 0.0, 0.5);
  menu.StopSlot(0);
}

TEST_F(SoundRender, PanMinus6999IsHeardOnTheLeft) {
  CSoundPlay p;
  ASSERT_NO_FATAL_FAILURE(LoadStereo(p, tone_));
  p.SetPan(0, -6999);
  ASSERT_EQ(p.Play(0, 1, 0), 1);
  Mix m = Mix::Render(0.3);
  size_t from = kRate / 20;
  // The far channel is lowered by 69.99 dB.
  EXPECT_GT(Rms(m.left, from), 1000.0);
  EXPECT_GT(Db(Rms(m.left, from), Rms(m.right, from) + 1e-3), 50.0);

  p.SetPan(0, 0);
  m = Mix::Render(0.3);
  EXPECT_NEAR(Db(Rms(m.left, from), Rms(m.right, from)), 0.0, 0.2);
  p.SetPan(0, 600);
  m = Mix::Render(0.3);
  EXPECT_NEAR(Db(Rms(m.right, from), Rms(m.left, from)), 6.0, 0.3);
  p.StopSlot(0);
}

TEST_F(SoundRender, FrequencyChangeMovesThePitch) {
  CSoundPlay p;
  ASSERT_NO_FATAL_FAILURE(LoadStereo(p, tone_));
  ASSERT_EQ(p.Play(0, 1, 0), 1);
  size_t from = kRate / 20;
  Mix m = Mix::Render(0.3);
  EXPECT_NEAR(Pitch(m.left, from, SIZE_MAX, kRate), 441.0, 2.0);

  // The first change of the run sets 1.1 times the buffer's own rate, whatever was asked.
  g_dwBaseFrequency = 0;
  p.SetFrequency(0, 5000);
  EXPECT_EQ(g_dwBaseFrequency, 22050u);
  m = Mix::Render(0.3);
  EXPECT_NEAR(Pitch(m.left, from, SIZE_MAX, kRate), 441.0 * 1.1, 3.0);

  p.SetFrequency(0, 11025);
  m = Mix::Render(0.3);
  EXPECT_NEAR(Pitch(m.left, from, SIZE_MAX, kRate), 441.0 * 0.55, 2.0);
  p.StopSlot(0);
}

TEST_F(SoundRender, VolumeMinus600IsSixDecibelsDown) {
  CSoundPlay p;
  ASSERT_NO_FATAL_FAILURE(LoadStereo(p, tone_));
  ASSERT_EQ(p.Play(0, 1, 0), 1);
  size_t from = kRate / 20;
  double full = Rms(Mix::Render(0.3).left, from);
  p.SetVolume(0, -600);
  EXPECT_EQ(g_SoundVolume.m_nSlotVolume[0], -600);
  double down = Rms(Mix::Render(0.3).left, from);
  EXPECT_NEAR(Db(down, full), -6.0, 0.2);
  p.StopSlot(0);
}

TEST_F(SoundRender, PlayingALoopAgainRestartsItFromItsBeginning) {
  // A click at the start of a long silence: heard again at once when the loop is replayed.
  std::vector<int16_t> s(22050, 0);
  for (int i = 0; i < 200; ++i) s[i] = (i & 8) ? 12000 : -12000;
  std::string click = dir_.Write("click.zwv", MonoWave16(s, 22050));
  CSoundPlay p;
  ASSERT_NO_FATAL_FAILURE(LoadStereo(p, click));
  p.Play(0, 1, 0);
  Mix::Render(0.25);
  p.Play(0, 1, 0);
  Mix m = Mix::Render(0.1);
  EXPECT_LT(Onset(m, 3000), size_t(kRate / 100));
  EXPECT_EQ(p.GetStatus(0), plat::SOUND_STATUS_PLAYING | plat::SOUND_STATUS_LOOPING);
  p.StopSlot(0);
  EXPECT_EQ(p.GetStatus(0), 0u);
}

// The speech library stood in for by a tone whose pitch tells which text it was.
unsigned char* FakeSynthe(const char* cp932, int speed, int* size) {
  std::string t(cp932);
  double hz = t == "a" ? 500 : 1000;
  double seconds = t == "a" ? 1.0 : 0.3;
  auto s = Sine(hz, 8000, seconds, 10000);
  auto* out = static_cast<unsigned char*>(std::malloc(s.size() * 2));
  std::memcpy(out, s.data(), s.size() * 2);
  *size = static_cast<int>(s.size() * 2);
  return out;
}
void FakeFree(unsigned char* p) { std::free(p); }

TEST_F(SoundRender, OfTwoSpeakCallsOnlyTheSecondIsHeardFromItsStart) {
  CZuvAquesTalkDll2 talk;
  talk.SetSynthesizerForTest(FakeSynthe, FakeFree);
  talk.m_hWnd = Window();
  talk.LoadEngine();
  ASSERT_EQ(talk.Speak("a"), 1);
  ASSERT_EQ(talk.Speak("b"), 1);
  EXPECT_EQ(talk.m_pWave, nullptr);  // given back at once
  Mix m = Mix::Render(0.6);
  size_t onset = Onset(m, 1000);
  ASSERT_NE(onset, SIZE_MAX);
  EXPECT_LT(onset, size_t(kRate / 1000));  // from its first millisecond
  EXPECT_NEAR(Pitch(m.left, 0, kRate / 4, kRate), 1000.0, 5.0);
  // The second text lasts 0.3 s; nothing of the first follows it.
  EXPECT_GT(Rms(m.left, kRate / 20, kRate / 4), 3000.0);
  EXPECT_LT(Rms(m.left, kRate * 35 / 100), 50.0);

  talk.Speak("a");
  Mix::Render(0.1);
  talk.StopSpeech();
  // Silent once its few milliseconds of fade-out are over.
  EXPECT_LT(Rms(Mix::Render(0.2).left, kRate / 100), 50.0);
}

}  // namespace
