// How fast a controlling program can run a race over the control socket: `step 50` round
// trips during race 1, course 1, in virtual seconds per real second: as a bot runs (the
// pixels of unshot frames skipped, no mix taken; goal 150x or better), taking the mix as a
// listening driver does, and with every frame drawn. Prints one line.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/scenario/control_client.h"

namespace {

// Virtual seconds per real second over `seconds` of race, throttle held.
double RaceSpeed(bool drawAll, bool takeMix, int seconds) {
  scenario::Options opt;
  if (drawAll) opt.env.push_back("TARVEL_DRAW=always");
  if (!takeMix) opt.env.push_back("TARVEL_CONTROL_MIX=off");
  double speed = 0;
  scenario::RunControlled(opt, [&](scenario::Controller& c, const std::string&) {
    std::vector<int16_t> mix;
    for (uint32_t wait : {1000u, 2000u, 3000u})
      if (!c.Step(wait, &mix) || c.Command("key Enter") != "ok") return;
    // Past the start signals, so the cars are moving.
    if (c.Command("down Up") != "ok" || !c.Step(9000, &mix)) return;
    const int steps = seconds * 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i)
      if (!c.Step(50, &mix)) return;
    double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    speed = seconds / real;
    c.Command("end");
    c.ClosedByGame();
  });
  return speed;
}

}  // namespace

int main() {
  const int seconds = 60;
  double bot = RaceSpeed(false, false, seconds);
  double heard = RaceSpeed(false, true, seconds);
  double drawn = RaceSpeed(true, true, seconds);
  std::printf("control_loop_bench: step 50 in race 1, %d s: %.1fx real time without drawing or mix (goal 150x), "
              "%.1fx taking the mix, %.1fx drawing every frame\n",
              seconds, bot, heard, drawn);
  return bot > 0 && heard > 0 && drawn > 0 ? 0 : 1;
}
