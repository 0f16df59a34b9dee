// The lobby server stand-in, run as the players meet it: connections that say nothing or stop
// half-way hold up no one, a client that has left is never anyone's partner, and what a flood
// can take (descriptors, memory, the partner's game, the processor) stays bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../scenario/loopback_port.h"
#include "standins/lobby/lobby_wire.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A connection to `to`:`port`, made from the loopback address `from` (every 127.x.y.z is this
// machine), so that one test can stand for players at several addresses.
int ConnectFrom(const char* from, const char* to, uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in own{};
  own.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &own.sin_addr);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, to, &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{5, 0};  // a test that fails says so instead of hanging
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

int Connect(uint16_t port, const char* to = "127.0.0.1") { return ConnectFrom("127.0.0.1", to, port); }

bool Hello(int fd, const std::string& name, const std::string& room = "") {
  return lobby::WriteFrame(fd, lobby::HelloFrame(name, room));
}

// A hello the server has taken before this returns: its keepalive is answered only once the
// client waits. Where the first of a pair must host, the first says so this way, since two
// clients' bytes need not reach the server in the order they were sent.
bool HelloAndWait(int fd, const std::string& name, const std::string& room = "") {
  std::vector<uint8_t> f{1};
  return Hello(fd, name, room) && lobby::WriteFrame(fd, {}) && lobby::ReadFrame(fd, f) && f.empty();
}

// The match message the server sends `fd`: whether it hosts, and its partner's name.
struct Match {
  bool ok = false, parent = false;
  std::string enemy;
};
Match ReadMatch(int fd) {
  Match m;
  std::vector<uint8_t> f;
  int gameNo = 0;
  m.ok = lobby::ReadFrame(fd, f) && lobby::ParseMatchFrame(f, m.parent, gameNo, m.enemy);
  return m;
}

// True when the server closes `fd` within `seconds` (everything it sends before is skipped).
bool ClosedWithin(int fd, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  uint8_t buf[256];
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t k = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}

