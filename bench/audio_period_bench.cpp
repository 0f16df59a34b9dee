// The real audio device's mixing period, as the game opens it (with the alsoft.conf beside
// the binary). On a machine without a sound card the bench runs itself again on OpenAL's null
// backend, which mixes on the same period, so the figure is always measured. Prints one line:
//   audio_period backend=<real|null> frequency=<Hz> period_frames=<n> period_ms=<ms> goal_ms=10 <ok|over>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio.h"

int main(int argc, char** argv) {
  const bool onNull = std::getenv("TARVEL_BENCH_NULL_AUDIO") != nullptr;
  ::unsetenv("TARVEL_PLATFORM");  // the real backend, whatever the shell says
  plat::AudioDevice* dev = plat::OpenAudioDevice();
  if (!dev && !onNull) {
    // OpenAL picks its backends once per process: the null one needs a fresh start.
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    ::setenv("TARVEL_BENCH_NULL_AUDIO", "1", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("audio_period_bench: cannot run again on the null backend");
    return 1;
  }
  if (!dev) {
    std::printf("audio_period backend=none no device could be opened, not even the null one\n");
    return 1;
  }
  const plat::AudioDeviceInfo info = plat::GetAudioDeviceInfo();
  const double ms = info.frequency > 0 ? 1000.0 * info.periodFrames / info.frequency : 0;
  std::printf("audio_period backend=%s frequency=%d period_frames=%d period_ms=%.2f goal_ms=10 %s\n",
              onNull ? "null" : "real", info.frequency, info.periodFrames, ms,
              ms > 0 && ms <= 10.0 ? "ok" : "over");
  plat::CloseAudioDevice();
  (void)argc;
  return 0;
}
