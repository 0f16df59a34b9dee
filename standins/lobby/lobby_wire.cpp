/*
 * Carries length-prefixed frames over a socket and builds and checks the hello and match messages
 * put in them. WriteFrame and ReadFrame loop until a whole frame has passed, while FrameReader and
 * WriteFrameWithin never block in recv or send. A reader calls FillFrom to buffer bytes, then Take
 * until it returns false. Message fields are split by NUL bytes, which works because IsValidName
 * refuses NUL.
 */
#include "standins/lobby/lobby_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace lobby {

namespace {
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // end the process by default.
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}
bool ReadAll(int fd, uint8_t* p, size_t n) {
  // With n at 0 this succeeds without calling recv, which is how ReadFrame accepts an empty frame.
  while (n > 0) {
    ssize_t k = ::recv(fd, p, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}
// A frame's length and body in one buffer, sent by one call so that neither waits on the other.
std::vector<uint8_t> Framed(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f(4 + data.size());
  // Lowest byte first: a size of 300 (0x12C) becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) f[static_cast<size_t>(i)] = static_cast<uint8_t>(data.size() >> (8 * i));
  std::copy(data.begin(), data.end(), f.begin() + 4);
  return f;
}
}  // namespace

bool WriteFrame(int fd, const std::vector<uint8_t>& data) {
  if (data.size() > kMaxFrame) return false;
  const std::vector<uint8_t> f = Framed(data);
  return WriteAll(fd, f.data(), f.size());
}

bool ReadFrame(int fd, std::vector<uint8_t>& data) {
  uint8_t len[4];
  if (!ReadAll(fd, len, 4)) return false;
  // The top byte is cast before its shift, since shifting a promoted int by 24 could reach the
  // sign bit.
  uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (static_cast<uint32_t>(len[3]) << 24);
  // Checked before the resize, so a bad length cannot cause a huge allocation. The body stays
  // unread, so the stream is out of step after this.
  if (n > kMaxFrame) return false;
  data.resize(n);
  return ReadAll(fd, data.data(), n);
}

FrameReader::Fill FrameReader::FillFrom(int fd) {
  uint8_t buf[16384];
  for (;;) {
    // What is held is bounded by one whole frame and one read, whatever the peer sends.
    if (bad_ || in_.size() > 4 + kMaxFrame) return Fill::Bad;
    ssize_t k = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fill::Ok;
    // Frames buffered before the close can still be handed out by Take.
    if (k <= 0) return Fill::Closed;
    in_.insert(in_.end(), buf, buf + k);
    if (in_.size() >= 4) {
      uint32_t n = in_[0] | (in_[1] << 8) | (in_[2] << 16) | (static_cast<uint32_t>(in_[3]) << 24);
      if (n > kMaxFrame) bad_ = true;
    }
    // A short read means the socket was drained for now; a full buffer means more may be waiting,
    // so the loop reads again.
    if (static_cast<size_t>(k) < sizeof buf) return bad_ ? Fill::Bad : Fill::Ok;
  }
}

bool FrameReader::Take(std::vector<uint8_t>& frame) {
  if (bad_ || in_.size() < 4) return false;
  uint32_t n = in_[0] | (in_[1] << 8) | (in_[2] << 16) | (static_cast<uint32_t>(in_[3]) << 24);
  if (n > kMaxFrame) {
    bad_ = true;
    return false;
  }
  // The size is at least 4 here, so the subtraction cannot wrap. An incomplete frame stays
  // buffered for a later fill.
  if (in_.size() - 4 < n) return false;
  frame.assign(in_.begin() + 4, in_.begin() + 4 + n);
  in_.erase(in_.begin(), in_.begin() + 4 + n);
  // The following header is checked at once, so the next FillFrom reports Bad without reading
  // more. The frame just taken is still good and is returned.
  if (in_.size() >= 4) {
    uint32_t next = in_[0] | (in_[1] << 8) | (in_[2] << 16) | (static_cast<uint32_t>(in_[3]) << 24);
    if (next > kMaxFrame) bad_ = true;
  }
  return true;
}

bool WriteFrameWithin(int fd, const std::vector<uint8_t>& data, std::chrono::milliseconds limit) {
  if (data.size() > kMaxFrame) return false;
  const std::vector<uint8_t> f = Framed(data);
  // One deadline covers the whole frame, however many partial sends it takes, and the steady clock
  // ignores changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  size_t done = 0;
  while (done < f.size()) {
    ssize_t k = ::send(fd, f.data() + done, f.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0 && errno == EINTR) continue;
    if (k > 0) {
      done += static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Time is checked only after a send finds no room, so even a zero limit sends what fits at
    // once. A false return may leave part of the frame sent.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

std::vector<uint8_t> HelloFrame(const std::string& name, const std::string& room) {
  // The NUL is added as a char, since a string literal would end at it. Name "bob" with room "den"
  // gives 5+1+3+1+3 = 13 bytes.
  std::string s = std::string("HELLO") + '\0' + name;
  if (!room.empty()) s += std::string(1, '\0') + room;
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool ParseHello(const std::vector<uint8_t>& frame, std::string& name, std::string& room) {
  if (frame.size() > kMaxHello) return false;
  // Starting with one empty part makes the count one more than the number of NULs.
  std::vector<std::string> parts(1);
  for (uint8_t c : frame) {
    if (c == 0) parts.emplace_back();
    else parts.back() += static_cast<char>(c);
  }
  if (parts.size() < 2 || parts.size() > 3 || parts[0] != "HELLO" || !IsValidName(parts[1])) return false;
  std::string word = parts.size() == 3 ? parts[2] : std::string();
  // A trailing NUL with no word after it is refused; having no room is expressed only by leaving
  // the NUL out. The outputs are set only once every check has passed.
  if (parts.size() == 3 && word.empty()) return false;
  if (!IsValidRoom(word)) return false;
  name = parts[1];
  room = word;
  return true;
}

bool IsValidRoom(const std::string& room) { return room.empty() || IsValidName(room); }

bool IsValidName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  // Read as unsigned, bytes from 0x80 up pass; as signed chars they would be negative and fail the
  // 0x20 test.
  for (unsigned char c : name)
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '/' || c == '\\') return false;
  return true;
}

std::optional<uint16_t> ParsePort(const std::string& text) {
  // Five digits keep v at 99999 or less, so it cannot overflow before the range check. Leading
  // zeros count: "00080" gives 80, "000080" is refused.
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
  // A prefix match: "/X=5" with option "/X=" gives "5", and "/X=" alone gives an empty string, not
  // nullopt.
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
  // Nine digits at most, so atoi stays within a 32-bit int. A negative or ten-digit gameNo given
  // to MatchFrame would be refused here.
  if (parts[2].empty() || parts[2].size() > 9 || parts[2].find_first_not_of("0123456789") != std::string::npos)
    return false;
  if (!IsValidName(parts[3])) return false;
  parent = parts[1] == "1";
  gameNo = std::atoi(parts[2].c_str());
  enemy = parts[3];
  return true;
}

}  // namespace lobby
