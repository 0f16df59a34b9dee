// The controlling end of the headless game's control socket, for tests that react to what
// the game sounds like: listen, let RunGame start the game, then command it line by line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace scenario {

class Controller {
 public:
  // Binds and listens at a fresh path in the temporary folder.
  Controller();
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // What RunGame needs to start a game that connects here.
  std::string EnvVar() const { return "TARVEL_CONTROL=" + path_; }
  // Waits for the game and reads its hello line; false when it does not come.
  bool Accept(int timeoutMs = 30000);
  const std::string& Hello() const { return hello_; }
  // One command line; its answer line ("ok", "error ..."), empty when the socket closed.
  std::string Command(const std::string& line);
  // `step <ms>`: the mix of the span as interleaved stereo samples; false when the game
  // closed the socket instead of answering (or answered something else).
  bool Step(uint32_t ms, std::vector<int16_t>* mix);
  // Any line (a malformed command, say); the answer line.
  std::string Raw(const std::string& bytes);
  // True when the game has closed its end (reads and drops anything still coming).
  bool ClosedByGame(int timeoutMs = 30000);
  // Closes this end: a game still waiting for a command shuts down.
  void Hangup();

 private:
  bool ReadLine(std::string* line);
  bool ReadBytes(void* out, size_t n);
  std::string path_;
  int listenFd_ = -1;
  int fd_ = -1;
  std::string hello_;
  std::string buffered_;
};

// The trace lines as the game wrote them, for comparing two runs whole.
std::vector<std::string> TraceLines(const Run& run);

// Runs the game driven by `drive`, which gets the connected controller (already past the hello)
// and the run's folder (its trace.jsonl grows as the game runs). The script is empty: commands
// come from the socket only. When `drive` returns, the controller hangs up.
Run RunControlled(Options opt, const std::function<void(Controller&, const std::string& runDir)>& drive);

}  // namespace scenario
