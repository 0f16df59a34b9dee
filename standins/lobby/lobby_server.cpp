// The lobby server stand-in: listens where /BIND= says (the loopback interface unless told
// otherwise), pairs the clients two by two in the order they arrive among those who gave the same
// room word (or none; the first of a pair hosts), and relays frames between the two of a pair in
// order. Options: /PORT=<port> (required), /BIND=<numeric address>, /ONCE=ON to end after the
// first match.
//
// One thread serves every connection through poll, so a client that says nothing, or stops
// half-way through a frame, holds up no one but itself; it is dropped when its time runs out.
// Since it may face a network, everything a connection can cost is bounded: the number of
// connections overall and from one address, the hello's size and time, a silent link's life,
// and the frames and bytes a pair may push through per second.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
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
constexpr auto kHelloTime = std::chrono::seconds(5);
constexpr auto kFrameTime = std::chrono::seconds(10);
// A waiting or paired client sends a keepalive every few seconds; one silent this long is gone.
constexpr auto kIdleTime = lobby::kSilentTime + std::chrono::seconds(5);
// What a partner that does not read may leave queued before the pair is dropped.
constexpr size_t kMaxQueued = 4 * lobby::kMaxFrame;
// Connections held at once, overall (further bounded by the open-file limit) and from one address
// (a household behind one router may hold a few).
constexpr size_t kMaxConns = 256;
constexpr size_t kMaxPerAddress = 8;
// When the system has no descriptor left, the listener rests this long instead of waking at once.
constexpr auto kAcceptRest = std::chrono::milliseconds(250);
// What one side of a pair may relay: a race sends its car every half second, a block per shot and
// per flying projectile, and once the set-up and the course objects; many times that passes, a
// flood is slowed to it (the sender is read no faster), one frame of the largest size still fits.
constexpr double kFramesPerSecond = 64, kFrameBurst = 128;
constexpr double kBytesPerSecond = 64 * 1024, kByteBurst = 4 + lobby::kMaxFrame;

enum class State { Hello, Waiting, Paired };

struct Conn {
  int fd = -1;
  std::string address;
  State state = State::Hello;
  std::string name, room;
  int partner = -1;
  std::vector<uint8_t> in;   // bytes read and not yet taken as frames
  std::vector<uint8_t> out;  // bytes still to be written
  Clock::time_point helloDue;           // Hello: when the hello must be in
  Clock::time_point frameDue;           // when the frame begun must be whole; max() when none is
  Clock::time_point lastHeard;          // the last bytes from this client
  double frames = kFrameBurst, bytes = kByteBurst;  // what it may still relay now
  Clock::time_point refilled;
  bool dead = false;
};

std::vector<uint8_t> Framed(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f(4 + data.size());
  for (int i = 0; i < 4; ++i) f[static_cast<size_t>(i)] = static_cast<uint8_t>(data.size() >> (8 * i));
  std::copy(data.begin(), data.end(), f.begin() + 4);
  return f;
}

