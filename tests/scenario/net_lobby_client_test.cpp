// The net match as a player reaches it from the game's own menu: the lobby client speaks each
// state while the game is closed, and on a failure or Esc starts the game again, back in its
// menu. Each test's lobby client keeps a trace of its own; the game it starts runs the next
// script into the next trace.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

std::vector<scenario::Event> ReadTrace(const fs::path& path) {
  std::vector<scenario::Event> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    scenario::Event e;
    e.raw = line;
    e.kind = e.Get("kind");
    out.push_back(e);
  }
  return out;
}

std::vector<std::string> SpokenIn(const fs::path& trace) {
  std::vector<std::string> out;
  for (const auto& e : ReadTrace(trace))
    if (e.kind == "speak") out.push_back(e.Get("text"));
  return out;
}

bool Ended(const fs::path& trace) {
  for (const auto& e : ReadTrace(trace))
    if (e.kind == "exit") return true;
  return false;
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// True when something listens at `address`:`port`.
bool Listening(const char* address, uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The lobby server on a free port of a loopback address, ended (this process only) with the
// fixture.
struct LobbyServer {
  pid_t pid = -1;
  uint16_t port = scenario::FreeLoopbackPort();
  explicit LobbyServer(const char* bind = "127.0.0.1") {
    std::string exe = std::string(TARVEL_BUILD_DIR) + "/ZuvLobbyServer";
    std::vector<std::string> args = {exe, "/PORT=" + std::to_string(port), std::string("/BIND=") + bind};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
    WaitUntil([&] { return Listening(bind, port); }, 5);
  }
  ~LobbyServer() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

// One player's files around the game run: the lobby client's trace and script, and the script
// and trace of the game the client starts.
struct Player {
  fs::path dir;
  explicit Player(const std::string& name) {
    dir = fs::temp_directory_path() / ("tarvel_lobby_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Player() { fs::remove_all(dir); }
  fs::path LobbyTrace() const { return dir / "lobby.jsonl"; }
  fs::path NextTrace() const { return dir / "next.jsonl"; }
  fs::path AfterTrace() const { return dir / "after.jsonl"; }
  // `port` 0: the game's own setting names the server's port.
  std::vector<std::string> Env(const std::string& nextScript, const std::string& lobbyScript, uint16_t port) const {
    std::ofstream(dir / "next.txt") << nextScript;
    std::ofstream(dir / "lobby.txt") << lobbyScript;
    std::ofstream(dir / "after.txt") << "1000 end\n";
    std::vector<std::string> env = {"TARVEL_SPAWN=1",
                                    "TARVEL_LOBBY_TRACE=" + LobbyTrace().string(),
                                    "TARVEL_LOBBY_SCRIPT=" + (dir / "lobby.txt").string(),
                                    "TARVEL_NEXT_SCRIPT=" + (dir / "next.txt").string(),
                                    "TARVEL_NEXT_TRACE=" + NextTrace().string(),
                                    "TARVEL_AFTER_SCRIPT=" + (dir / "after.txt").string(),
                                    "TARVEL_AFTER_TRACE=" + AfterTrace().string()};
    if (port) env.push_back("TARVEL_LOBBY_PORT=" + std::to_string(port));
    return env;
  }
};

// A fresh profile types its name at the first start, then chooses "ネット対戦" in the menu.
std::string TypeNameAndChooseNetMatch(const std::string& name) {
  std::ostringstream script;
  script << "200 text " << name << "\n300 key Enter\n400 key Enter\n500 key Enter\n";
  const long t = scenario::MenuItem(script, 1500, "ネット対戦", 200);
  script << t + 5000 << " end\n";
  return script.str();
}

bool Contains(const std::vector<std::string>& said, const std::string& part) {
  for (const auto& s : said)
    if (s.find(part) != std::string::npos) return true;
  return false;
}

const char kMenuGuide[] = "ターベルつーきどう、エンターキーでゲームかいし、じょうげキーでほかモードへうつります";

// The game started again after the lobby client begins in its menu, not in a match.
void ExpectBackInMenu(const Player& p) {
  auto again = SpokenIn(p.NextTrace());
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0], kMenuGuide) << "back in the menu, not in a match";
}

TEST(LobbyClient, WithNoServerItSaysSoAndTheGameComesBackToItsMenu) {
  Player p("noserver");
  scenario::Options opt;
  opt.env = p.Env("1000 end\n", "", scenario::FreeLoopbackPort());  // nobody listens there
  scenario::Run run = scenario::RunGame(TypeNameAndChooseNetMatch("たろう"), opt);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.Of("process").size(), 1u) << "the lobby client was started";
  ASSERT_TRUE(WaitUntil([&] { return Ended(p.NextTrace()); }, 60)) << "the game was started again";
  auto said = SpokenIn(p.LobbyTrace());
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "ロビーサーバーに接続しています。");
  EXPECT_EQ(said[1], "ロビーサーバーに接続できませんでした。ゲームに戻ります。");
  ExpectBackInMenu(p);
}

TEST(LobbyClient, EscWhileWaitingGivesUpAndTheGameComesBack) {
  LobbyServer server;
  ASSERT_GT(server.pid, 0);
  Player p("giveup");
  scenario::Options opt;
  opt.env = p.Env("1000 end\n", "3000 key Esc\n", server.port);
  scenario::Run run = scenario::RunGame(TypeNameAndChooseNetMatch("たろう"), opt);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return Ended(p.NextTrace()); }, 60));
  EXPECT_EQ(SpokenIn(p.LobbyTrace()),
            (std::vector<std::string>{"ロビーサーバーに接続しています。", "対戦相手を待っています。エスケープでやめられます。",
                                      "ネット対戦をやめました。ゲームに戻ります。"}));
  ExpectBackInMenu(p);
}

