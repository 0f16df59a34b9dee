// What the lobby server and client share: frames on the TCP link (a 32-bit little-endian length
// and that many bytes), and the checks on names and options.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lobby {

constexpr uint32_t kMaxFrame = 256 * 1024;

// An empty frame is a keepalive: each client sends one this often while waiting and paired; the
// server answers a waiting client's, and relays a paired one's to the partner. A link on which no
// whole frame has come for kSilentTime is taken as gone, at either end.
constexpr auto kKeepAliveEvery = std::chrono::seconds(3);
constexpr auto kSilentTime = std::chrono::seconds(10);

// The hello a client opens with: "HELLO", NUL, the name, and when the player gave one a NUL and
// the room word. Nothing longer is read.
constexpr uint32_t kMaxHello = 96;
std::vector<uint8_t> HelloFrame(const std::string& name, const std::string& room);
bool ParseHello(const std::vector<uint8_t>& frame, std::string& name, std::string& room);

// Whole frames only; false when the link failed or the peer sent a bad length.
bool WriteFrame(int fd, const std::vector<uint8_t>& data);
bool ReadFrame(int fd, std::vector<uint8_t>& data);

// The frames of a non-blocking link as they arrive: Fill takes what the socket holds without
// waiting, Take hands out whole frames in order. Nothing ever waits on a frame half sent.
class FrameReader {
 public:
  enum class Fill { Ok, Closed, Bad };
  Fill FillFrom(int fd);
  bool Take(std::vector<uint8_t>& frame);

 private:
  std::vector<uint8_t> in_;
  bool bad_ = false;
};

// Writes a whole frame on a non-blocking link, waiting for room at most `limit` in all; false
// when the link failed or the peer would not take it in time.
bool WriteFrameWithin(int fd, const std::vector<uint8_t>& data, std::chrono::milliseconds limit);

// A player name: 1 to 32 bytes of UTF-8 with no blank, control character, quote or slash, since
// the game reads each of its options up to the next blank.
bool IsValidName(const std::string& name);
// A room word: empty (none), or what a name may be.
bool IsValidRoom(const std::string& room);
// A decimal port 1 to 65535.
std::optional<uint16_t> ParsePort(const std::string& text);
// The value of `/OPTION=` when `arg` is exactly that option, else nothing.
std::optional<std::string> OptionValue(const std::string& arg, const std::string& option);

// The match message the server sends each of the two clients.
std::vector<uint8_t> MatchFrame(bool parent, int gameNo, const std::string& enemy);
bool ParseMatchFrame(const std::vector<uint8_t>& frame, bool& parent, int& gameNo, std::string& enemy);

}  // namespace lobby
