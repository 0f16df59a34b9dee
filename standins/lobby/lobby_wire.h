// What the lobby server and client share: frames on the TCP link (a 32-bit little-endian length
// and that many bytes), and the checks on names and options.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lobby {

constexpr uint32_t kMaxFrame = 256 * 1024;

// Whole frames only; false when the link failed or the peer sent a bad length.
bool WriteFrame(int fd, const std::vector<uint8_t>& data);
bool ReadFrame(int fd, std::vector<uint8_t>& data);

// A player name: 1 to 32 bytes of UTF-8 with no blank, control character, quote or slash, since
// the game reads each of its options up to the next blank.
bool IsValidName(const std::string& name);
// A decimal port 1 to 65535.
std::optional<uint16_t> ParsePort(const std::string& text);
// The value of `/OPTION=` when `arg` is exactly that option, else nothing.
std::optional<std::string> OptionValue(const std::string& arg, const std::string& option);

// The match message the server sends each of the two clients.
std::vector<uint8_t> MatchFrame(bool parent, int gameNo, const std::string& enemy);
bool ParseMatchFrame(const std::vector<uint8_t>& frame, bool& parent, int& gameNo, std::string& enemy);

}  // namespace lobby
