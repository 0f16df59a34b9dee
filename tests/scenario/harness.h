// Runs the game headless with a script in folders of its own and reads back its trace:
// what a player would have heard, seen and been asked.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace scenario {

struct Event {
  long t = 0;
  std::string kind;
  std::string raw;  // the whole JSON line
  // A field's value: strings unquoted (escapes resolved), numbers as written; empty if absent.
  std::string Get(const std::string& key) const;
  long Int(const std::string& key) const { return std::stol("0" + Get(key)); }
};

struct Run {
  int exitCode = -1;
  std::string dir;         // the run's own folder (config, data, runtime, frames)
  std::string programDir;  // the current folder the game ran in
  std::vector<Event> events;
  std::vector<Event> Of(const std::string& kind) const;
  // The texts spoken, in order.
  std::vector<std::string> Spoken() const;
};

struct Options {
  std::string programDir;               // default: the built data folder
  std::vector<std::string> env;         // extra NAME=VALUE
  std::vector<std::string> args;        // command line
  std::string reuseDir;                 // run in the folders of an earlier run (settings kept)
};

// Writes the script, runs the game and waits for it to end.
Run RunGame(const std::string& script, const Options& opt = Options());

// The last component of a path written with either separator ("sound\\ClickOK.zwv" -> "ClickOK.zwv").
std::string BaseName(const std::string& path);
// Presses `key` `count` times, one every `gap` ms from `start`; the time after the last one.
long Keys(std::ostream& script, long start, long gap, const std::string& key, int count,
          std::vector<long>* times = nullptr);
// The files played (op "play") at time t, by their last path component.
std::vector<std::string> PlaysAt(const Run& run, long t);
// A whole file, empty when it cannot be read.
std::string ReadAll(const std::string& path);
// A loopback TCP port free when asked, and whether something listens on one.
uint16_t FreeLoopbackPort();
bool LoopbackListening(uint16_t port);

}  // namespace scenario
