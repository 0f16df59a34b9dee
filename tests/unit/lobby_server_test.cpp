// The lobby server stand-in, run as the players meet it: connections that say nothing or stop
// half-way hold up no one, and a client that has left is never anyone's partner.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "standins/lobby/lobby_wire.h"

extern char** environ;

namespace {

int Connect(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{5, 0};  // a test that fails says so instead of hanging
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

uint16_t FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool Hello(int fd, const std::string& name) {
  std::string s = std::string("HELLO") + '\0' + name;
  return lobby::WriteFrame(fd, std::vector<uint8_t>(s.begin(), s.end()));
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

class LobbyServer : public testing::Test {
 protected:
  void SetUp() override {
    port_ = FreePort();
    std::string exe = std::string(TARVEL_BUILD_DIR) + "/ZuvLobbyServer";
    std::string portArg = "/PORT=" + std::to_string(port_);
    char* argv[] = {exe.data(), portArg.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    for (int i = 0; i < 100; ++i) {
      int fd = Connect(port_);
      if (fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "the server did not come up";
  }
  void TearDown() override {
    for (int fd : open_) ::close(fd);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int Open() {
    int fd = Connect(port_);
    open_.push_back(fd);
    return fd;
  }
  uint16_t port_ = 0;
  pid_t pid_ = -1;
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
  ASSERT_TRUE(Hello(taro, "taro"));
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
