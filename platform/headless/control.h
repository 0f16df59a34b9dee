// The control socket of the headless game: a controlling program (a test's driver, a bot)
// listens on a Unix stream socket, the game connects to it and then runs one command at a
// time, with virtual time standing still in between. The loop owns the timing; this file
// owns the wire: the hello line, reading and checking command lines, the answers.
#pragma once
#include <cstdint>
#include <string>

namespace plat::control {

struct Command {
  enum Kind { Step, Down, Up, Key, Answer, Shot, End } kind = End;
  uint32_t ms = 0;   // step
  int vk = 0;        // down, up, key
  int value = 0;     // answer
  std::string name;  // shot
};

// One command line without its newline. False, with the reason, when it is malformed.
bool Parse(const std::string& line, Command* out, std::string* why);

// Connects to the listening socket at `path` and sends the hello line.
bool Connect(const std::string& path, std::string* why);
bool Connected();
// The next command line; false when the controller has closed its end or the line is unusable.
bool ReadLine(std::string* line, std::string* why);
// False when the controller has gone.
bool Send(const std::string& text);
// `audio <n>` and the n stereo frames.
bool SendAudio(const int16_t* samples, uint32_t frames);
void Close();

}  // namespace plat::control
