/*
 * Moves length-prefixed frames over a blocking socket and checks the text they or the program
 * options carry. A frame call loops until its full byte count has passed, so after a false the
 * stream may stand mid-frame and the link is of no further use. MatchFrame and ParseMatchFrame are
 * the two ends of one NUL-separated message.
 */
#include "standins/lobby/lobby_wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lobby {

namespace {
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and by default end the
    // process.
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}
bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::recv(fd, p, n, 0);
    if (k < 0 && errno == EINTR) continue;
    // Zero is the peer's orderly close, which fails like an error even between frames.
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}
}  // namespace

bool WriteFrame(int fd, const std::vector<uint8_t>& data) {
  if (data.size() > kMaxFrame) return false;
  uint8_t len[4];
  for (int i = 0; i < 4; ++i) len[i] = static_cast<uint8_t>(data.size() >> (8 * i));
  return WriteAll(fd, len, 4) && WriteAll(fd, data.data(), data.size());
}

bool ReadFrame(int fd, std::vector<uint8_t>& data) {
  uint8_t len[4];
  if (!ReadAll(fd, len, 4)) return false;
  uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<uint32_t>(len[3]) << 24);
  // Checked before the resize, so a bad length cannot demand gigabytes.
  if (n > kMaxFrame) return false;
  data.resize(n);
  return ReadAll(fd, data.data(), n);
}

bool IsValidName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  // Unsigned, so UTF-8 bytes from 0x80 up don't turn negative and fail as control characters.
  for (unsigned char c : name)
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '/' || c == '\\') return false;
  return true;
}

std::optional<uint16_t> ParsePort(const std::string& text) {
  // Five digits keep v within 99999; "00080" gives 80, "000080" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

std::optional<std::string> OptionValue(const std::string& arg, const std::string& option) {
  if (arg.compare(0, option.size(), option) != 0) return std::nullopt;
  return arg.substr(option.size());
}

std::vector<uint8_t> MatchFrame(bool parent, int gameNo, const std::string& enemy) {
  std::string s = std::string("MATCH") + '\0' + (parent ? "1" : "0") + '\0' + std::to_string(gameNo) + '\0' + enemy;
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool ParseMatchFrame(const std::vector<uint8_t>& frame, bool& parent, int& gameNo, std::string& enemy) {
  std::vector<std::string> parts(1);
  for (uint8_t c : frame) {
    if (c == 0) parts.emplace_back();
    else parts.back() += static_cast<char>(c);
  }
  if (parts.size() != 4 || parts[0] != "MATCH" || (parts[1] != "0" && parts[1] != "1")) return false;
  // Nine digits at most fit an int, so atoi cannot overflow.
  if (parts[2].empty() || parts[2].size() > 9 || parts[2].find_first_not_of("0123456789") != std::string::npos)
    return false;
  if (!IsValidName(parts[3])) return false;
  // Outputs are set only once all checks pass.
  parent = parts[1] == "1";
  gameNo = std::atoi(parts[2].c_str());
  enemy = parts[3];
  return true;
}

}  // namespace lobby