uint32_t LengthAt(const std::vector<uint8_t>& b, size_t pos) {
  const uint8_t* p = b.data() + pos;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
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

std::string AddressOf(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (a.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

// The connections the open-file limit leaves room for, a few kept for the listener and stdio.
size_t ConnectionCap() {
  rlimit r{};
  size_t cap = kMaxConns;
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
    cap = std::min(cap, r.rlim_cur > 16 ? static_cast<size_t>(r.rlim_cur - 16) : size_t{2});
  return cap;
}

class Server {
 public:
  Server(int listener, bool once) : ls_(listener), once_(once), cap_(ConnectionCap()) {}

  void Run() {
    for (;;) {
      if (ls_ < 0 && conns_.empty()) return;  // the one match of /ONCE=ON is over
      const auto now = Clock::now();
      std::vector<pollfd> p;
      const bool listening = ls_ >= 0 && now >= restUntil_;
      if (listening) p.push_back({ls_, POLLIN, 0});
      bool throttled = ls_ >= 0 && !listening;
      for (auto& [fd, c] : conns_) {
        Refill(*c, now);
        const bool read = WantsToRead(*c);
        throttled = throttled || (!read && c->state == State::Paired);
        p.push_back({fd, static_cast<short>((read ? POLLIN : 0) | (c->out.empty() ? 0 : POLLOUT)), 0});
      }
      // A slowed sender or a resting listener is looked at again soon; otherwise a quarter second.
      ::poll(p.data(), p.size(), throttled ? 20 : 250);
      for (const pollfd& q : p) {
        if (q.fd == ls_) {
          if (q.revents & POLLIN) Accept();
          continue;
        }
        auto it = conns_.find(q.fd);
        if (it == conns_.end() || it->second->dead) continue;
        Conn& c = *it->second;
        if (q.revents & POLLOUT) Flush(c);
        if (!c.dead && (q.revents & (POLLIN | POLLHUP | POLLERR))) Read(c);
      }
      // Frames held back by the rate go on as it allows.
      for (auto& [fd, c] : conns_)
        if (!c->dead && c->state == State::Paired && !c->in.empty()) Relay(*c);
      Expire();
      Pair();
      Sweep();
    }
  }

 private:
  void Accept() {
    for (int i = 0; i < 64; ++i) {
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      int fd = ::accept4(ls_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors or memory: the pending connection stays queued and the listener
        // rests, rather than waking the loop at once for the same failure.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          restUntil_ = Clock::now() + kAcceptRest;
        return;
      }
      const std::string address = AddressOf(from);
      if (conns_.size() >= cap_ || perAddress_[address] >= kMaxPerAddress) {
        ::close(fd);  // full: refused at once rather than left hanging
        if (perAddress_[address] == 0) perAddress_.erase(address);
        continue;
      }
      perAddress_[address] += 1;
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      c->address = address;
      const auto now = Clock::now();
      c->helloDue = now + kHelloTime;
      c->frameDue = Clock::time_point::max();
      c->lastHeard = c->refilled = now;
      conns_[fd] = std::move(c);
    }
  }

  void Refill(Conn& c, Clock::time_point now) {
    const double s = std::chrono::duration<double>(now - c.refilled).count();
    c.refilled = now;
    c.frames = std::min(kFrameBurst, c.frames + s * kFramesPerSecond);
    c.bytes = std::min(kByteBurst, c.bytes + s * kBytesPerSecond);
  }

  // A paired client is read only while it may relay and the frames it sent are passed on.
  bool WantsToRead(const Conn& c) const {
    if (c.state != State::Paired) return true;
    return c.frames >= 1 && c.bytes >= 1 && c.in.size() <= 4 + lobby::kMaxFrame;
  }

  void Read(Conn& c) {
    uint8_t buf[16384];
    size_t most = sizeof buf;
    // A hello is short: nothing beyond it is taken in.
    if (c.state == State::Hello) most = 4 + lobby::kMaxHello - c.in.size();
    else if (c.state == State::Paired) most = std::clamp<size_t>(static_cast<size_t>(std::max(c.bytes, 1.0)), 1, most);
    ssize_t k = ::recv(c.fd, buf, std::max<size_t>(most, 1), 0);
    if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (k <= 0) {
      Drop(c);
      return;
    }
    c.lastHeard = Clock::now();
    if (c.state == State::Paired) c.bytes -= static_cast<double>(k);
    if (c.in.empty()) c.frameDue = c.lastHeard + kFrameTime;
    c.in.insert(c.in.end(), buf, buf + k);
    if (c.state == State::Hello) {
      TakeHello(c);
      return;
    }
    if (c.state == State::Waiting) {
      TakeKeepAlives(c);
      return;
    }
    Relay(c);
  }

  void TakeHello(Conn& c) {
    if (c.in.size() < 4) return;
    const uint32_t n = LengthAt(c.in, 0);
    if (n > lobby::kMaxHello) {
      Drop(c);
      return;
    }
    if (c.in.size() < 4 + n) return;
    std::vector<uint8_t> f(c.in.begin() + 4, c.in.begin() + 4 + n);
    if (!lobby::ParseHello(f, c.name, c.room)) {
      Drop(c);
      return;
    }
    c.in.erase(c.in.begin(), c.in.begin() + 4 + n);
    c.state = State::Waiting;
    c.frameDue = Clock::time_point::max();
    waiting_.push_back(c.fd);
    if (!c.in.empty()) TakeKeepAlives(c);
  }

  // A waiting client sends only keepalives, and hears them answered at the rate a pair may use.
  void TakeKeepAlives(Conn& c) {
    size_t pos = 0;
    while (c.in.size() - pos >= 4) {
      if (LengthAt(c.in, pos) != 0) {
        Drop(c);
        return;
      }
      pos += 4;
      if (c.frames < 1) continue;
      c.frames -= 1;
      Queue(c, {});
      if (c.dead) return;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(pos));
    c.frameDue = c.in.empty() ? Clock::time_point::max() : Clock::now() + kFrameTime;
  }

  // Passes the whole frames read so far to the partner, as many as the rate allows.
  void Relay(Conn& c) {
    size_t pos = 0;
    while (!c.dead && c.in.size() - pos >= 4 && c.frames >= 1) {
      const uint32_t n = LengthAt(c.in, pos);
      if (n > lobby::kMaxFrame) {
        Drop(c);
        return;
      }
      if (c.in.size() - pos - 4 < n) break;
      c.frames -= 1;
      auto it = conns_.find(c.partner);
      if (it == conns_.end() || it->second->dead) {
        Drop(c);
        return;
      }
      Queue(*it->second, std::vector<uint8_t>(c.in.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                              c.in.begin() + static_cast<std::ptrdiff_t>(pos + 4 + n)));
      pos += 4 + n;
    }
    if (c.dead) return;
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(pos));
    // What is left is the start of the next frame: its time runs from now.
    if (c.in.empty()) c.frameDue = Clock::time_point::max();
    else if (pos > 0) c.frameDue = Clock::now() + kFrameTime;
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
    for (auto& [fd, c] : conns_) {
      if (c->dead) continue;
      const bool late = c->state == State::Hello ? now > c->helloDue : now - c->lastHeard > kIdleTime;
      if (late || now > c->frameDue) Drop(*c);
    }
  }

  // Pairs the earliest live waiting client with the next one of the same room word.
  void Pair() {
    std::erase_if(waiting_, [&](int fd) {
      auto it = conns_.find(fd);
      return it == conns_.end() || it->second->dead || !StillThere(fd);
    });
    for (size_t i = 0; i < waiting_.size() && !(once_ && matched_);) {
      const std::string& room = conns_.at(waiting_[i])->room;
      size_t j = i + 1;
      while (j < waiting_.size() && conns_.at(waiting_[j])->room != room) ++j;
      if (j == waiting_.size()) {
        ++i;
        continue;
      }
      Conn& host = *conns_.at(waiting_[i]);
      Conn& guest = *conns_.at(waiting_[j]);
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(j));
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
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
    std::erase_if(conns_, [&](auto& e) {
      if (!e.second->dead) return false;
      ::close(e.first);
      auto n = perAddress_.find(e.second->address);
      if (n != perAddress_.end() && --n->second == 0) perAddress_.erase(n);
      return true;
    });
  }

  int ls_;
  bool once_;
  size_t cap_;
  bool matched_ = false;
  int gameNo_ = 0;
  Clock::time_point restUntil_{};
  std::map<int, std::unique_ptr<Conn>> conns_;
  std::map<std::string, size_t> perAddress_;
  std::deque<int> waiting_;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<uint16_t> port;
  std::string bind = "127.0.0.1";
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (auto v = lobby::OptionValue(a, "/PORT=")) port = lobby::ParsePort(*v);
    else if (auto b = lobby::OptionValue(a, "/BIND=")) bind = *b;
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
  // A numeric address only: the server listens exactly where it is told, never on a name's
  // guess. 0.0.0.0 (or ::) listens on every interface.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* res = nullptr;
  in6_addr probe{};
  const bool numeric = ::inet_pton(AF_INET, bind.c_str(), &probe) == 1 || ::inet_pton(AF_INET6, bind.c_str(), &probe) == 1;
  if (!numeric || ::getaddrinfo(bind.c_str(), std::to_string(*port).c_str(), &hints, &res) != 0 || !res) {
    std::fprintf(stderr, "ZuvLobbyServer: /BIND= must be a numeric address such as 127.0.0.1 or 192.168.1.10\n");
    return 2;
  }
  int ls = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int on = 1;
  if (ls >= 0) ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (ls >= 0 && res->ai_family == AF_INET6) ::setsockopt(ls, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  const bool listening = ls >= 0 && ::bind(ls, res->ai_addr, res->ai_addrlen) == 0 && ::listen(ls, 64) == 0;
  ::freeaddrinfo(res);
  if (!listening) {
    std::perror("ZuvLobbyServer: listen");
    return 1;
  }
  std::printf("ZuvLobbyServer: listening on %s port %u\n", bind.c_str(), *port);
  std::fflush(stdout);
  Server(ls, once).Run();
  return 0;
}
