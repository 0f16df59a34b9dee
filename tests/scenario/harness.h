// Runs the game headless with a script in folders of its own and reads back its trace:
// what a player would have heard, seen and been asked.
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "loopback_port.h"

namespace scenario {

struct Event {
  long t = 0;
  std::string kind;
  std::string raw;  // the whole JSON line
  // A field's value: strings unquoted (escapes resolved), numbers as written; empty if absent.
  std::string Get(const std::string& key) const;
  // A number field as an integer (negative values too; a fraction is cut); 0 if absent.
  long Int(const std::string& key) const;
  // A number field as written; 0 if absent.
  double Num(const std::string& key) const;
};

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

struct Run {
  int exitCode = -1;       // 128 + signal when killed; -1 when it could not start or timed out
  bool timedOut = false;
  std::string dir;         // the run's own folder (config, data, runtime, frames)
  std::string programDir;  // the current folder the game ran in
  std::vector<Event> events;
  std::vector<Event> Of(const std::string& kind) const;
  // The texts spoken, in order.
  std::vector<std::string> Spoken() const;
  // The first event of `kind` at or after `from` whose field `key` equals `value` (any value when
  // `key` is empty); nullptr when there is none.
  const Event* First(const std::string& kind, const std::string& key = std::string(),
                     const std::string& value = std::string(), long from = 0) const;
};

// A three-number field such as "pos":[x,y,z].
Vec3 PosOf(const Event& e, const std::string& key = "pos");

struct Options {
  std::string programDir;               // default: the built data folder
  std::vector<std::string> env;         // extra NAME=VALUE
  std::vector<std::string> args;        // command line
  std::string reuseDir;                 // run in the folders of an earlier run (settings kept)
  int timeoutSeconds = 300;             // real time before the game is killed
  std::function<void()> whileRunning;   // called once the game has started, before waiting for it
};

// Writes the script, runs the game and waits for it to end.
Run RunGame(const std::string& script, const Options& opt = Options());

// The last component of a path written with either separator ("sound\\ClickOK.zwv" -> "ClickOK.zwv").
std::string BaseName(const std::string& path);
// Presses `key` `count` times, one every `gap` ms from `start`; the time after the last one.
long Keys(std::ostream& script, long start, long gap, const std::string& key, int count,
          std::vector<long>* times = nullptr);
// The main menu's items from the top, as the cursor meets them (the game's own list).
extern const std::vector<std::string> kMainMenu;
// Moves the main menu's cursor from its first item to `item` (a kMainMenu text), one Down every
// `gap` ms from `start`; the time after the last Down, as Keys gives it.
long MenuCursorTo(std::ostream& script, long start, const std::string& item, long gap = 300);
// MenuCursorTo, then chooses the item with Enter; the time of the Enter.
long MenuItem(std::ostream& script, long start, const std::string& item, long gap = 300);
// From the main menu to race 1's endurance run, with the box that says the display could not be
// made answered: the time of the Enter that starts the race (on the first equipment line).
long ToEnduranceRace(std::ostream& script);
// The files played (op "play") at time t, by their last path component.
std::vector<std::string> PlaysAt(const Run& run, long t);
// A whole file, empty when it cannot be read.
std::string ReadAll(const std::string& path);
// The interleaved stereo samples of a run's mix (TARVEL_AUDIO_OUT, 48000 Hz, a 44-byte header).
std::vector<int16_t> ReadMix(const std::string& wav);
// The level of what sounds between two times (seconds), in dBFS on the louder channel: the
// mean power of the 50 ms windows above -50 dBFS, so the pauses between words do not count.
double SoundingDb(const std::vector<int16_t>& mix, double from, double to);
// A temporary path for a run's mix, named after `name`.
std::string AudioOut(const std::string& name);
// Whether something listens on a loopback port (a free one comes from loopback_port.h).
bool LoopbackListening(uint16_t port);

}  // namespace scenario
