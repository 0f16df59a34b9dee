// The lobby server stand-in: listens on the loopback interface, pairs the clients two by two
// in the order they arrive (the first of a pair hosts), and relays frames between the two of a
// pair in order. Options: /PORT=<port> (required), /ONCE=ON to end after the first match.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "standins/lobby/lobby_wire.h"

namespace {

// Relays until either side goes; then both links close.
void RelayPair(int a, int b) {
  pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  std::vector<uint8_t> frame;
  for (;;) {
    if (::poll(p, 2, -1) < 0) break;
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ok = lobby::ReadFrame(p[i].fd, frame) && lobby::WriteFrame(p[1 - i].fd, frame);
    }
    if (!ok) break;
  }
  ::close(a);
  ::close(b);
}

// The hello frame: "HELLO", NUL, the player's name.
bool ReadHello(int fd, std::string& name) {
  std::vector<uint8_t> f;
  if (!lobby::ReadFrame(fd, f)) return false;
  std::string s(f.begin(), f.end());
  const std::string head = std::string("HELLO") + '\0';
  if (s.compare(0, head.size(), head) != 0) return false;
  name = s.substr(head.size());
  return lobby::IsValidName(name);
}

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
  int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(*port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from outside this machine
  if (ls < 0 || ::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(ls, 8) != 0) {
    std::perror("ZuvLobbyServer: listen");
    return 1;
  }
  std::printf("ZuvLobbyServer: listening on 127.0.0.1:%u\n", *port);
  std::fflush(stdout);
  int waiting = -1;
  std::string waitingName;
  int gameNo = 0;
  std::vector<std::thread> pairs;
  for (;;) {
    int c = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::string name;
    if (!ReadHello(c, name)) {
      ::close(c);
      continue;
    }
    if (waiting < 0) {
      waiting = c;
      waitingName = name;
      continue;
    }
    gameNo += 1;
    if (!lobby::WriteFrame(waiting, lobby::MatchFrame(true, gameNo, name)) ||
        !lobby::WriteFrame(c, lobby::MatchFrame(false, gameNo, waitingName))) {
      ::close(waiting);
      ::close(c);
      waiting = -1;
      continue;
    }
    std::printf("ZuvLobbyServer: match %d: %s hosts %s\n", gameNo, waitingName.c_str(), name.c_str());
    std::fflush(stdout);
    if (once) {
      ::close(ls);
      RelayPair(waiting, c);
      break;
    }
    pairs.emplace_back(RelayPair, waiting, c);
    waiting = -1;
  }
  for (auto& t : pairs) t.join();
  return 0;
}