// A listening socket on a free loopback port with a queue of `backlog`; `*port` stays 0 when
// it could not be had.
int LoopbackListener(int backlog, uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, backlog) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    *port = ntohs(a.sin_port);
  return fd;
}

// A server that never answers: a loopback listener whose one-place queue is already taken, so
// the kernel drops every further connection request, as a far host that is down would.
struct SilentServer {
  int listener = -1, filler = -1;
  uint16_t port = 0;
  SilentServer() {
    listener = LoopbackListener(0, &port);
    if (!port) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) port = 0;
  }
  ~SilentServer() {
    ::close(filler);
    ::close(listener);
  }
};

TEST(LobbyClient, AServerThatNeverAnswersIsGivenUpByEscOrInTimeAndTheGameComesBack) {
  struct Case {
    const char* name;
    const char* lobbyScript;
    const char* said;
  };
  const Case cases[] = {
      {"connectesc", "2000 key Esc\n", "ネット対戦をやめました。ゲームに戻ります。"},
      {"connecttime", "", "ロビーサーバーに接続できませんでした。ゲームに戻ります。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentServer server;
    ASSERT_NE(server.port, 0);
    Player p(c.name);
    scenario::Options opt;
    opt.env = p.Env("1000 end\n", c.lobbyScript, server.port);
    scenario::Run run = scenario::RunGame(TypeNameAndChooseNetMatch("たろう"), opt);
    ASSERT_EQ(run.exitCode, 0);
    // TCP alone would keep trying for two minutes.
    ASSERT_TRUE(WaitUntil([&] { return Ended(p.NextTrace()); }, 60)) << "the game was started again";
    EXPECT_EQ(SpokenIn(p.LobbyTrace()), (std::vector<std::string>{"ロビーサーバーに接続しています。", c.said}));
    ExpectBackInMenu(p);
  }
}

// A server that stalls: it takes the hello, sends `reply` (by default the 4-byte length of a
// reply) and then nothing, holding the link open until the fixture ends.
struct StallingServer {
  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread serve;
  explicit StallingServer(std::string reply = std::string("\x64\0\0\0", 4)) {
    listener = LoopbackListener(4, &port);
    if (!port) return;
    serve = std::thread([this, reply] {
      int link = -1;
      for (int i = 0; i < 1200 && !stop; ++i) {  // two minutes at most
        pollfd p{link < 0 ? listener : link, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        if (link < 0) {
          link = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
          continue;
        }
        uint8_t buf[512];
        if (::recv(link, buf, sizeof buf, MSG_DONTWAIT) <= 0) break;
        ::send(link, reply.data(), reply.size(), MSG_NOSIGNAL);
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (link >= 0) ::close(link);
    });
  }
  ~StallingServer() {
    stop = true;
    if (serve.joinable()) serve.join();
    ::close(listener);
  }
};

long TimeOfSpeech(const fs::path& trace, const std::string& text) {
  for (const auto& e : ReadTrace(trace))
    if (e.kind == "speak" && e.Get("text") == text) return std::stol(e.Get("t"));
  return -1;
}

// Nothing the server does holds the player: Esc gives up at once in the room-word entry and
// while a reply hangs half-sent, and a server that stays silent is said and given up in time.
TEST(LobbyClient, EscAndSilenceEndEveryWaitAndTheGameComesBack) {
  const std::string gaveUp = "ネット対戦をやめました。ゲームに戻ります。";
  struct Case {
    const char* name;
    const char* lobbyScript;
    long escAt;  // -1: no Esc
    std::string said;
  };
  const Case cases[] = {
      {"entryesc", "300 text あ\n600 key Esc\n", 600, gaveUp},
      {"stalledesc", "3000 key Esc\n", 3000, gaveUp},
      {"stalledsilent", "", -1, "ロビーサーバーから応答がありません。ゲームに戻ります。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StallingServer server;
    ASSERT_NE(server.port, 0);
    Player p(c.name);
    scenario::Options opt;
    opt.env = p.Env("1000 end\n", c.lobbyScript, server.port);
    scenario::Run run = scenario::RunGame(TypeNameAndChooseNetMatch("たろう"), opt);
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return Ended(p.NextTrace()); }, 60)) << "the game was started again";
    auto said = SpokenIn(p.LobbyTrace());
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), c.said);
    if (c.escAt >= 0) {
      const long at = TimeOfSpeech(p.LobbyTrace(), c.said);
      ASSERT_GE(at, c.escAt);
      EXPECT_LT(at, c.escAt + 5000) << "Esc is taken at once, not after the server";
    }
    ExpectBackInMenu(p);
  }
}

