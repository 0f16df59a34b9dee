// The race tick as the game runs it, without drawing: the fourth course of the first race,
// eight cars from the grid (no rival waits at a join piece: the bench fails if one does), the
// player holding the throttle and every rival driving itself, on the loopback
// sound device that headless runs use, with the speech library loaded and the commentary
// speaking. Virtual time moves one frame interval per tick, as the game timer does, and the
// mix of each span is rendered as it passes (outside the timed tick, as a sound card would
// mix it on its own thread). Prints one line: the median, 99th percentile and longest tick of
// the game thread's own work (its CPU time), the same tick's 99th percentile and longest with
// the waits for the speech worker that only headless runs have, and the peak resident memory.
// The goal is under 1 ms at the 99th percentile.
//
//   race_bench [seconds]   (virtual seconds from the start, countdown included; default 90)
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "race/ZuvRaceGame.h"
#include "sound/AquesTalk.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
// The headless backend: chosen before anything asks which backend runs.
const int g_headless = [] {
  setenv("TARVEL_PLATFORM", "headless", 0);
  return 0;
}();

// The sound players open their device only for a window; no window is drawn, so any
// handle will do.
int g_window = 0;

// The CPU time of this thread alone: a tick's own work, without the time it waits while the
// speech worker makes a line (headless runs wait for it so that traces repeat; a real window
// posts the line and goes on).
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double At(const std::vector<double>& sorted, size_t per100) {
  return sorted[std::min(sorted.size() - 1, sorted.size() * per100 / 100)];
}
}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(60, std::atoi(argv[1])) : 90;
  fs::current_path(std::string(TARVEL_BUILD_DIR) + "/data");
  plat::detail::UseLoopbackAudio();

  g_AquesTalkDll.m_hWnd = &g_window;
  g_AquesTalkDll.LoadEngine();
  if (!g_AquesTalkDll.IsLoaded()) {
    std::printf("race_bench: the speech library is not beside the bench\n");
    return 1;
  }
  std::vector<double> tick, cpu;
  size_t cars = 0;
  int spoken = 0;
  long waited = 0;  // ticks of a car waiting at its join piece, summed over the cars
  {
    CZuvRaceGame race;
    RaceSetup setup;
    setup.course = 3;
    setup.lastCourse = 7;
    setup.folder = fs::current_path().string();
    setup.window = reinterpret_cast<HWND>(&g_window);
    race.SetUp(setup);
    race.LoadRace();
    if (!plat::CurrentAudioDevice()) {
      std::printf("race_bench: no sound device\n");
      return 1;
    }
    race.StartRace();
    race.BeginCountdown();
    cars = race.Cars().size();
    const uint32_t start = plat::GetTickCount();
    uint32_t now = start;
    bool speaking = false;
    while (now - start < static_cast<uint32_t>(seconds) * 1000u) {
      race.Throttle(0.2f);
      const auto t0 = Clock::now();
      const double c0 = ThreadCpuMs();
      race.Tick();
      cpu.push_back(ThreadCpuMs() - c0);
      tick.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      for (const auto& car : race.Cars()) waited += car->m_bWaiting != 0;
      if (g_AquesTalkDll.IsSpeaking() && !speaking) ++spoken;
      speaking = g_AquesTalkDll.IsSpeaking();
      now += static_cast<uint32_t>(race.FrameInterval());
      plat::detail::AdvanceVirtualTime(now);
    }
  }
  g_AquesTalkDll.UnloadEngine();
  plat::CloseAudioDevice();

  if (cars != 8 || waited > 0) {
    std::printf("race_bench: not eight cars driving (%zu cars, %ld car-ticks spent waiting at a join piece)\n", cars,
                waited);
    return 1;
  }
  std::sort(tick.begin(), tick.end());
  std::sort(cpu.begin(), cpu.end());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "race_bench: median %.2f ms, p99 %.2f ms, max %.2f ms of the game thread's own work; with the waits for the "
      "speech worker p99 %.2f ms, max %.2f ms; %zu ticks over %d virtual s, race 1 course 4, %zu cars driving, sound "
      "and speech on, %d synthesised lines, peak RSS %ld MB\n",
      At(cpu, 50), At(cpu, 99), cpu.back(), At(tick, 99), tick.back(), tick.size(), seconds, cars, spoken,
      ru.ru_maxrss / 1024);
  return 0;
}
