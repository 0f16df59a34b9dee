// The resident memory of the whole game through a race in a real window: build/Tarvel2 on an
// Xvfb display of its own (SDL window, GL on Mesa llvmpipe, OpenAL's null backend standing in
// for a sound card), driven by the keys a player presses: from the main menu to the first
// course of the fourth race (cannonball), eight cars, the throttle held, a few turns to reach
// the walls.
// Prints one line: the peak resident memory of the process (from wait4), and the median and
// largest of the samples taken while the race runs, the largest split into the process's own
// pages, those of files (mostly libLLVM's code, for llvmpipe) and shared memory. The goal is
// under 130 MiB.
//
//   race_memory_bench [seconds]   (seconds of racing, real time; default 60)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/scenario/harness.h"
#include "window_game.h"


namespace {

// The resident memory of a running process in kB, and its parts: the process's own (heap,
// stacks, ...), pages of files (the libraries' code above all) and shared memory (the
// window's image); all 0 once it is gone.
struct Resident {
  long kb = 0, anon = 0, file = 0, shmem = 0;
};
Resident ResidentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  Resident r;
  while (in >> key) {
    long* to = key == "VmRSS:" ? &r.kb : key == "RssAnon:" ? &r.anon : key == "RssFile:" ? &r.file
             : key == "RssShmem:" ? &r.shmem : nullptr;
    if (to) in >> *to;
    in.ignore(1 << 12, '\n');
  }
  return r;
}

bool TraceHas(const std::string& trace, const std::string& what) {
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line))
    if (line.find(what) != std::string::npos) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::clamp(std::atoi(argv[1]), 20, 3600) : 60;
  OwnDisplay x;
  if (x.Name().empty()) {
    std::printf("race_memory_bench: not measured (%s)\n", x.Why().c_str());
    return 1;
  }
  const WindowGame started = StartWindowGame(x.Name(), "memory_trace.jsonl");
  const std::string& trace = started.trace;
  const pid_t pid = started.pid;
  if (pid < 0) {
    std::printf("race_memory_bench: cannot start the game\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  auto at = [&](int ms) { std::this_thread::sleep_until(start + std::chrono::milliseconds(ms)); };
  // The menu's fourth race, the first course mode, equipment and course info, then the race.
  bool keys = true;
  for (auto [ms, key] : {std::pair{2000, XK_Down}, {2300, XK_Down}, {2600, XK_Down}, {3000, XK_Return},
                         {4500, XK_Return}, {5500, XK_Return}, {6500, XK_Return}}) {
    at(ms);
    keys = keys && x.Tap(key);
  }
  // Samples from the race's scene on: the menus before it are not the race.
  std::vector<long> racing;
  Resident most;  // the largest sample, in its parts
  bool inRace = false;
  std::chrono::steady_clock::time_point raceStart;
  for (int waited = 0; keys && !inRace && waited < 400; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    inRace = TraceHas(trace, "\"kind\":\"scene\",\"id\":1}");
  }
  if (inRace) {
    raceStart = std::chrono::steady_clock::now();
    // Past the countdown, the throttle held to the end, with turns now and then.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    keys = x.Key(XK_Up, true);
    int turn = 0;
    while (keys && std::chrono::steady_clock::now() - raceStart < std::chrono::seconds(seconds)) {
      const Resident r = ResidentOf(pid);
      if (r.kb) racing.push_back(r.kb);
      if (r.kb > most.kb) most = r;
      if (++turn % 100 == 0) keys = x.Key(turn % 200 ? XK_Left : XK_Right, true);
      if (turn % 100 == 60) keys = x.Key(turn % 200 > 100 ? XK_Left : XK_Right, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    x.Key(XK_Up, false);
  }
  const bool alive = ::waitpid(pid, nullptr, WNOHANG) == 0;
  ::kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  for (int i = 0; i < 100 && ::wait4(pid, &status, WNOHANG, &usage) != pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (::waitpid(pid, nullptr, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::wait4(pid, &status, 0, &usage);
  }
  if (!keys || !inRace || !alive || racing.empty()) {
    std::printf("race_memory_bench: not measured (%s)\n", !keys     ? "no keys could be sent to the window"
                                                        : !inRace ? "the race was not reached"
                                                                  : "the game did not stay up");
    return 1;
  }
  std::sort(racing.begin(), racing.end());
  const long median = racing[racing.size() / 2];
  std::printf("race_memory_bench: peak %ld MiB resident, while racing median %ld MiB and largest %ld MiB (%ld of "
              "the process's own, %ld of files, %ld shared), race 4 course 1 in a real window for %d s, 8 cars "
              "(goal under 130 MiB)\n",
              usage.ru_maxrss / 1024, median / 1024, most.kb / 1024, most.anon / 1024, most.file / 1024,
              most.shmem / 1024, seconds);
  return most.kb / 1024 < 130 ? 0 : 2;
}
