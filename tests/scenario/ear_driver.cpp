#include "ear_driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <unistd.h>

#include "screens/ZuvRaceMenuItems.h"

namespace scenario {

namespace {

constexpr double kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
// The guide beep's note; the engines and the proximity beep sit well below it most of the time.
constexpr double kGuideHz = 1320;

double Mag(const Bin& b) { return std::hypot(b.re, b.im); }

}  // namespace

void Goertzel(const int16_t* s, size_t frames, double hz, Bin* left, Bin* right, bool hann) {
  const double w = 2 * kPi * hz / kRate, c = 2 * std::cos(w);
  double l1 = 0, l2 = 0, r1 = 0, r2 = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double win =
        hann ? 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(frames)) : 1.0;
    const double l0 = win * s[2 * i] + c * l1 - l2, r0 = win * s[2 * i + 1] + c * r1 - r2;
    l2 = l1, l1 = l0, r2 = r1, r1 = r0;
  }
  left->re = l1 - l2 * std::cos(w), left->im = l2 * std::sin(w);
  right->re = r1 - r2 * std::cos(w), right->im = r2 * std::sin(w);
}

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

// The trace as far as the game has written it: the player's finishes (the tune of a win or a
// loss is loaded) and the scenes the game has switched to.
struct TraceTail {
  std::ifstream in;
  std::string partial;
  int finishes = 0;
  int rivalsHome = 0;  // since the last green light
  int lastScene = -1;
  void Read() {
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) {  // a line still being written
        partial += line;
        in.clear();
        return;
      }
      line = partial + line;
      partial.clear();
      if (line.find("\"op\":\"load\"") != std::string::npos &&
          (line.find("gamewin.zwv") != std::string::npos || line.find("gamelose.zwv") != std::string::npos))
        ++finishes;
      if (line.find("signal2.zwv") != std::string::npos && line.find("\"op\":\"play\"") != std::string::npos)
        rivalsHome = 0;
      if (line.find("\"kind\":\"panel\"") != std::string::npos && line.find("でゴールしました。") != std::string::npos &&
          line.find("エンター") == std::string::npos)
        ++rivalsHome;
      const size_t at = line.find("\"kind\":\"scene\"");
      if (at != std::string::npos) {
        const size_t id = line.find("\"id\":");
        if (id != std::string::npos) lastScene = std::atoi(line.c_str() + id + 5);
      }
    }
    in.clear();
  }
};

bool Press(Controller& c, const std::string& how, const char* key) { return c.Command(how + " " + key) == "ok"; }

// Steps `ms` and presses `key` after it.
bool WaitKey(Controller& c, std::vector<int16_t>* mix, uint32_t ms, const char* key) {
  return c.Step(ms, mix) && Press(c, "key", key);
}

// One race from before its green light to the player's finish: Up held, and by ear the guide
// beep's keys. False when the game went away; `finished` tells whether the finish came.
bool DriveOneRace(Controller& c, TraceTail& trace, bool throttleOnly, long maxRaceMs, bool* finished,
                  bool autoGuide = false) {
  std::vector<int16_t> mix;
  EarDriver ear;
  const int before = trace.finishes;
  *finished = false;
  if (!Press(c, "down", "Up")) return false;
  // X three times: from the automatic guide to the long-range one, which aims further
  // down the road and so tells of a bend in time to take it.
  for (int i = 0; i < 3 && !throttleOnly && !autoGuide; ++i)
    if (!Press(c, "key", "X")) return false;
  int steer = 0;
  const char* steerKey[] = {"Left", "", "Right"};
  for (long t = 0; t < maxRaceMs; t += 20) {
    if (!c.Step(20, &mix)) return false;
    if (t % 500 == 0) {
      trace.Read();
      if (trace.finishes > before) {
        *finished = true;
        break;
      }
    }
    if (throttleOnly) continue;
    ear.Hear(mix.data(), mix.size() / 2);
    if (ear.Steer() != steer) {
      if (steer && !Press(c, "up", steerKey[steer + 1])) return false;
      steer = ear.Steer();
      if (steer && !Press(c, "down", steerKey[steer + 1])) return false;
    }
  }
  if (steer && !Press(c, "up", steerKey[steer + 1])) return false;
  return Press(c, "up", "Up");
}

