#include "ear_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace scenario {

namespace {

constexpr double kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
// The guide beep's note; the engines and the proximity beep sit well below it most of the time.
constexpr double kGuideHz = 1320;

struct Bin {
  double re = 0, im = 0;
};

// The mix's component at one frequency over a block, per channel.
void Goertzel(const int16_t* s, size_t frames, double hz, Bin* left, Bin* right) {
  const double w = 2 * kPi * hz / kRate, c = 2 * std::cos(w);
  double l1 = 0, l2 = 0, r1 = 0, r2 = 0;
  for (size_t i = 0; i < frames; ++i) {
    double l0 = s[2 * i] + c * l1 - l2, r0 = s[2 * i + 1] + c * r1 - r2;
    l2 = l1, l1 = l0, r2 = r1, r1 = r0;
  }
  left->re = l1 - l2 * std::cos(w), left->im = l2 * std::sin(w);
  right->re = r1 - r2 * std::cos(w), right->im = r2 * std::sin(w);
}

double Mag(const Bin& b) { return std::hypot(b.re, b.im); }

}  // namespace

void EarDriver::Hear(const int16_t* s, size_t frames) {
  const uint32_t ms = static_cast<uint32_t>(frames * 1000 / kRate);
  Bin l, r;
  Goertzel(s, frames, kGuideHz, &l, &r);
  // The beep plays on one side only; what plays in the middle (engines) cancels in the
  // difference of the two sides, so that is what says a beep is there at all.
  const double diff = std::hypot(l.re - r.re, l.im - r.im) / std::max<size_t>(frames, 1);
  const bool on = diff > 150;
  const int side = Mag(l) > Mag(r) ? -1 : 1;
  if (on && (!beepOn_ || side != beepSide_)) {
    // A new beep: its distance from the last one on the same side gives the lane.
    const uint32_t gap = now_ - lastOnset_;
    // Lane 3 beeps at every tick of the race, lane 2 every 300 ms, lane 1 every 600 ms.
    lane_ = lastOnsetSide_ != side ? 1 : gap < 200 ? 3 : gap < 450 ? 2 : 1;
    lastOnset_ = now_;
    lastOnsetSide_ = side;
    beepStart_ = now_;
  }
  beepOn_ = on;
  beepSide_ = on ? side : beepSide_;

  // The engine's pitch: the strongest period of the mono mix between 40 and 400 Hz.
  std::vector<double> mono(frames / 12);
  for (size_t i = 0; i < mono.size(); ++i) {
    double sum = 0;
    for (size_t k = 0; k < 12; ++k) sum += s[2 * (12 * i + k)] + s[2 * (12 * i + k) + 1];
    mono[i] = sum;
  }
  double best = 0;
  int bestLag = 0;
  for (int lag = 10; lag <= 100 && lag < static_cast<int>(mono.size()) / 2; ++lag) {
    double acc = 0;
    for (size_t i = 0; i + lag < mono.size(); ++i) acc += mono[i] * mono[i + lag];
    if (acc > best) best = acc, bestLag = lag;
  }
  if (bestLag) enginePitch_ = 4000.0 / bestLag;

  // Each beep turns the wheel toward its side: a touch for lane 1, more for lane 2, and all
  // the time for lane 3, whose beeps come at every tick. A slow car (a low engine) gets
  // longer touches: on course 1 that brought it back to the centre sooner after a knock.
  if (on && now_ == beepStart_) {
    const double slow = enginePitch_ > 100 ? std::clamp(250.0 / enginePitch_, 1.0, 2.0) : 1.0;
    const double touch = lane_ == 1 ? 20 : lane_ == 2 ? 40 : 100;
    steerUntil_ = now_ + static_cast<uint32_t>(slow * touch);
  }
  steer_ = now_ < steerUntil_ ? beepSide_ : 0;
  now_ += ms;
}

