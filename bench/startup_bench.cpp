// From process start to the first spoken word of the main menu, on the headless backend.
// Whole-process timing: the game is started as a player would start it, and the clock stops
// when its first `speak` line reaches the trace. Goal: under 1 s.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "spawn.h"

namespace fs = std::filesystem;

// Each pass runs the game once in a fresh folder, with its script, trace and settings kept there,
// and polls the trace until a speak line appears. The measured time runs from just before the
// spawn to the moment that line is read.
static void BM_StartToFirstWord(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("tarvel_bench_" + std::to_string(::getpid()));
  std::string exe = std::string(TARVEL_BUILD_DIR) + "/Tarvel2";
  std::string data = std::string(TARVEL_BUILD_DIR) + "/data";
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    // XDG_RUNTIME_DIR must be open to its owner alone; `replace` sets exactly those bits, whatever
    // the umask left.
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    { std::ofstream(dir / "script.txt") << "2000 end\n"; }
    // SpawnProgram passes this list as the whole environment, so nothing set in the bench's own
    // shell reaches the game.
    std::vector<std::string> env = {"TARVEL_PLATFORM=headless", "TARVEL_SCRIPT=" + (dir / "script.txt").string(),
                                    "TARVEL_TRACE=" + (dir / "trace.jsonl").string(),
                                    "XDG_CONFIG_HOME=" + (dir / "cfg").string(),
                                    "XDG_DATA_HOME=" + (dir / "data").string(),
                                    "XDG_RUNTIME_DIR=" + (dir / "run").string(), "PATH=/usr/bin:/bin"};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = SpawnProgram({exe}, env, data, false);
    if (pid < 0) {
      state.SkipWithError("cannot start the game");
      break;
    }
    double seconds = -1;
    while (seconds < 0) {
      // The trace is reopened and read from its start at each poll. A file that does not exist yet
      // yields no lines, and a half-written line is seen whole on a later poll.
      std::ifstream in(dir / "trace.jsonl");
      std::string line;
      while (std::getline(in, line))
        if (line.find("\"kind\":\"speak\"") != std::string::npos) {
          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          break;
        }
      int status;
      // A successful wait has already collected the child, so pid becomes -1 to keep the blocking
      // wait below from using it again.
      if (seconds < 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        state.SkipWithError("the game ended without speaking");
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The game must have ended before the next pass deletes its folder. The time was taken
    // earlier, so this wait is not counted.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    if (seconds < 0) break;
    state.SetIterationTime(seconds);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstWord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
