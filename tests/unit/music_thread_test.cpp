// The music thread and its wave-out player, heard through the loopback mix.
#include <gtest/gtest.h>

#include <memory>

#include "platform/thread_queue.h"
#include "sound/SoundPlay.h"
#include "sound/SoundVolume.h"
#include "sound/WavPlayThread.h"
#include "sound/WaveFile.h"
#include "sound/ZuvMci.h"
#include "sound_fixture.h"

using namespace soundtest;

namespace {

constexpr int kRate = plat::detail::kLoopbackRate;
constexpr double kAmp = 8000;
const double kToneRms = kAmp / std::sqrt(2.0);

size_t At(double seconds) { return static_cast<size_t>(seconds * kRate); }

std::vector<uint8_t> MonoWave8(const std::vector<int16_t>& s, int rate) {
  std::vector<uint8_t> b;
  for (int16_t x : s) b.push_back(static_cast<uint8_t>(128 + x / 256));
  return Riff({Chunk("fmt ", Fmt(1, 1, rate, 8)), Chunk("data", b)});
}

class MusicThread : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    for (int& v : g_SoundVolume.m_nSlotVolume) v = 0;
    plat::detail::SetThreadQueueSync(true);
    SetSoundMessageHook([this](const std::string& text) { messages_.push_back(text); });
    low_ = dir_.Write("low.zwv", MonoWave16(Sine(441, 22050, 2.3, kAmp), 22050));
    high_ = dir_.Write("high.zwv", MonoWave16(Sine(882, 22050, 2.3, kAmp), 22050));
  }
  void TearDown() override {
    if (thread_) thread_->Join();
    thread_.reset();
    stereo_.reset();
    SetSoundMessageHook(nullptr);
    plat::detail::SetThreadQueueSync(false);
    LoopbackTest::TearDown();
  }
  // A thread as the game starts it; in stereo mode the menu's stereo device is open.
  CWavPlayThread& Start(bool directSound) {
    if (directSound) {
      stereo_ = std::make_unique<CSoundPlay>();
      stereo_->m_nDevice = 1;
      EXPECT_EQ(stereo_->OpenDevice(Window()), 1);
    } else {
      EXPECT_NE(plat::OpenAudioDevice(), nullptr);
    }
    thread_ = std::make_unique<CWavPlayThread>();
    thread_->m_bDirectSound = directSound ? 1 : 0;
    EXPECT_EQ(thread_->CreateThread(), 1);
    return *thread_;
  }
  // The level of each tenth of a second of the left channel, in dB against the tone.
  static std::vector<double> Levels(const Mix& m, double from, double to) {
    std::vector<double> out;
    for (double t = from; t + 0.1 <= to + 1e-9; t += 0.1)
      out.push_back(Db(std::max(Rms(m.left, At(t), At(t + 0.1)), 1e-3), kToneRms));
    return out;
  }
  std::unique_ptr<CSoundPlay> stereo_;
  std::unique_ptr<CWavPlayThread> thread_;
  std::vector<std::string> messages_;
  std::string low_, high_;
};

// Both ways of playing: before the menu (wave-out) and after it (the stereo player).
class MusicModes : public MusicThread, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Modes, MusicModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "StereoPlayer" : "WaveOut"; });

TEST_P(MusicModes, PlaysTheFileOnceAtItsLevelAndPitch) {
  CWavPlayThread& t = Start(GetParam());
  t.PostPlay(low_);
  Mix m = Mix::Render(3.0);
  // Without a gap between the blocks, at the file's own level, on both channels.
  for (double db : Levels(m, 0.1, 2.2)) EXPECT_NEAR(db, 0.0, 0.5);
  EXPECT_NEAR(Db(Rms(m.right, At(0.1), At(2.2)), Rms(m.left, At(0.1), At(2.2))), 0.0, 0.1);
  EXPECT_NEAR(Pitch(m.left, At(0.1), At(2.2), kRate), 441.0, 1.0);
  // Once through: nothing after the end of the file.
  EXPECT_LT(Rms(m.left, At(2.4)), 1.0);
  EXPECT_LT(Rms(Mix::Render(1.5).left), 1.0);
}

