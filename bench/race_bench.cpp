// One race frame with eight cars on the joined last course of the fourth race, the player
// holding the throttle and every rival driving itself. The frame runs every 100 ms; the goal
// is under 5 ms a frame, so that the game tick keeps its pace on a slow machine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/clock.h"
#include "platform/platform.h"
#include "race/ZuvRaceGame.h"

namespace fs = std::filesystem;

namespace {

const int g_headless = [] {
  setenv("TARVEL_PLATFORM", "headless", 0);
  return 0;
}();

void RaceFrame(benchmark::State& state) {
  const fs::path old = fs::current_path();
  fs::current_path(std::string(TARVEL_BUILD_DIR) + "/data");
  {
    CZuvRaceGame race;
    race.m_nRace = 3;
    race.m_nCourse = 7;
    race.m_nLastCourse = 7;
    race.m_strFolder = fs::current_path().string();
    race.LoadRace();
    race.StartRace();
    race.m_nRaceState = kRaceCountdown;
    uint32_t now = plat::GetTickCount();
    auto frame = [&] {
      race.Throttle(0.2f);
      race.Tick();
      now += 100;
      plat::detail::AdvanceVirtualTime(now);
    };
    for (int i = 0; i < 60; ++i) frame();  // countdown and the first seconds of racing
    for (auto _ : state) frame();
    state.counters["cars"] = static_cast<double>(race.m_arCar.size());
  }
  fs::current_path(old);
}
BENCHMARK(RaceFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
