// The lobby client stand-in. The game starts it for a net match; it meets a partner through the
// lobby server, starts the game for the match (host or guest), finds the game's window in the
// shared block, and relays the game's blocks to the partner and the partner's to the game, in
// order. It ends when the game's window is gone or the partner has left.
//
// Options, one argument each: /SERVER= /PORT= /PORT_CHAT= /PORT_GAME= /MAIL= /NAME= /EXE=
// /TITLE= /GAMEKBN= /WINDOWTITLE= /LOG=. The game link is /PORT_GAME on /SERVER.
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/ipc.h"
#include "platform/text.h"
#include "standins/lobby/lobby_wire.h"

extern char** environ;

namespace {

constexpr const char* kMap = "COMMON_APLY_DATA";
constexpr const char* kMutex = "COMMON_APLY_DATA_MUTEX";

uint32_t Word(const std::vector<uint8_t>& b, size_t off) {
  if (b.size() < off + 4) return 0;
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

// What passes between the two games: every game-data block, and the "race built" state.
bool IsRelayed(const std::vector<uint8_t>& b) {
  if (b.size() < 68) return false;
  uint32_t command = Word(b, 12);
  if (command == 10) return true;
  return command == 8 && Word(b, 16) == 6030 && b.size() >= 76 && Word(b, 68) == 2;
}

int Connect(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(res);
  return fd;
}

bool Usage(const char* why) {
  std::fprintf(stderr, "ZuvLobbyClient: %s\n", why);
  return false;
}

struct Options {
  std::map<std::string, std::string> v;
};

bool ReadOptions(int argc, char** argv, Options& o) {
  static const char* const kKnown[] = {"/SERVER=", "/PORT=",  "/PORT_CHAT=", "/PORT_GAME=",
                                       "/MAIL=",   "/NAME=",  "/EXE=",       "/TITLE=",
                                       "/GAMEKBN=", "/WINDOWTITLE=", "/LOG="};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool known = false;
    for (const char* k : kKnown)
      if (auto val = lobby::OptionValue(a, k)) {
        o.v[k] = *val;
        known = true;
        break;
      }
    if (!known) return Usage(("unknown option: " + a).c_str());
  }
  if (!lobby::IsValidName(o.v["/NAME="])) return Usage("/NAME= must be a name without blanks");
  if (!lobby::ParsePort(o.v["/PORT_GAME="])) return Usage("/PORT_GAME= must be a port");
  const std::string& exe = o.v["/EXE="];
  // Only a bare program name beside us: never a path, never anything a shell would read.
  if (exe.empty() || exe.find_first_of("/\\ \"'") != std::string::npos || exe[0] == '.')
    return Usage("/EXE= must be a program name");
  if (o.v["/SERVER="].empty() || o.v["/SERVER="].find_first_of(" /\\") != std::string::npos)
    return Usage("/SERVER= must be a host name");
  return true;
}

// Starts the game with the options of a net match; its folder is ours.
bool StartGame(const std::string& exe, bool parent, int gameNo, const std::string& player,
               const std::string& enemy) {
  std::string bare = exe.size() > 4 && exe.compare(exe.size() - 4, 4, ".exe") == 0 ? exe.substr(0, exe.size() - 4) : exe;
  std::string path = plat::ExeFolder() + "/" + bare;
  std::vector<std::string> args = {path, "/START=ON", "/GAMENO=" + std::to_string(gameNo),
                                   "/PLAYER=" + player, "/ENEMY=" + enemy};
  if (parent) args.insert(args.begin() + 2, "/PARENT=ON");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, o)) return 2;
  const std::string name = o.v["/NAME="];
  int link = Connect(o.v["/SERVER="], *lobby::ParsePort(o.v["/PORT_GAME="]));
  if (link < 0) return Usage("cannot reach the lobby server"), 1;
  std::string hello = std::string("HELLO") + '\0' + name;
  std::vector<uint8_t> frame(hello.begin(), hello.end());
  if (!lobby::WriteFrame(link, frame) || !lobby::ReadFrame(link, frame)) return Usage("no match"), 1;
  bool parent = false;
  int gameNo = 0;
  std::string enemy;
  if (!lobby::ParseMatchFrame(frame, parent, gameNo, enemy)) return Usage("bad match message"), 1;

  plat::ipc::Endpoint own;
  plat::ipc::SharedBlock block;
  if (!own.Open() || !block.Create(kMap, kMutex)) return Usage("cannot open the runtime folder"), 1;
  uint32_t slots[2] = {0, 0};
  block.Read(slots);
  const uint32_t oldGame = slots[0];
  slots[1] = own.Handle();
  block.Write(slots);

  if (!StartGame(o.v["/EXE="], parent, gameNo, name, enemy)) return Usage("cannot start the game"), 1;
  // The game publishes its window at start; an older run's handle does not count.
  uint32_t game = 0;
  for (int i = 0; i < 600 && !game; ++i) {
    if (block.Read(slots) && slots[0] != 0 && (slots[0] != oldGame || i > 100) && plat::ipc::IsWindow(slots[0]))
      game = slots[0];
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!game) return Usage("the game did not start"), 1;
  std::printf("ZuvLobbyClient: %s, match %d against %s, game window %u\n", parent ? "host" : "guest",
              gameNo, enemy.c_str(), game);
  std::fflush(stdout);

  bool running = true;
  auto lastCheck = std::chrono::steady_clock::now();
  while (running) {
    pollfd p[2] = {{own.Fd(), POLLIN, 0}, {link, POLLIN, 0}};
    ::poll(p, 2, 500);
    if (p[0].revents & POLLIN) {
      own.Receive([&](plat::ipc::Block&& b) {
        if (b.sender != game || b.kind != 100) return;
        if (IsRelayed(b.data)) {
          if (!lobby::WriteFrame(link, b.data)) running = false;
        } else if (b.data.size() >= 68 && Word(b.data, 12) == 300 && b.data.size() == 808) {
          // The match result: the winner and loser names and the time.
          auto text = [&](size_t off, size_t n) {
            std::string s(reinterpret_cast<const char*>(b.data.data()) + 68 + off, n);
            return plat::Cp932ToUtf8(s.substr(0, s.find('\0')));
          };
          std::printf("ZuvLobbyClient: result of match %u: winner %s, loser %s, time %s\n",
                      Word(b.data, 72), text(138, 100).c_str(), text(238, 100).c_str(), text(338, 100).c_str());
          std::fflush(stdout);
        }
      });
    }
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!lobby::ReadFrame(link, frame)) break;
      if (IsRelayed(frame)) plat::ipc::SendCopyData(game, own.Handle(), 100, frame.data(), frame.size(), 20000);
    }
    auto now = std::chrono::steady_clock::now();
    if (now - lastCheck > std::chrono::seconds(1)) {
      lastCheck = now;
      if (!plat::ipc::IsWindow(game)) break;
    }
  }
  // Our window is gone: clear slot 1, leave slot 0 to the game.
  if (block.Read(slots) && slots[1] == own.Handle()) {
    slots[1] = 0;
    block.Write(slots);
  }
  ::close(link);
  return 0;
}
