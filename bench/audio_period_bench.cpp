// The real audio device's mixing period, as the game opens it (with the alsoft.conf beside
// the binary). On a machine without a sound card the bench runs itself again on OpenAL's null
// backend, which mixes on the same period, so the figure is always measured. It then leaves the
// device open with nothing playing for a few seconds and gives the share of a core the process
// used meanwhile: what mixing at this period costs before any sound is heard (HRTF and the
// output limiter on, as in the game). Prints one line:
//   audio_period backend=<real|null> frequency=<Hz> period_frames=<n> period_ms=<ms> goal_ms=10 <ok|over>
//     silent_mix_cpu=<%>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/audio.h"

namespace {

double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The process's share of a core over `seconds` of doing nothing itself.
double IdleCpuPercent(int seconds) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpuSeconds();
  ::sleep(static_cast<unsigned>(seconds));
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return 100.0 * cpu / real;
}

}  // namespace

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
  ::sleep(1);  // past the device's start
  const double silent = IdleCpuPercent(5);
  std::printf("audio_period backend=%s frequency=%d period_frames=%d period_ms=%.2f goal_ms=10 %s silent_mix_cpu=%.2f%%\n",
              onNull ? "null" : "real", info.frequency, info.periodFrames, ms,
              ms > 0 && ms <= 10.0 ? "ok" : "over", silent);
  plat::CloseAudioDevice();
  (void)argc;
  return 0;
}