// A partner link that goes silent without closing (a machine gone, a cable pulled): the lobby
// client notices and the game in the match says so, where the link would otherwise hold forever.
TEST(LobbyClient, ASilentPartnerLinkIsNoticedAndTheGameSaysSo) {
  const std::string match = std::string("MATCH\0" "0\0" "1\0" "hanako", 16);
  StallingServer server(std::string(1, static_cast<char>(match.size())) + std::string(3, '\0') + match);
  ASSERT_NE(server.port, 0);
  Player p("silentpartner");
  scenario::Options opt;
  // The guest's game waits, in real time, for the one block the lobby client sends when the link
  // is taken as gone (at most 30 s; the silence is noticed after 10).
  opt.env = p.Env("500 blocks 1\n1500 end\n", "", server.port);
  scenario::Run run = scenario::RunGame(TypeNameAndChooseNetMatch("たろう"), opt);
  ASSERT_EQ(run.exitCode, 0);
  // The game started after the match ends too before its folders go.
  ASSERT_TRUE(WaitUntil([&] { return Ended(p.LobbyTrace()) && Ended(p.AfterTrace()); }, 90));
  EXPECT_TRUE(Contains(SpokenIn(p.LobbyTrace()), "hanakoさんと対戦します。相手がコースを選びます。"));
  EXPECT_TRUE(Contains(SpokenIn(p.NextTrace()), "対戦相手との接続が切れました")) << p.dir;
}

