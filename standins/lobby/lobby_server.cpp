// The lobby server stand-in: listens on the loopback interface, pairs the clients two by two
// in the order they arrive (the first of a pair hosts), and relays frames between the two of a
// pair in order. Options: /PORT=<port> (required), /ONCE=ON to end after the first match.
//
// One thread serves every connection through poll, so a client that says nothing, or stops
// half-way through a frame, holds up no one but itself; it is dropped when its time runs out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standins/lobby/lobby_wire.h"

namespace {

using Clock = std::chrono::steady_clock;

// A newcomer has this long to say hello, and any frame once begun has this long to arrive whole.
constexpr auto kHelloTime = std::chrono::seconds(10);
constexpr auto kFrameTime = std::chrono::seconds(10);
// What a partner that does not read may leave queued before the pair is dropped.
constexpr size_t kMaxQueued = 4 * lobby::kMaxFrame;

enum class State { Hello, Waiting, Paired };

struct Conn {
  int fd = -1;
  State state = State::Hello;
  std::string name;
  int partner = -1;
  std::vector<uint8_t> in;   // bytes of the frame being read
  std::vector<uint8_t> out;  // bytes still to be written
  Clock::time_point deadline;  // when the hello or the frame begun is due; max() when none is
  bool dead = false;
};

std::vector<uint8_t> Framed(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f(4 + data.size());
  for (int i = 0; i < 4; ++i) f[static_cast<size_t>(i)] = static_cast<uint8_t>(data.size() >> (8 * i));
  std::copy(data.begin(), data.end(), f.begin() + 4);
  return f;
}

// Takes the whole frames read so far; false on a bad length.
bool TakeFrames(Conn& c, std::vector<std::vector<uint8_t>>& frames) {
  size_t pos = 0;
  while (c.in.size() - pos >= 4) {
    const uint8_t* p = c.in.data() + pos;
    uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    if (n > lobby::kMaxFrame) return false;
    if (c.in.size() - pos - 4 < n) break;
    frames.emplace_back(p + 4, p + 4 + n);
    pos += 4 + n;
  }
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(pos));
  return true;
}

// The hello frame: "HELLO", NUL, the player's name.
bool ParseHello(const std::vector<uint8_t>& f, std::string& name) {
  std::string s(f.begin(), f.end());
  const std::string head = std::string("HELLO") + '\0';
  if (s.compare(0, head.size(), head) != 0) return false;
  name = s.substr(head.size());
  return lobby::IsValidName(name);
}