// Whether the latest finish tune in the trace is the winning one.
bool LastWasWin(const std::string& runDir) {
  std::ifstream in(runDir + "/trace.jsonl");
  std::string line;
  bool win = false;
  while (std::getline(in, line))
    if (line.find("\"op\":\"load\"") != std::string::npos) {
      if (line.find("gamewin.zwv") != std::string::npos) win = true;
      if (line.find("gamelose.zwv") != std::string::npos) win = false;
    }
  return win;
}

double PosX(const Event& e, double* z) {
  double x = 0, y = 0;
  std::sscanf(e.Get("pos").c_str(), "[%lf,%lf,%lf]", &x, &y, z);
  return x;
}

}  // namespace

EarRun DriveRace(int race, bool throttleOnly, long maxRaceMs) {
  EarRun out;
  out.run = RunControlled({}, [&](Controller& c, const std::string& dir) {
    std::vector<int16_t> mix;
    // Down to the race in the main menu, then Enter on the menu, the course mode (normal
    // first), the course information of race 4 and the options.
    if (!c.Step(600, &mix)) return;
    for (int i = 0; i < main_menu::kRace1 + race; ++i)
      if (!Press(c, "key", "Down") || !c.Step(300, &mix)) return;
    std::vector<uint32_t> waits = {400u, 2000u, 3000u};
    if (race == 3) waits = {400u, 1400u, 1000u, 1000u};
    for (uint32_t wait : waits) {
      if (!c.Step(wait, &mix) || !Press(c, "key", "Enter")) return;
    }
    TraceTail trace;
    trace.in.open(dir + "/trace.jsonl");
    out.reachedRace = true;
    if (!DriveOneRace(c, trace, throttleOnly, maxRaceMs, &out.finished)) return;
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
      double z = 0;
      listenerX = static_cast<long>(PosX(e, &z)), listenerZ = static_cast<long>(z);
    }
    // A knock against the wall is the crash sound at the player's own car, where the ears are.
    if (e.kind == "sound" && BaseName(file) == "crash.zwv") {
      if (e.Get("op") == "play") crashPending = true;
      if (e.Get("op") == "pos" && crashPending) {
        double z = 0;
        const double x = PosX(e, &z);
        if (std::hypot(x - listenerX, z - listenerZ) < 30) ++out.wallContacts;
        crashPending = false;
      }
    }
  }
  return out;
}