// Two fresh profiles, each with a name typed in the game window, reach one race by the menu,
// through a server on another address that only the game's settings name, with a room word
// typed in each lobby client; when the match's game ends, each player is back in the menu.
TEST(LobbyClient, TwoFreshProfilesReachAMatchThroughAServerTheSettingsName) {
  LobbyServer server("127.0.0.2");
  ASSERT_GT(server.pid, 0);
  ASSERT_TRUE(Listening("127.0.0.2", server.port));
  ASSERT_FALSE(Listening("127.0.0.1", server.port)) << "the server listens where it was told only";
  Player host("host"), guest("guest");
  scenario::Options hostOpt, guestOpt;
  // The first to arrive hosts: it chooses race, mode and equipment; each side then waits for
  // the other's blocks, and in the race for the other's car (the two clocks run each at its own
  // pace: a side far ahead could otherwise end before the other has sent any).
  hostOpt.env = host.Env("1000 key Enter\n2000 key Enter\n3000 key Enter\n3100 blocks 1\n3200 blocks 2\n"
                         "7000 await 受信\n8000 end\n",
                         "200 text みどり\n400 key Enter\n", 0);
  guestOpt.env = guest.Env("500 blocks 1\n1500 key Enter\n2500 key Enter\n2600 blocks 2\n2700 blocks 3\n"
                           "7000 await 受信\n8000 end\n",
                           "200 text みどり\n400 key Enter\n", 0);
  // The settings are written with their defaults at the first start; each player then names the
  // server's address and port.
  for (scenario::Options* opt : {&hostOpt, &guestOpt}) {
    scenario::Run first = scenario::RunGame("100 end\n");
    const fs::path ini = fs::path(first.dir) / "config/Brennick/Tarvel2/main.ini";
    std::string text = scenario::ReadAll(ini);
    const std::string server_ = "\nlobby_server=sz:localhost\n", port_ = "\nlobby_port=dword:3331\n";
    ASSERT_NE(text.find(server_), std::string::npos) << text;
    ASSERT_NE(text.find(port_), std::string::npos);
    text.replace(text.find(server_), server_.size(), "\nlobby_server=sz:127.0.0.2\n");
    text.replace(text.find(port_), port_.size(), "\nlobby_port=dword:" + std::to_string(server.port) + "\n");
    std::ofstream(ini) << text;
    opt->reuseDir = first.dir;
  }
  scenario::Run first = scenario::RunGame(TypeNameAndChooseNetMatch("たろう"), hostOpt);
  ASSERT_EQ(first.exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return Contains(SpokenIn(host.LobbyTrace()), "対戦相手を待っています"); }, 30));
  scenario::Run second = scenario::RunGame(TypeNameAndChooseNetMatch("はなこ"), guestOpt);
  ASSERT_EQ(second.exitCode, 0);
  for (const Player* p : {&host, &guest})
    ASSERT_TRUE(WaitUntil([&] { return Ended(p->LobbyTrace()) && Ended(p->AfterTrace()); }, 120)) << p->dir;

  for (const scenario::Run* run : {&first, &second}) {
    ASSERT_EQ(run->Of("process").size(), 1u);
    EXPECT_NE(run->Of("process")[0].raw.find("/SERVER=127.0.0.2"), std::string::npos);
    EXPECT_NE(run->Of("process")[0].raw.find("/PORT_GAME=" + std::to_string(server.port)), std::string::npos);
  }
  EXPECT_TRUE(Contains(SpokenIn(host.LobbyTrace()), "みどり、決定"));
  EXPECT_TRUE(Contains(SpokenIn(host.LobbyTrace()), "はなこさんと対戦します。あなたがコースを選びます。"));
  EXPECT_TRUE(Contains(SpokenIn(guest.LobbyTrace()), "たろうさんと対戦します。相手がコースを選びます。"));
  auto has = [](const fs::path& trace, const std::string& part) {
    for (const auto& e : ReadTrace(trace))
      if (e.raw.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(host.NextTrace(), "\"id\":50")) << "the host starts with the race choice";
  EXPECT_TRUE(has(guest.NextTrace(), "\"id\":100")) << "the guest starts waiting";
  for (const Player* p : {&host, &guest}) {
    EXPECT_TRUE(has(p->NextTrace(), "StartGame")) << p->dir;
    EXPECT_TRUE(has(p->NextTrace(), "受信")) << p->dir << ": the other's car arrives";
    EXPECT_TRUE(Contains(SpokenIn(p->LobbyTrace()), "ネット対戦が終わりました。ゲームに戻ります。"));
    auto after = SpokenIn(p->AfterTrace());
    ASSERT_FALSE(after.empty()) << p->dir;
    EXPECT_EQ(after[0], kMenuGuide) << "back in the menu after the match";
  }
}

}  // namespace
