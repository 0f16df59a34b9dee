// The resident memory of the whole game through a drawn race: build/Tarvel2 is started
// headless with every frame drawn (as a real window draws it) and a script that goes from the
// menu to the first course of the first race, eight cars, and holds the throttle to the end.
// Prints one line: the peak resident memory of the process (from wait4), and the median and
// largest of the samples taken while the race runs. The goal is under 150 MB.
//
//   race_memory_bench [virtual seconds]   (default 220)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "spawn.h"

namespace fs = std::filesystem;

namespace {

// VmRSS of a running process in kB; 0 once it is gone.
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long kb = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> kb;
      return kb;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// Whether the trace shows the race scene and a clean exit: otherwise the figure is not a race's.
bool RaceRanAndEnded(const fs::path& trace) {
  std::ifstream in(trace);
  std::string line;
  bool race = false, exited = false;
  while (std::getline(in, line)) {
    if (line.find("\"kind\":\"scene\",\"id\":1}") != std::string::npos) race = true;
    if (line.find("\"kind\":\"exit\",\"code\":0") != std::string::npos) exited = true;
  }
  return race && exited;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::clamp(std::atoi(argv[1]), 60, 3600) : 220;
  const fs::path dir = fs::temp_directory_path() / ("tarvel_memory_bench_" + std::to_string(::getpid()));
  const std::string exe = std::string(TARVEL_BUILD_DIR) + "/Tarvel2";
  const std::string data = std::string(TARVEL_BUILD_DIR) + "/data";
  fs::remove_all(dir);
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
  // The menu's race entry, the first course mode, equipment and course info, then the race;
  // the throttle held from the countdown to the end, with a few turns to reach the walls.
  const int raceStartMs = 16000;
  {
    std::ofstream s(dir / "script.txt");
    s << "100 answer 1\n600 key Down\n900 key Down\n1200 key Down\n1600 key Enter\n3000 key Enter\n"
      << "4000 key Enter\n5000 key Enter\n"
      << raceStartMs << " hold Up " << (seconds * 1000 - raceStartMs - 4000) << "\n"
      << "20000 hold Left 3000\n30000 hold Right 3000\n40000 hold Left 3000\n"
      << seconds * 1000 << " end\n";
  }
  std::vector<std::string> env = {"TARVEL_PLATFORM=headless", "TARVEL_DRAW=always", "TARVEL_SEED=1",
                                  "TARVEL_SCRIPT=" + (dir / "script.txt").string(),
                                  "TARVEL_TRACE=" + (dir / "trace.jsonl").string(),
                                  "HOME=" + (dir / "home").string(),
                                  "XDG_CONFIG_HOME=" + (dir / "cfg").string(),
                                  "XDG_DATA_HOME=" + (dir / "data").string(),
                                  "XDG_RUNTIME_DIR=" + (dir / "run").string(), "PATH=/usr/bin:/bin"};
  const pid_t pid = SpawnProgram({exe}, env, data);
  if (pid < 0) {
    std::printf("race_memory_bench: cannot start %s\n", exe.c_str());
    fs::remove_all(dir);
    return 1;
  }
  // Samples from the race's scene on: the menus before it are not the race.
  std::vector<long> racing;
  int status = 0;
  rusage usage{};
  const auto start = std::chrono::steady_clock::now();
  bool inRace = false;
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) {
      std::printf("race_memory_bench: lost the game\n");
      fs::remove_all(dir);
      return 1;
    }
    if (!inRace) {
      std::ifstream in(dir / "trace.jsonl");
      std::string line;
      while (!inRace && std::getline(in, line))
        inRace = line.find("\"kind\":\"scene\",\"id\":1}") != std::string::npos;
    }
    if (inRace)
      if (long kb = ResidentKb(pid)) racing.push_back(kb);
    // A run that hangs is no figure.
    if (std::chrono::steady_clock::now() - start > std::chrono::minutes(20)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      std::printf("race_memory_bench: the game did not end within 20 minutes\n");
      fs::remove_all(dir);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && RaceRanAndEnded(dir / "trace.jsonl");
  fs::remove_all(dir);
  if (!ok || racing.empty()) {
    std::printf("race_memory_bench: the run did not reach the race and end cleanly (status %d)\n", status);
    return 1;
  }
  std::sort(racing.begin(), racing.end());
  const long median = racing[racing.size() / 2], most = racing.back();
  std::printf("race_memory_bench: peak %ld MB resident, while racing median %ld MB and largest %ld MB, "
              "drawn race of %d virtual s, 8 cars, %.0f s wall (goal under 150 MB)\n",
              usage.ru_maxrss / 1024, median / 1024, most / 1024, seconds, wall);
  return 0;
}
