/*
 * Talks to the game over a Unix stream socket: one text line out, one answer line back, with raw
 * sample bytes following the answer to a step. Reads from the socket may run past the line wanted,
 * so the line and byte readers share one buffer that keeps the surplus. RunControlled ties it
 * together: it listens first, passes the path through the environment, and drives the game while
 * RunGame runs it.
 */
#include "control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>

namespace scenario {

Controller::Controller() {
  static std::atomic<int> counter{0};
  path_ = (std::filesystem::temp_directory_path() /
           ("tarvel_ctl_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
              .string();
  ::unlink(path_.c_str());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ >= 0 && (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                         ::listen(listenFd_, 1) != 0)) {
    ::close(listenFd_);
    // A failed setup shows up later, as Accept returning false at once.
    listenFd_ = -1;
  }
}

Controller::~Controller() {
  if (fd_ >= 0) ::close(fd_);
  if (listenFd_ >= 0) ::close(listenFd_);
  ::unlink(path_.c_str());
}

bool Controller::Accept(int timeoutMs) {
  if (listenFd_ < 0) return false;
  pollfd p{listenFd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return false;
  fd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd_ < 0) return false;
  // An answer that never comes fails the read (and the test) instead of hanging it.
  timeval wait{120, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // The hello has to be taken off the stream here, or the first command would read it as its
  // answer.
  return ReadLine(&hello_);
}

bool Controller::ReadBytes(void* out, size_t n) {
  if (n == 0) return true;  // an empty answer (`audio 0`) may come with no buffer at all
  char* o = static_cast<char*>(out);
  // ReadLine may already have received the first samples along with the "audio" line, so those
  // bytes go out before the socket is read.
  size_t have = std::min(n, buffered_.size());
  std::memcpy(o, buffered_.data(), have);
  buffered_.erase(0, have);
  while (have < n) {
    ssize_t r = ::recv(fd_, o + have, n - have, 0);
    if (r <= 0) return false;
    have += static_cast<size_t>(r);
  }
  return true;
}

bool Controller::ReadLine(std::string* line) {
  for (;;) {
    size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      *line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return true;
    }
    char buf[256];
    ssize_t r = fd_ < 0 ? -1 : ::recv(fd_, buf, sizeof buf, 0);
    if (r <= 0) return false;
    buffered_.append(buf, static_cast<size_t>(r));
  }
}

std::string Controller::Raw(const std::string& bytes) {
  // MSG_NOSIGNAL turns a write to a closed socket into an error return; a SIGPIPE would kill the
  // test process.
  if (fd_ < 0 || ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
    return std::string();
  std::string line;
  return ReadLine(&line) ? line : std::string();
}

std::string Controller::Command(const std::string& line) { return Raw(line + "\n"); }

bool Controller::Step(uint32_t ms, std::vector<int16_t>* mix) {
  std::string head = Command("step " + std::to_string(ms));
  if (head.rfind("audio ", 0) != 0) return false;
  // A frame is two 16-bit samples, 4 bytes: "audio 480" gives 960 samples, read as 1920 bytes.
  size_t frames = std::stoul(head.substr(6));
  mix->resize(frames * 2);
  return ReadBytes(mix->data(), frames * 4);
}

bool Controller::ClosedByGame(int timeoutMs) {
  if (fd_ < 0) return true;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // The timeout starts afresh after each chunk dropped, so it limits the silence, not the whole
    // wait.
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    char buf[4096];
    if (::recv(fd_, buf, sizeof buf, 0) <= 0) return true;
  }
}

void Controller::Hangup() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::vector<std::string> TraceLines(const Run& run) {
  std::vector<std::string> out;
  for (const auto& e : run.events) out.push_back(e.raw);
  return out;
}

Run RunControlled(Options opt, const std::function<void(Controller&, const std::string&)>& drive) {
  static std::atomic<int> counter{0};
  if (opt.reuseDir.empty()) {
    opt.reuseDir = (std::filesystem::temp_directory_path() /
                    ("tarvel_ctlrun_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                       .string();
    std::filesystem::remove_all(opt.reuseDir);
  }
  // Listening starts before RunGame, so the game finds the socket at its first try.
  Controller ctl;
  opt.env.push_back(ctl.EnvVar());
  // The hang-up also follows a failed Accept or a drive left early by a failed ASSERT.
  opt.whileRunning = [&] {
    if (ctl.Accept()) drive(ctl, opt.reuseDir);
    ctl.Hangup();
  };
  return RunGame("", opt);
}

}  // namespace scenario