TEST_P(MusicModes, ASecondRequestReplacesTheFirst) {
  CWavPlayThread& t = Start(GetParam());
  t.PostPlay(low_);
  Mix first = Mix::Render(0.6);
  t.PostPlay(high_);
  Mix m = Mix::Render(1.0);
  EXPECT_NEAR(Pitch(first.left, At(0.1), At(0.6), kRate), 441.0, 1.0);
  EXPECT_NEAR(Pitch(m.left, At(0.1), At(1.0), kRate), 882.0, 2.0);
  // One tune, not two on top of each other.
  for (double db : Levels(m, 0.1, 1.0)) EXPECT_NEAR(db, 0.0, 0.5);
}

TEST_P(MusicModes, VolumeMinus600IsSixDecibelsDown) {
  CWavPlayThread& t = Start(GetParam());
  t.PostPlay(low_);
  double full = Rms(Mix::Render(0.5).left, At(0.1));
  EXPECT_EQ(t.SetVolume(-600), 1);
  double down = Rms(Mix::Render(0.5).left, At(0.1));
  EXPECT_NEAR(Db(down, full), -6.0, 0.3);
  EXPECT_EQ(t.m_nVolume.load(), -600);
  // The next music plays at the volume set.
  t.PostPlay(high_);
  EXPECT_NEAR(Db(Rms(Mix::Render(0.5).left, At(0.1)), full), -6.0, 0.3);
}

TEST_P(MusicModes, AMissingFilePlaysNothingAndSaysNothing) {
  CWavPlayThread& t = Start(GetParam());
  t.PostPlay(dir_.Path() + "/nothere.zwv");
  EXPECT_LT(Rms(Mix::Render(0.5).left), 1.0);
  // Nor does it stop the music that plays.
  t.PostPlay(low_);
  Mix::Render(0.3);
  t.PostPlay(dir_.Path() + "/nothere.zwv");
  Mix m = Mix::Render(0.5);
  EXPECT_NEAR(Pitch(m.left, 0, At(0.5), kRate), 441.0, 1.0);
  EXPECT_NEAR(Db(Rms(m.left), kToneRms), 0.0, 0.5);
  EXPECT_TRUE(messages_.empty());
}

