/*
 * Joins a Unix stream socket as the client and carries a line protocol over it. Connect must
 * succeed first; until then ReadLine and Send just return false. ReadLine cuts the byte stream
 * into lines, Parse checks a line and fills a Command without touching the socket, and Send and
 * SendAudio write the replies. The descriptor and the unread bytes are shared by these functions
 * with no lock, and there is one connection at a time.
 */
#include "platform/headless/control.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/audio.h"
#include "platform/keys.h"

namespace plat::control {

namespace {

int g_fd = -1;
std::string g_pending;  // bytes read past the last line

// A command is a word and a number or a name; anything longer is not one of ours.
constexpr size_t kMaxLine = 1024;
// The refusal text in Parse spells this limit out, so change both together.
constexpr long kMaxStep = 10000;

// A stream send may take only part of the data, so the loop goes on from where it stopped.
// MSG_NOSIGNAL turns a vanished peer into a false return instead of a SIGPIPE that would end the
// process.
bool WriteAll(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    ssize_t n = ::send(g_fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A whole decimal number and nothing else.
bool ParseNumber(const std::string& s, long* out) {
  // Nine digits stay below 10^9, so the sum cannot overflow even a 32-bit long.
  if (s.empty() || s.size() > 9) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

bool Parse(const std::string& line, Command* out, std::string* why) {
  std::istringstream in(line);
  std::string verb, arg, extra;
  in >> verb >> arg >> extra;
  if (verb.empty()) {
    *why = "empty command";
    return false;
  }
  if (!extra.empty()) {
    *why = "too many words";
    return false;
  }
  // Filled aside and copied out only at the end, so a refused line leaves the caller's command
  // untouched.
  Command c;
  if (verb == "end" || verb == "step" || verb == "down" || verb == "up" || verb == "key" || verb == "answer" ||
      verb == "shot") {
    if (verb == "end" ? !arg.empty() : arg.empty()) {
      *why = verb == "end" ? "end takes nothing" : verb + " needs one argument";
      return false;
    }
  } else {
    *why = "unknown command " + verb;
    return false;
  }
  if (verb == "end") {
    c.kind = Command::End;
  } else if (verb == "step") {
    long ms = 0;
    if (!ParseNumber(arg, &ms) || ms < 1 || ms > kMaxStep) {
      *why = "step takes 1 to 10000 ms";
      return false;
    }
    c.kind = Command::Step;
    c.ms = static_cast<uint32_t>(ms);
  } else if (verb == "answer") {
    if (arg != "0" && arg != "1") {
      *why = "answer takes 1 or 0";
      return false;
    }
    c.kind = Command::Answer;
    c.value = arg == "1";
  } else if (verb == "shot") {
    c.kind = Command::Shot;
    c.name = arg;
  } else {
    int vk = KeyFromName(arg.c_str());
    if (vk < 0) {
      *why = "unknown key " + arg;
      return false;
    }
    c.kind = verb == "down" ? Command::Down : verb == "up" ? Command::Up : Command::Key;
    c.vk = vk;
  }
  *out = c;
  return true;
}

bool Connect(const std::string& path, std::string* why) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    *why = "the socket path is too long";
    return false;
  }
  // The extra byte is the terminating zero, which the length check above left room for.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  // Set before the hello because Send writes to g_fd; a failed hello is undone by Close.
  g_fd = fd;
  g_pending.clear();
  if (!Send("hello rate=" + std::to_string(detail::kLoopbackRate) + " channels=2 format=s16le\n")) {
    *why = "the controller closed the socket";
    Close();
    return false;
  }
  return true;
}

bool Connected() { return g_fd >= 0; }

bool ReadLine(std::string* line, std::string* why) {
  if (g_fd < 0) {
    *why = "the socket is closed";
    return false;
  }
  for (;;) {
    // One recv may bring several commands or half of one. After "down x\nstep 5\n" the first call
    // returns "down x" and the next returns "step 5" without reading the socket.
    size_t nl = g_pending.find('\n');
    if (nl != std::string::npos) {
      *line = g_pending.substr(0, nl);
      g_pending.erase(0, nl + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    if (g_pending.size() > kMaxLine) {
      *why = "command line too long";
      return false;
    }
    char buf[512];
    ssize_t n = ::recv(g_fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = "the controller closed the socket";
      return false;
    }
    g_pending.append(buf, static_cast<size_t>(n));
  }
}

bool Send(const std::string& text) { return g_fd >= 0 && WriteAll(text.data(), text.size()); }

// A frame is two 16-bit samples, so "audio 480" is followed by 1920 raw bytes; with 0 frames the
// header line goes alone.
bool SendAudio(const int16_t* samples, uint32_t frames) {
  // The wire is little-endian, as is every machine this runs on.
  return Send("audio " + std::to_string(frames) + "\n") && (frames == 0 || WriteAll(samples, frames * 4u));
}

void Close() {
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
  g_pending.clear();
}

}  // namespace plat::control
