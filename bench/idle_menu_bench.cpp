// The game left alone in a real window (an Xvfb display of 1280 x 1024 of its own), nobody
// pressing a key: first the main menu with its music, then a list screen where nothing sounds
// (the settings screen, reached with the keys a player presses). For each, the share of one
// core the whole process takes, split into the window's thread, the software rasteriser's
// threads and the others (the sound mixing among them). Goals: the main menu under 1 %, the
// silent screen under 0.3 %. The sound device is OpenAL's null backend, so that the menu plays
// its music as it would on a sound card (without one the game would wait in its box saying
// so). That backend wakes twice a period whatever plays, and what a wake costs differs from
// machine to machine: the line also gives the share a bare null device takes in this bench's
// own process, open with nothing playing, to read the game's figure by. Prints one line.
//   idle_menu_bench [seconds]   (default 20 a screen; each settles for 8 s first)
#include <AL/alc.h>
#include <AL/alext.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../tests/scenario/harness.h"
#include "window_game.h"


namespace {

// CPU time of each thread of `pid` in ns (the scheduler's own count, exact, where the clock
// ticks of /proc/PID/stat miss the short bursts of a thread that wakes for a moment), by
// thread id, with the thread's name.
std::map<std::string, std::pair<std::string, long long>> ThreadTimes(pid_t pid) {
  std::map<std::string, std::pair<std::string, long long>> out;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(task.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream sched(task + "/" + e->d_name + "/schedstat"), comm(task + "/" + e->d_name + "/comm");
    long long ns = 0;
    std::string name;
    if (!(sched >> ns)) continue;
    std::getline(comm, name);
    out[e->d_name] = {name, ns};
  }
  ::closedir(d);
  return out;
}

struct Share {
  double window = 0, raster = 0, others = 0;
  double Whole() const { return window + raster + others; }
};

// The process's share of a core over `seconds`, by kind of thread; empty when it is gone.
bool Measure(pid_t game, int seconds, Share* out) {
  auto before = ThreadTimes(game);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto after = ThreadTimes(game);
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (after.empty() || ::waitpid(game, nullptr, WNOHANG) != 0) return false;
  *out = Share();
  for (const auto& [tid, t] : after) {
    auto b = before.find(tid);
    const double pct = 100.0 * static_cast<double>(t.second - (b == before.end() ? 0 : b->second.second)) / 1e9 / real;
    if (tid == std::to_string(game)) out->window += pct;
    else if (t.first.rfind("llvmpipe", 0) == 0) out->raster += pct;
    else out->others += pct;
  }
  return true;
}

// OpenAL's null backend opened in this process as the menus open the device (HRTF and the
// limiter off), nothing playing, for `seconds`: its share of a core; negative when it cannot
// be opened. Measured before the game starts, so the two do not share the machine.
double BareDevicePercent(int seconds) {
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) return -1;
  const ALCint attrs[] = {ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 0, 0};
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  double pct = -1;
  if (ctx) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the device's start
    auto cpu = [] {
      timespec t{};
      ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double cpu0 = cpu();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pct = 100.0 * (cpu() - cpu0) / real;
    alcDestroyContext(ctx);
  }
  alcCloseDevice(dev);
  return pct;
}

bool TraceHasScene(const std::string& trace, int id) {
  std::ifstream in(trace);
  std::string line;
  const std::string want = "\"kind\":\"scene\",\"id\":" + std::to_string(id) + "}";
  while (std::getline(in, line))
    if (line.find(want) != std::string::npos) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
  OwnDisplay x;
  if (x.Name().empty()) {
    std::printf("idle_menu: not measured (%s)\n", x.Why().c_str());
    return 0;
  }
  const double bare = BareDevicePercent(10);
  const WindowGame started = StartWindowGame(x.Name(), "idle_trace.jsonl");
  const std::string& trace = started.trace;
  pid_t game = started.pid;
  std::this_thread::sleep_for(std::chrono::seconds(8));
  Share menu, list;
  bool ok = Measure(game, seconds, &menu);
  // The settings screen: the ninth item of the main menu.
  bool keys = true;
  for (int i = 0; ok && keys && i < 8; ++i) {
    keys = x.Tap(XK_Down);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  keys = keys && x.Tap(XK_Return);
  std::this_thread::sleep_for(std::chrono::seconds(8));
  const bool reached = keys && TraceHasScene(trace, 40);
  ok = ok && reached && Measure(game, seconds, &list);
  StopProcess(game);
  if (!ok) {
    std::printf("idle_menu: not measured (%s)\n", !keys      ? "no keys could be sent to the window"
                                                 : !reached ? "the settings screen was not reached"
                                                            : "the game did not stay up");
    return 1;
  }
  const bool meet = menu.Whole() < 1.0 && list.Whole() < 0.3;
  char bareText[32] = "(not opened)";
  if (bare >= 0) std::snprintf(bareText, sizeof bareText, "%.2f %%", bare);
  std::printf("idle_menu: main menu with music %.2f %% of a core (window thread %.2f %%, software rasteriser %.2f %%, "
              "other threads, the sound mixing among them, %.2f %%), silent settings screen %.2f %% (%.2f, %.2f, "
              "%.2f %%), %d s each; the whole process %s the goals of 1 %% and 0.3 %%; a bare null sound device, "
              "nothing playing, takes %s here\n",
              menu.Whole(), menu.window, menu.raster, menu.others, list.Whole(), list.window, list.raster,
              list.others, seconds, meet ? "meets" : "misses", bareText);
  return 0;
}