TEST_P(MusicModes, AFileThatIsNoSoundFileIsToldOnceByNameAndLeavesTheMusicPlaying) {
  CWavPlayThread& t = Start(GetParam());
  std::string stereo = dir_.Write("stereo.zwv", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", Samples16(Sine(441, 22050, 0.5, kAmp)))}));
  t.PostPlay(stereo);
  EXPECT_LT(Rms(Mix::Render(0.5).left), 1.0);
  t.PostPlay(low_);
  Mix::Render(0.3);
  t.PostPlay(stereo);
  // Not started over: the tune goes on to its end at 2.3 s.
  Mix m = Mix::Render(2.5);
  EXPECT_NEAR(Db(Rms(m.left, At(0.1), At(1.9)), kToneRms), 0.0, 0.5);
  EXPECT_LT(Rms(m.left, At(2.1)), 1.0);
  ASSERT_EQ(messages_.size(), 1u) << "once, not at every request";
  EXPECT_NE(messages_[0].find("stereo.zwv"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("音源はモノラルである必要があります"), std::string::npos) << messages_[0];
}

TEST_F(MusicThread, StereoPlayerStopsAtOnceAndKeepsTheVolumeForSlotZero) {
  CWavPlayThread& t = Start(true);
  t.PostPlay(low_);
  Mix::Render(0.5);
  EXPECT_EQ(t.SetVolume(-1000), 1);
  EXPECT_EQ(g_SoundVolume.m_nSlotVolume[0], -1000);
  EXPECT_EQ(t.Stop(), 1);
  Mix m = Mix::Render(0.5);
  EXPECT_LT(Rms(m.left, At(0.05)), 1.0);
}

TEST_F(MusicThread, StereoPlayerLetsAStoppedTuneGoAndPlaysTheNextAtTheVolumeSetMeanwhile) {
  CWavPlayThread& t = Start(true);
  t.PostPlay(low_);
  double full = Rms(Mix::Render(0.5).left, At(0.1));
  t.Stop();
  EXPECT_FALSE(t.m_Music.IsOpen());
  // As the sound check does: the level is set while nothing plays.
  EXPECT_EQ(t.SetVolume(-600), 1);
  EXPECT_LT(Rms(Mix::Render(0.3).left), 1.0);
  t.PostPlay(high_);
  Mix m = Mix::Render(0.5);
  EXPECT_NEAR(Pitch(m.left, At(0.05), At(0.5), kRate), 882.0, 2.0);
  EXPECT_NEAR(Db(Rms(m.left, At(0.1)), full), -6.0, 0.3);
  // Stopped twice, or before anything played: nothing to let go, nothing breaks.
  t.Stop();
  t.Stop();
  EXPECT_FALSE(t.m_Music.IsOpen());
}

TEST_F(MusicThread, WaveOutStopLetsTheQueuedBlocksPlayOutThenANewRequestPlays) {
  CWavPlayThread& t = Start(false);
  t.PostPlay(low_);
  Mix::Render(0.25);
  EXPECT_EQ(t.Stop(), 1);
  // Two half-second blocks were queued: they play out (to 1 s from the start), no more.
  Mix m = Mix::Render(1.0);
  EXPECT_NEAR(Db(Rms(m.left, 0, At(0.7)), kToneRms), 0.0, 0.5);
  EXPECT_LT(Rms(m.left, At(0.8)), 1.0);
  t.PostPlay(high_);
  Mix again = Mix::Render(0.6);
  EXPECT_NEAR(Pitch(again.left, At(0.05), At(0.6), kRate), 882.0, 2.0);
  EXPECT_NEAR(Db(Rms(again.left, At(0.05)), kToneRms), 0.0, 0.5);
}

TEST_F(MusicThread, JoinEndsTheThreadAndSilencesTheStereoPlayer) {
  CWavPlayThread& t = Start(true);
  t.PostPlay(low_);
  Mix::Render(0.3);
  t.Join();
  EXPECT_FALSE(t.Running());
  EXPECT_LT(Rms(Mix::Render(0.3).left), 1.0);
  // Asked again after the end: nothing waits for a thread that is gone, nothing plays.
  t.PostPlay(high_);
  t.Join();
  EXPECT_LT(Rms(Mix::Render(0.3).left), 1.0);
}

TEST_F(MusicThread, ADestroyedThreadObjectJoinsItsThread) {
  Start(false).PostPlay(low_);
  Mix::Render(0.2);
  thread_.reset();  // would end the program if the thread were left running
  SUCCEED();
}

// The wave-out player on its own: its messages are handed back by hand.
class WaveOut : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    ASSERT_NE(plat::OpenAudioDevice(), nullptr);
    queue_.Quit();  // Get never waits: it hands over what is there
    mci_.SetCallbackTarget(&queue_);
  }
  void TearDown() override {
    mci_.Close();
    LoopbackTest::TearDown();
  }
  void Pump() {
    plat::Message m;
    while (queue_.Get(m)) mci_.OnWaveMessage(m.message, m.wParam, m.lParam);
  }
  // Renders in tenths of a second, handing the device's messages over after each.
  Mix Play(double seconds) {
    Mix all;
    Pump();
    for (double t = 0; t < seconds - 1e-9; t += 0.1) {
      Mix m = Mix::Render(0.1);
      all.left.insert(all.left.end(), m.left.begin(), m.left.end());
      Pump();
    }
    return all;
  }
  plat::ThreadQueue queue_;
  CZuvMci mci_;
};