// The processor time a process has used so far.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The server as started by hand, with an open-file limit and descriptors already taken when a
// case asks (the child sets them before it becomes the server), ended with the fixture.
struct ServerProcess {
  pid_t pid = -1;
  uint16_t port = scenario::FreeLoopbackPort();
  std::vector<std::string> options;
  long nofile = 0;
  int takenFds = 0;
  ServerProcess(std::vector<std::string> opts, long nofileLimit = 0, int taken = 0)
      : options(std::move(opts)), nofile(nofileLimit), takenFds(taken) {
    Start();
  }
  void Start() {
    std::string exe = std::string(TARVEL_BUILD_DIR) + "/ZuvLobbyServer";
    std::vector<std::string> args = options;
    args.insert(args.begin(), "/PORT=" + std::to_string(port));
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      if (nofile > 0) {
        rlimit r{static_cast<rlim_t>(nofile), static_cast<rlim_t>(nofile)};
        ::setrlimit(RLIMIT_NOFILE, &r);
      }
      for (int i = 0; i < takenFds; ++i) ::open("/dev/null", O_RDONLY);  // kept across exec
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // Waits until the server takes connections. Another test running beside this one may take
  // the free port first, and the server then ends at once: it is started again on another.
  bool Up(const char* at = "127.0.0.1") {
    const auto until = Clock::now() + std::chrono::seconds(30);
    for (int tries = 0; Clock::now() < until;) {
      int fd = Connect(port, at);
      if (fd >= 0) {
        ::close(fd);
        return true;
      }
      if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        if (++tries == 3) return false;
        port = scenario::FreeLoopbackPort();
        Start();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The exit code when the process has ended by itself within `seconds`, else -1.
  int ExitCode(int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  ~ServerProcess() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

class LobbyServer : public testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{});
    ASSERT_TRUE(server_->Up()) << "the server did not come up";
    port_ = server_->port;
  }
  void TearDown() override {
    for (int fd : open_) ::close(fd);
    server_.reset();
  }
  int Open(const char* from = "127.0.0.1") {
    int fd = ConnectFrom(from, "127.0.0.1", port_);
    open_.push_back(fd);
    return fd;
  }
  std::unique_ptr<ServerProcess> server_;
  uint16_t port_ = 0;
  std::vector<int> open_;
};

}  // namespace

TEST_F(LobbyServer, SilentAndHalfSentConnectionsDoNotStopTwoPlayersBeingPaired) {
  ASSERT_GE(Open(), 0);  // says nothing at all
  int half = Open();
  const uint8_t partial[] = {100, 0, 0, 0, 'H', 'E', 'L'};  // a hello that stops after 3 of 100 bytes
  ASSERT_EQ(::send(half, partial, sizeof partial, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof partial));

  const auto start = std::chrono::steady_clock::now();
  int taro = Open(), hanako = Open();
  ASSERT_TRUE(HelloAndWait(taro, "taro"));
  ASSERT_TRUE(Hello(hanako, "hanako"));
  const Match forTaro = ReadMatch(taro), forHanako = ReadMatch(hanako);
  ASSERT_TRUE(forTaro.ok);
  EXPECT_TRUE(forTaro.parent);
  EXPECT_EQ(forTaro.enemy, "hanako");
  ASSERT_TRUE(forHanako.ok);
  EXPECT_FALSE(forHanako.parent);
  EXPECT_EQ(forHanako.enemy, "taro");
  std::vector<uint8_t> f;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // The pair's frames pass in order while the two stragglers are still there.
  const std::vector<uint8_t> a = {1, 2, 3}, b(70000, 9);
  ASSERT_TRUE(lobby::WriteFrame(taro, a));
  ASSERT_TRUE(lobby::WriteFrame(taro, b));
  ASSERT_TRUE(lobby::ReadFrame(hanako, f));
  EXPECT_EQ(f, a);
  ASSERT_TRUE(lobby::ReadFrame(hanako, f));
  EXPECT_EQ(f, b);
}

TEST_F(LobbyServer, AClientThatLeftWhileWaitingIsNobodysPartner) {
  int gone = Open();
  ASSERT_TRUE(Hello(gone, "gone"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::shutdown(gone, SHUT_RDWR);
  // The next player waits alone rather than being paired with the one who gave up.
  int taro = Open(), hanako = Open();
  ASSERT_TRUE(Hello(taro, "taro"));
  pollfd alone{taro, POLLIN, 0};
  EXPECT_EQ(::poll(&alone, 1, 500), 0) << "no match message for a player with no partner";
  ASSERT_TRUE(Hello(hanako, "hanako"));
  const Match forTaro = ReadMatch(taro);
  ASSERT_TRUE(forTaro.ok);
  EXPECT_TRUE(forTaro.parent);
  EXPECT_EQ(forTaro.enemy, "hanako");

  // When one of a pair leaves, the other's link ends too.
  ::shutdown(taro, SHUT_RDWR);
  std::vector<uint8_t> f;
  ASSERT_TRUE(lobby::ReadFrame(hanako, f));  // its match message
  EXPECT_FALSE(lobby::ReadFrame(hanako, f));
}

// Friends on two machines: the server listens where /BIND= says and only there; an address it
// cannot listen on as given is refused at the start.
TEST(LobbyServerBind, ListensOnTheGivenAddressOnly) {
  ServerProcess server({"/BIND=127.0.0.2", "/ONCE=ON"});
  ASSERT_TRUE(server.Up("127.0.0.2"));
  EXPECT_LT(Connect(server.port, "127.0.0.1"), 0) << "not on the default address as well";
  int taro = ConnectFrom("127.0.0.3", "127.0.0.2", server.port), hanako = ConnectFrom("127.0.0.4", "127.0.0.2", server.port);
  ASSERT_TRUE(Hello(taro, "taro"));
  ASSERT_TRUE(Hello(hanako, "hanako"));
  EXPECT_TRUE(ReadMatch(taro).ok);
  EXPECT_EQ(ReadMatch(hanako).enemy, "taro");
  ::close(taro);
  ::close(hanako);

  for (const char* bad : {"/BIND=", "/BIND=example.com", "/BIND=127.0.0.1 ", "/BIND=127.1", "/BIND=300.1.2.3"}) {
    ServerProcess refused({bad});
    EXPECT_EQ(refused.ExitCode(10), 2) << bad;
  }
}

// A room word pairs only those who gave it; players without one pair among themselves as before.
TEST_F(LobbyServer, PlayersArePairedByTheirRoomWord) {
  int red1 = Open(), plain1 = Open(), blue = Open(), red2 = Open(), plain2 = Open();
  ASSERT_TRUE(HelloAndWait(red1, "akane", "red"));
  ASSERT_TRUE(HelloAndWait(plain1, "taro"));
  ASSERT_TRUE(Hello(blue, "aoi", "blue"));
  ASSERT_TRUE(Hello(red2, "beni", "red"));
  ASSERT_TRUE(Hello(plain2, "hanako"));
  const Match r1 = ReadMatch(red1), r2 = ReadMatch(red2), p1 = ReadMatch(plain1), p2 = ReadMatch(plain2);
  EXPECT_TRUE(r1.ok && r1.parent);
  EXPECT_EQ(r1.enemy, "beni");
  EXPECT_EQ(r2.enemy, "akane");
  EXPECT_TRUE(p1.ok && p1.parent);
  EXPECT_EQ(p1.enemy, "hanako");
  EXPECT_EQ(p2.enemy, "taro");
  pollfd alone{blue, POLLIN, 0};
  EXPECT_EQ(::poll(&alone, 1, 300), 0) << "nobody else gave the word blue";
  // A waiting player's keepalive is answered.
  ASSERT_TRUE(lobby::WriteFrame(blue, {}));
  std::vector<uint8_t> f{1};
  ASSERT_TRUE(lobby::ReadFrame(blue, f));
  EXPECT_TRUE(f.empty());
}

// What a connection may cost: a hello longer than any name is cut off at once, one that never
// comes ends with its time, and a waiting client that sends no keepalive is let go while one that
// does still finds a partner.
TEST_F(LobbyServer, HellosAreShortAndSilentClientsExpire) {
  int huge = Open();
  const uint8_t len[] = {0x10, 0xD0, 0x03, 0x00};  // 250 000 bytes announced
  ASSERT_EQ(::send(huge, len, sizeof len, MSG_NOSIGNAL), 4);
  EXPECT_TRUE(ClosedWithin(huge, 2));
  int mute = Open();
  int quiet = Open(), kept = Open();
  ASSERT_TRUE(Hello(quiet, "quiet", "q"));
  ASSERT_TRUE(Hello(kept, "kept", "k"));
  EXPECT_TRUE(ClosedWithin(mute, 8)) << "no hello in time";
  const auto end = Clock::now() + lobby::kSilentTime + std::chrono::seconds(7);
  bool quietGone = false;
  std::vector<uint8_t> f;
  while (Clock::now() < end && !quietGone) {
    ASSERT_TRUE(lobby::WriteFrame(kept, {}));
    ASSERT_TRUE(lobby::ReadFrame(kept, f));
    quietGone = ClosedWithin(quiet, 2);
  }
  EXPECT_TRUE(quietGone) << "a waiting client with no keepalive is let go";
  int partner = Open();
  ASSERT_TRUE(Hello(partner, "partner", "k"));
  const Match m = ReadMatch(kept);
  EXPECT_TRUE(m.ok);
  EXPECT_EQ(m.enemy, "partner");
}

// A flood from one side of a pair reaches the other no faster than a race could send, in order
// and whole.
TEST_F(LobbyServer, APairsFramesAreHeldToARacesRate) {
  int taro = Open(), hanako = Open();
  ASSERT_TRUE(Hello(taro, "taro"));
  ASSERT_TRUE(Hello(hanako, "hanako"));
  ASSERT_TRUE(ReadMatch(taro).ok);
  ASSERT_TRUE(ReadMatch(hanako).ok);
  constexpr int kSent = 320;
  std::vector<uint8_t> state(248 + 68, 7);
  const auto start = Clock::now();
  for (int i = 0; i < kSent; ++i) {
    state[0] = static_cast<uint8_t>(i);
    ASSERT_TRUE(lobby::WriteFrame(taro, state));
  }
  std::vector<uint8_t> f;
  for (int i = 0; i < kSent; ++i) {
    ASSERT_TRUE(lobby::ReadFrame(hanako, f)) << i;
    ASSERT_EQ(f.size(), state.size());
    ASSERT_EQ(f[0], static_cast<uint8_t>(i));
  }
  // 128 at once, then 64 a second: the rest cannot have come in less than three seconds.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2500));
}

// Under a low open-file limit, a flood of hellos neither spins the server nor keeps a real pair
// from its match: from one address the flood is capped at once; from many, with the descriptors
// run out, the server rests between tries and takes the pair as soon as the flood has gone.
TEST(LobbyServerFlood, ARealPairIsMatchedAndTheProcessorStaysIdle) {
  struct Case {
    const char* name;
    int takenFds;       // descriptors the server holds from the start
    bool manyAddresses;  // one flood address, or one each
  } cases[] = {{"one address", 0, false}, {"descriptors run out", 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server({}, 64, c.takenFds);
    ASSERT_TRUE(server.Up());
    std::vector<int> flood;
    for (int i = 0; i < 70; ++i) {
      std::string from = c.manyAddresses ? "127.0.1." + std::to_string(i + 1) : std::string("127.0.0.5");
      int fd = ConnectFrom(from.c_str(), "127.0.0.1", server.port);
      if (fd >= 0 && Hello(fd, "flood" + std::to_string(i), "f" + std::to_string(i))) flood.push_back(fd);
    }
    int taro = ConnectFrom("127.0.0.6", "127.0.0.1", server.port);
    int hanako = ConnectFrom("127.0.0.7", "127.0.0.1", server.port);
    ASSERT_GE(taro, 0);
    ASSERT_GE(hanako, 0);
    ASSERT_TRUE(Hello(taro, "taro"));
    ASSERT_TRUE(Hello(hanako, "hanako"));
    const double cpu0 = CpuSeconds(server.pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(CpuSeconds(server.pid) - cpu0, 0.5) << "the server rests while it cannot accept";
    if (c.manyAddresses) {
      for (int fd : flood) ::close(fd);
      flood.clear();
    }
    const Match m = ReadMatch(taro);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.enemy, "hanako");
    for (int fd : flood) ::close(fd);
    ::close(taro);
    ::close(hanako);
  }
}
