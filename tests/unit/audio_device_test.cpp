// The real sound device, on OpenAL's null backend (which mixes on the real clock as a sound
// card does). OpenAL picks its backends once per process, so the test runs itself again with
// the null backend named, and only that run opens the device.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"

extern char** environ;

namespace {

constexpr const char* kChild = "TARVEL_TEST_NULL_AUDIO";

// Runs this test alone in a fresh process on the null backend; its exit status.
int RunOnNullBackend(const std::string& test) {
  std::vector<std::string> env = {std::string(kChild) + "=1", "ALSOFT_DRIVERS=null"};
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("ALSOFT_", 0) && s.rfind("TARVEL_PLATFORM=", 0) && s.rfind(kChild, 0)) env.push_back(s);
  }
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test};
  std::vector<char*> a, e;
  for (auto& s : args) a.push_back(s.data());
  for (auto& s : env) e.push_back(s.data());
  a.push_back(nullptr);
  e.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), e.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (up to a generous bound, far beyond what the device needs) until `done` holds.
bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Paused() { return plat::GetAudioDeviceInfo().paused; }

}  // namespace

TEST(RealAudioDevice, StopsMixingWhileSilentAndStartsAgainForEachNewSound) {
  if (!std::getenv(kChild)) {
    EXPECT_EQ(RunOnNullBackend("RealAudioDevice.StopsMixingWhileSilentAndStartsAgainForEachNewSound"), 0);
    return;
  }
  plat::detail::UseRealAudio();
  if (!plat::OpenAudioDevice()) GTEST_SKIP() << "no null backend in this OpenAL";
  ASSERT_FALSE(plat::GetAudioDeviceInfo().loopback);
  // Nothing plays: the device pauses.
  ASSERT_TRUE(Eventually(Paused));

  // A quarter second of tone, as each kind of voice: playing it wakes the device at once, the
  // whole sound is mixed from its start to its end, and the device pauses again after it.
  std::vector<int16_t> tone(2000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i % 20 < 10 ? 8000 : -8000);
  for (plat::VoiceKind kind : {plat::VoiceKind::Stereo, plat::VoiceKind::Positional}) {
    auto b = plat::SoundBuffer::Create(kind, {8000, 16}, tone.data(), tone.size() * 2);
    ASSERT_TRUE(b);
    ASSERT_TRUE(Eventually(Paused));
    ASSERT_TRUE(b.Play(false));
    EXPECT_FALSE(Paused());
    EXPECT_EQ(b.GetStatus() & plat::SOUND_STATUS_PLAYING, plat::SOUND_STATUS_PLAYING);
    EXPECT_TRUE(Eventually([&] { return b.GetStatus() == 0; })) << "the sound never finished";
    EXPECT_TRUE(Eventually(Paused));
  }

  // A stream's block does the same.
  std::atomic<int> done{0};
  auto stream = plat::AudioStream::Open({8000, 16}, [&](plat::StreamEvent ev, int, int) {
    if (ev == plat::StreamEvent::Done) ++done;
  });
  ASSERT_TRUE(stream);
  ASSERT_TRUE(Eventually(Paused));
  ASSERT_TRUE(stream.Write(0, tone.data(), tone.size() * 2));
  EXPECT_FALSE(Paused());
  EXPECT_TRUE(Eventually([&] { return done.load() == 1; })) << "the block never played";
  EXPECT_TRUE(Eventually(Paused));
  // With nothing queued the stream's poller sleeps: what is written next, and a block paused
  // and started again, still wake it and are reported.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(stream.Write(1, tone.data(), tone.size() * 2));
  EXPECT_TRUE(Eventually([&] { return done.load() == 2; })) << "a block written after a silence never played";
  stream.Pause();
  ASSERT_TRUE(stream.Write(2, tone.data(), tone.size() * 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done.load(), 2) << "a paused stream's block was reported";
  stream.Restart();
  EXPECT_TRUE(Eventually([&] { return done.load() == 3; })) << "a restarted block never played";
  stream.Close();

  // The menus' plain stereo and back: HRTF and the limiter go off and on again.
  plat::SetAudioSpatial(false);
  plat::AudioDeviceInfo menu = plat::GetAudioDeviceInfo();
  EXPECT_FALSE(menu.hrtf);
  EXPECT_FALSE(menu.limiter);
  plat::SetAudioSpatial(true);
  EXPECT_TRUE(plat::GetAudioDeviceInfo().limiter);
  plat::CloseAudioDevice();
}