// True while the peer has not closed its end (a waiting client may have left unseen).
bool StillThere(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) return false;
  if (!(p.revents & (POLLIN | POLLHUP))) return true;
  uint8_t b;
  ssize_t k = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
  return k > 0 || (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

class Server {
 public:
  Server(int listener, bool once) : ls_(listener), once_(once) {}

  void Run() {
    for (;;) {
      if (ls_ < 0 && conns_.empty()) return;  // the one match of /ONCE=ON is over
      std::vector<pollfd> p;
      if (ls_ >= 0) p.push_back({ls_, POLLIN, 0});
      for (auto& [fd, c] : conns_)
        p.push_back({fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
      ::poll(p.data(), p.size(), 250);
      for (const pollfd& q : p) {
        if (q.fd == ls_) {
          if (q.revents & POLLIN) Accept();
          continue;
        }
        auto it = conns_.find(q.fd);
        if (it == conns_.end() || it->second->dead) continue;
        Conn& c = *it->second;
        if (q.revents & POLLOUT) Flush(c);
        if (q.revents & (POLLIN | POLLHUP | POLLERR)) Read(c);
      }
      Expire();
      Pair();
      Sweep();
    }
  }

 private:
  void Accept() {
    for (;;) {
      int fd = ::accept4(ls_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      c->deadline = Clock::now() + kHelloTime;
      conns_[fd] = std::move(c);
    }
  }

  void Read(Conn& c) {
    uint8_t buf[16384];
    for (;;) {
      ssize_t k = ::recv(c.fd, buf, sizeof buf, 0);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (k <= 0) {
        Drop(c);
        return;
      }
      // A waiting client has nothing to say until it is paired.
      if (c.state == State::Waiting || c.in.size() + static_cast<size_t>(k) > 4 + lobby::kMaxFrame + sizeof buf) {
        Drop(c);
        return;
      }
      if (c.in.empty() && c.state != State::Hello) c.deadline = Clock::now() + kFrameTime;
      c.in.insert(c.in.end(), buf, buf + k);
    }
    std::vector<std::vector<uint8_t>> frames;
    if (!TakeFrames(c, frames)) {
      Drop(c);
      return;
    }
    // What is left is the start of the next frame: its time runs from now.
    if (c.state == State::Paired) {
      if (c.in.empty()) c.deadline = Clock::time_point::max();
      else if (!frames.empty()) c.deadline = Clock::now() + kFrameTime;
    }
    for (auto& f : frames) {
      if (c.dead) return;
      if (c.state == State::Hello) {
        if (!ParseHello(f, c.name)) {
          Drop(c);
          return;
        }
        c.state = State::Waiting;
        c.deadline = Clock::time_point::max();
        waiting_.push_back(c.fd);
      } else if (c.state == State::Paired) {
        Queue(*conns_.at(c.partner), f);
      } else {
        Drop(c);
        return;
      }
    }
  }

  void Queue(Conn& to, const std::vector<uint8_t>& frame) {
    if (to.dead) return;
    auto f = Framed(frame);
    if (to.out.size() + f.size() > kMaxQueued) {
      Drop(to);
      return;
    }
    to.out.insert(to.out.end(), f.begin(), f.end());
    Flush(to);
  }

  void Flush(Conn& c) {
    while (!c.out.empty()) {
      ssize_t k = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (k <= 0) {
        Drop(c);
        return;
      }
      c.out.erase(c.out.begin(), c.out.begin() + k);
    }
  }

  void Expire() {
    const auto now = Clock::now();
    for (auto& [fd, c] : conns_)
      if (!c->dead && now > c->deadline) Drop(*c);
  }

  // Pairs the first two live waiting clients, in the order they said hello.
  void Pair() {
    for (;;) {
      std::erase_if(waiting_, [&](int fd) {
        auto it = conns_.find(fd);
        return it == conns_.end() || it->second->dead || !StillThere(fd);
      });
      if (waiting_.size() < 2 || (once_ && matched_)) return;
      Conn& host = *conns_.at(waiting_[0]);
      Conn& guest = *conns_.at(waiting_[1]);
      waiting_.erase(waiting_.begin(), waiting_.begin() + 2);
      gameNo_ += 1;
      host.state = guest.state = State::Paired;
      host.partner = guest.fd;
      guest.partner = host.fd;
      Queue(host, lobby::MatchFrame(true, gameNo_, guest.name));
      Queue(guest, lobby::MatchFrame(false, gameNo_, host.name));
      std::printf("ZuvLobbyServer: match %d: %s hosts %s\n", gameNo_, host.name.c_str(), guest.name.c_str());
      std::fflush(stdout);
      if (once_) {
        matched_ = true;
        ::close(ls_);
        ls_ = -1;
        // Nobody else will be paired: let the others go.
        for (auto& [fd, c] : conns_)
          if (c->state != State::Paired) Drop(*c);
      }
    }
  }

  // A pair ends with either side.
  void Drop(Conn& c) {
    if (c.dead) return;
    c.dead = true;
    if (c.partner >= 0) {
      auto it = conns_.find(c.partner);
      if (it != conns_.end() && !it->second->dead) {
        Flush(*it->second);
        it->second->dead = true;
      }
    }
  }

  void Sweep() {
    std::erase_if(conns_, [](auto& e) {
      if (!e.second->dead) return false;
      ::close(e.first);
      return true;
    });
  }

  int ls_;
  bool once_;
  bool matched_ = false;
  int gameNo_ = 0;
  std::map<int, std::unique_ptr<Conn>> conns_;
  std::deque<int> waiting_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<uint16_t> port;
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (auto v = lobby::OptionValue(a, "/PORT=")) port = lobby::ParsePort(*v);
    else if (a == "/ONCE=ON") once = true;
    else {
      std::fprintf(stderr, "ZuvLobbyServer: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (!port) {
    std::fprintf(stderr, "ZuvLobbyServer: /PORT=<1..65535> is required\n");
    return 2;
  }
  int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int on = 1;
  ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(*port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from outside this machine
  if (ls < 0 || ::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(ls, 64) != 0) {
    std::perror("ZuvLobbyServer: listen");
    return 1;
  }
  std::printf("ZuvLobbyServer: listening on 127.0.0.1:%u\n", *port);
  std::fflush(stdout);
  Server(ls, once).Run();
  return 0;
}
