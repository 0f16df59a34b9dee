// From process start to the first spoken word of the main menu, on the headless backend:
// the game is started as a player would start it, driven over its control socket, and the
// clock stops when the first audible sample of the mix comes back from the device, which is
// when a player would hear it (synthesis and the mix included). Goal: under 1 s.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/scenario/control_client.h"
#include "spawn.h"

namespace fs = std::filesystem;

static void BM_StartToFirstSample(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("tarvel_bench_" + std::to_string(::getpid()));
  std::string exe = std::string(TARVEL_BUILD_DIR) + "/Tarvel2";
  std::string data = std::string(TARVEL_BUILD_DIR) + "/data";
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    scenario::Controller control;
    std::vector<std::string> env = {"TARVEL_PLATFORM=headless", control.EnvVar(),
                                    "XDG_CONFIG_HOME=" + (dir / "cfg").string(),
                                    "XDG_DATA_HOME=" + (dir / "data").string(),
                                    "XDG_RUNTIME_DIR=" + (dir / "run").string(), "PATH=/usr/bin:/bin"};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = SpawnProgram({exe}, env, data);
    if (pid < 0 || !control.Accept()) {
      state.SkipWithError("cannot start the game");
      break;
    }
    double seconds = -1;
    std::vector<int16_t> mix;
    // 10 ms of virtual time a step, up to 5 s: the menu speaks within its first second.
    for (int step = 0; step < 500 && seconds < 0 && control.Step(10, &mix); ++step)
      for (int16_t s : mix)
        if (std::abs(s) > 64) {
          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          break;
        }
    control.Command("end");
    control.ClosedByGame();
    ::waitpid(pid, nullptr, 0);
    if (seconds < 0) {
      state.SkipWithError("the game made no sound within 5 virtual s");
      break;
    }
    state.SetIterationTime(seconds);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