namespace {

// The trace as far as the game has written it.
struct TraceTail {
  std::ifstream in;
  std::string partial;
  bool Finished() {
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) {  // a line still being written
        partial += line;
        in.clear();
        return false;
      }
      line = partial + line;
      partial.clear();
      if (line.find("\"op\":\"load\"") != std::string::npos &&
          (line.find("gamewin.zwv") != std::string::npos || line.find("gamelose.zwv") != std::string::npos))
        return true;
    }
    in.clear();
    return false;
  }
};

bool Press(Controller& c, const std::string& how, const char* key) { return c.Command(how + " " + key) == "ok"; }

}  // namespace

EarRun DriveRace(int race, bool throttleOnly, long maxRaceMs) {
  EarRun out;
  out.run = RunControlled({}, [&](Controller& c, const std::string& dir) {
    std::vector<int16_t> mix;
    // Down to the race in the main menu, then Enter on the menu, the course mode (normal
    // first), the course information of race 4 and the options.
    if (!c.Step(600, &mix)) return;
    for (int i = 0; i < race; ++i)
      if (!Press(c, "key", "Down") || !c.Step(300, &mix)) return;
    std::vector<uint32_t> waits = {400u, 2000u, 3000u};
    if (race == 3) waits = {400u, 1400u, 1000u, 1000u};
    for (uint32_t wait : waits) {
      if (!c.Step(wait, &mix) || !Press(c, "key", "Enter")) return;
    }
    TraceTail trace;
    trace.in.open(dir + "/trace.jsonl");
    out.reachedRace = true;
    EarDriver ear;
    if (!Press(c, "down", "Up")) return;
    // X three times: from the automatic guide to the long-range one, which aims further
    // down the road and so tells of a bend in time to take it.
    for (int i = 0; i < 3 && !throttleOnly; ++i)
      if (!Press(c, "key", "X")) return;
    int steer = 0;
    const char* steerKey[] = {"Left", "", "Right"};
    for (long t = 0; t < maxRaceMs; t += 20) {
      if (!c.Step(20, &mix)) return;
      if (t % 500 == 0 && trace.Finished()) {
        out.finished = true;
        break;
      }
      if (throttleOnly) continue;
      ear.Hear(mix.data(), mix.size() / 2);
      if (ear.Steer() != steer) {
        if (steer && !Press(c, "up", steerKey[steer + 1])) return;
        steer = ear.Steer();
        if (steer && !Press(c, "down", steerKey[steer + 1])) return;
      }
    }
    c.Step(3000, &mix);
    c.Command("end");
    c.ClosedByGame();
  });
  // The report, from the trace after the run.
  long start = -1, listenerX = 0, listenerZ = 0;
  bool crashPending = false;
  for (const auto& e : out.run.events) {
    const std::string file = e.Get("file");
    if (e.kind == "sound" && e.Get("op") == "play" && BaseName(file) == "signal2.zwv" && start < 0) start = e.t;
    if (e.kind == "sound" && e.Get("op") == "load" &&
        (BaseName(file) == "gamewin.zwv" || BaseName(file) == "gamelose.zwv") && out.raceMs < 0) {
      out.raceMs = e.t - start;
      if (BaseName(file) == "gamewin.zwv") out.place = 1;
    }
    if (e.kind == "listener") {
      double x = 0, y = 0, z = 0;
      std::sscanf(e.Get("pos").c_str(), "[%lf,%lf,%lf]", &x, &y, &z);
      listenerX = static_cast<long>(x), listenerZ = static_cast<long>(z);
    }
    // A knock against the wall is the crash sound at the player's own car, where the ears are.
    if (e.kind == "sound" && BaseName(file) == "crash.zwv") {
      if (e.Get("op") == "play") crashPending = true;
      if (e.Get("op") == "pos" && crashPending) {
        double x = 0, y = 0, z = 0;
        std::sscanf(e.Get("pos").c_str(), "[%lf,%lf,%lf]", &x, &y, &z);
        if (std::hypot(x - listenerX, z - listenerZ) < 30) ++out.wallContacts;
        crashPending = false;
      }
    }
  }
  return out;
}

}  // namespace scenario