std::vector<EarAttempt> DriveCourse(const EarCourse& how, Run* whole) {
  namespace fs = std::filesystem;
  static std::atomic<int> counter{0};
  const fs::path dir = fs::temp_directory_path() /
                       ("tarvel_course_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  fs::remove_all(dir);
  // Every course of the race open, as a player who has won them all has it.
  fs::create_directories(dir / "config/Brennick/Tarvel2");
  std::ofstream(dir / "config/Brennick/Tarvel2/main.ini")
      << "[main]\ngame_stage_" << how.race << "_" << how.mode << "=dword:7\n";
  Options opt;
  opt.reuseDir = dir.string();
  opt.env = {"TARVEL_SEED=" + std::to_string(how.seed)};
  opt.timeoutSeconds = how.timeoutSeconds;
  int driven = 0;
  Run run = RunControlled(opt, [&](Controller& c, const std::string& runDir) {
    std::vector<int16_t> mix;
    if (!c.Step(1000, &mix)) return;
    for (int i = 0; i < main_menu::kRace1 + how.race; ++i)
      if (!WaitKey(c, &mix, 300, "Down")) return;
    if (!WaitKey(c, &mix, 300, "Enter")) return;  // the race
    if (!c.Step(2000, &mix)) return;
    for (int i = 0; i < how.mode; ++i)
      if (!WaitKey(c, &mix, 300, "Down")) return;
    if (!WaitKey(c, &mix, 300, "Enter")) return;  // the course mode
    if (!c.Step(2000, &mix)) return;
    for (int i = 0; i < how.course; ++i)
      if (!WaitKey(c, &mix, 300, "Down")) return;
    TraceTail trace;
    trace.in.open(runDir + "/trace.jsonl");
    // The course, then the equipment (and the course's description in the fourth race).
    auto toRace = [&](bool fromCourseList) {
      if (fromCourseList && !WaitKey(c, &mix, 300, "Enter")) return false;
      if (!WaitKey(c, &mix, 2000, "Enter")) return false;
      if (how.race == 3 && !WaitKey(c, &mix, 2000, "Enter")) return false;
      return true;
    };
    if (!toRace(true)) return;
    for (int attempt = 0; attempt < how.attempts; ++attempt) {
      bool finished = false;
      if (!DriveOneRace(c, trace, how.throttleOnly, how.maxRaceMs, &finished, how.autoGuide)) return;
      ++driven;
      if (!finished || attempt + 1 == how.attempts || LastWasWin(runDir)) break;
      // Lost (a win ends the loop): Enter leads to the game-over screen, whose first line continues.
      if (!c.Step(2000, &mix)) return;
      bool over = false;
      for (int i = 0; i < 20 && !over; ++i) {
        if (!WaitKey(c, &mix, 1000, "Enter")) return;
        if (!c.Step(500, &mix)) return;
        trace.Read();
        over = trace.lastScene == 6;
      }
      if (!over) return;
      if (!WaitKey(c, &mix, 2000, "Enter")) return;  // continue
      if (!toRace(false)) return;
    }
    for (long t = 0; t < how.afterFinishMs; t += 1000) {
      if (!c.Step(1000, &mix)) return;
      trace.Read();
      if (how.carsHome > 0 && trace.rivalsHome + 1 >= how.carsHome) break;
    }
    c.Command("end");
    c.ClosedByGame();
  });
  // The report, attempt by attempt from the trace: each begins with the green light.
  std::vector<EarAttempt> out;
  EarAttempt* cur = nullptr;
  long start = -1;
  int rivalsHome = 0;
  bool done = true;
  for (const auto& e : run.events) {
    const std::string file = BaseName(e.Get("file"));
    if (e.kind == "sound" && e.Get("op") == "play" && file == "signal2.zwv" && done) {
      out.emplace_back();
      cur = &out.back();
      start = e.t;
      rivalsHome = 0;
      done = false;
    }
    if (!cur || done) continue;
    if (e.kind == "sound" && e.Get("op") == "load" && (file == "gamewin.zwv" || file == "gamelose.zwv")) {
      cur->finished = true;
      cur->raceMs = e.t - start;
      cur->place = file == "gamewin.zwv" ? 1 : rivalsHome + 1;
      done = true;
    }
    // Only the player's car has effect sounds: every knock heard is its own.
    if (e.kind == "sound" && e.Get("op") == "play" && file == "crash.zwv") ++cur->wallContacts;
    if (e.kind == "sound" && e.Get("op") == "play" && file == "crashcar.zwv") ++cur->carContacts;
    if (e.kind == "panel") {
      const std::string text = e.Get("text");
      if (text.find("でゴールしました。") != std::string::npos && text.find("エンター") == std::string::npos) {
        if (rivalsHome++ == 0) cur->firstRivalMs = e.t - start;
      }
    }
  }
  if (static_cast<int>(out.size()) > driven) out.resize(static_cast<size_t>(driven));
  fs::remove_all(dir);
  if (whole) *whole = std::move(run);
  return out;
}

}  // namespace scenario