TEST_F(WaveOut, BlocksAreOneSecondOfSamplesPerSecondInBytes) {
  struct Case { int bits; int rate; size_t block; };
  for (const Case& c : {Case{16, 22050, 22050}, Case{8, 11025, 11025}, Case{16, 8000, 8000}}) {
    auto tone = Sine(441, c.rate, 0.3, kAmp);
    std::string f = dir_.Write("b.zwv", c.bits == 16 ? MonoWave16(tone, c.rate) : MonoWave8(tone, c.rate));
    ASSERT_EQ(mci_.LoadWave(f), 1);
    ASSERT_EQ(mci_.OpenOut(), 1);
    EXPECT_EQ(mci_.m_dwBufferLength, c.block) << c.bits << " bits";
    EXPECT_EQ(mci_.m_dwDataLength, tone.size() * c.bits / 8);
    mci_.Close();
    Pump();
  }
}

TEST_F(WaveOut, AShortFilePlaysInTheFirstBlockAndTheDeviceCloses) {
  ASSERT_EQ(mci_.LoadWave(dir_.Write("s.zwv", MonoWave16(Sine(441, 22050, 0.2, kAmp), 22050))), 1);
  ASSERT_EQ(mci_.OpenOut(), 1);
  Mix m = Play(0.6);
  EXPECT_NEAR(Db(Rms(m.left, At(0.02), At(0.18)), kToneRms), 0.0, 0.5);
  EXPECT_LT(Rms(m.left, At(0.21)), 1.0);
  EXPECT_FALSE(mci_.IsOpen());
  EXPECT_EQ(mci_.m_nMode, 0);
}

TEST_F(WaveOut, AStopRequestLetsTheQueuedBlockPlayToItsEnd) {
  ASSERT_EQ(mci_.LoadWave(dir_.Write("l.zwv", MonoWave16(Sine(441, 22050, 3.0, kAmp), 22050))), 1);
  ASSERT_EQ(mci_.OpenOut(), 1);
  Pump();  // both blocks queued: one second
  mci_.m_bStopRequest = 1;
  Mix m = Play(1.6);
  EXPECT_NEAR(Db(Rms(m.left, At(0.05), At(0.95)), kToneRms), 0.0, 0.5);
  EXPECT_LT(Rms(m.left, At(1.05)), 1.0);
  EXPECT_FALSE(mci_.IsOpen());
}

TEST_F(WaveOut, AFailedLoadKeepsWhatWasLoadedAndSaysNothing) {
  std::vector<std::string> messages;
  SetSoundMessageHook([&](const std::string& t) { messages.push_back(t); });
  ASSERT_EQ(mci_.LoadWave(dir_.Write("ok.zwv", MonoWave16(Sine(441, 22050, 0.3, kAmp), 22050))), 1);
  const size_t length = mci_.m_dwDataLength;
  EXPECT_EQ(mci_.LoadWave(dir_.Write("bad.zwv", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'})), 0);
  EXPECT_EQ(mci_.LoadWave(dir_.Path() + "/none.zwv"), 0);
  EXPECT_EQ(mci_.m_dwDataLength, length);
  EXPECT_TRUE(messages.empty());
  SetSoundMessageHook(nullptr);
}

TEST_F(WaveOut, MessagesOfAClosedDeviceAreIgnored) {
  ASSERT_EQ(mci_.LoadWave(dir_.Write("l.zwv", MonoWave16(Sine(441, 22050, 3.0, kAmp), 22050))), 1);
  ASSERT_EQ(mci_.OpenOut(), 1);
  Pump();
  Mix::Render(0.6);  // the first block's done waits in the queue
  mci_.Close();
  ASSERT_EQ(mci_.OpenOut(), 1);
  Pump();  // the old device's done, the old close, the new open
  EXPECT_EQ(mci_.GetPosition(), 2 * mci_.m_dwBufferLength);
}

}  // namespace
