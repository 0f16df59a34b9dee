// Two players on one machine: the lobby server pairs two lobby clients, each starts a headless
// game in runtime folders of its own, and both games reach the start of the same race.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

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

bool CanConnect(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

pid_t Start(const std::string& exe, std::vector<std::string> args, const std::vector<std::string>& extraEnv,
            const std::string& cwd) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (s.rfind("TARVEL_", 0) == 0 || s.rfind("XDG_", 0) == 0) continue;
    env.push_back(s);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), exe);
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Waits up to `seconds`; kills the process (only this one) when it overstays.
int WaitFor(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 10; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -2;
}

struct Player {
  fs::path dir;
  std::string trace;
  std::vector<std::string> env;
};

Player MakePlayer(const std::string& name, const std::string& script) {
  Player p;
  p.dir = fs::temp_directory_path() / ("tarvel_net_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(p.dir);
  for (const char* sub : {"config", "data", "runtime"}) fs::create_directories(p.dir / sub);
  fs::permissions(p.dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(p.dir / "script.txt") << script;
  p.trace = (p.dir / "trace.jsonl").string();
  p.env = {"TARVEL_PLATFORM=headless", "TARVEL_SCRIPT=" + (p.dir / "script.txt").string(),
           "TARVEL_TRACE=" + p.trace, "TARVEL_SEED=1",
           "XDG_CONFIG_HOME=" + (p.dir / "config").string(), "XDG_DATA_HOME=" + (p.dir / "data").string(),
           "XDG_RUNTIME_DIR=" + (p.dir / "runtime").string()};
  return p;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(NetMatchLoopback, BothGamesReachTheRaceTogether) {
  const std::string build = TARVEL_BUILD_DIR;
  const uint16_t port = FreePort();
  pid_t server = Start(build + "/ZuvLobbyServer", {"/PORT=" + std::to_string(port), "/ONCE=ON"}, {}, build);
  ASSERT_GT(server, 0);
  for (int i = 0; i < 50 && !CanConnect(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // The host chooses race, mode and equipment; each side then waits for the other's blocks.
  Player host = MakePlayer("host",
                           "1000 key Enter\n2000 key Enter\n3000 key Enter\n"
                           "3100 blocks 1\n3200 blocks 2\n8000 end\n");
  Player guest = MakePlayer("guest",
                            "500 blocks 1\n1500 key Enter\n2500 key Enter\n"
                            "2600 blocks 2\n2700 blocks 3\n8000 end\n");
  auto clientArgs = [&](const std::string& name) {
    return std::vector<std::string>{"/SERVER=127.0.0.1", "/PORT=3329", "/PORT_CHAT=3330",
                                    "/PORT_GAME=" + std::to_string(port), "/MAIL=", "/NAME=" + name,
                                    "/EXE=Tarvel2.exe", "/TITLE=Tarvel2", "/GAMEKBN=21", "/WINDOWTITLE=Tarvel2"};
  };
  const std::string data = build + "/data";
  pid_t a = Start(build + "/ZuvLobbyClient", clientArgs("taro"), host.env, data);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first to arrive hosts
  pid_t b = Start(build + "/ZuvLobbyClient", clientArgs("hanako"), guest.env, data);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitFor(a, 120), 0);
  EXPECT_EQ(WaitFor(b, 120), 0);
  WaitFor(server, 10);

  auto h = Lines(host.trace), g = Lines(guest.trace);
  ASSERT_FALSE(h.empty());
  ASSERT_FALSE(g.empty());
  EXPECT_TRUE(Has(h, "\"id\":50")) << "the host starts with the race choice";
  EXPECT_TRUE(Has(g, "\"id\":100")) << "the guest starts waiting";
  EXPECT_TRUE(Has(g, "\"id\":31")) << "the guest hears the chosen course";
  for (const auto* t : {&h, &g}) {
    EXPECT_TRUE(Has(*t, "DEF_NETSTAT_INIT2"));
    EXPECT_TRUE(Has(*t, "\"id\":1,") || Has(*t, "\"id\":1}"));
    EXPECT_TRUE(Has(*t, "StartGame"));
  }
  // Once running, each game hears of the other's car.
  EXPECT_TRUE(Has(h, "受信"));
  EXPECT_TRUE(Has(g, "受信"));
  fs::remove_all(host.dir);
  fs::remove_all(guest.dir);
}

TEST(NetMatchLoopback, ALobbyStartedCopyEndsTheOlderCopy) {
  const std::string build = TARVEL_BUILD_DIR;
  Player older = MakePlayer("older", "100 blocks 1\n60000 end\n");
  Player newer = MakePlayer("newer", "1000 end\n");
  // One player: the newer copy runs in the older one's session folders.
  for (auto& e : newer.env)
    if (e.rfind("XDG_", 0) == 0) e = older.env[&e - &newer.env[0]];
  pid_t a = Start(build + "/Tarvel2", {}, older.env, build + "/data");
  ASSERT_GT(a, 0);
  const fs::path runtime = older.dir / "runtime";
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    for (const auto& f : fs::directory_iterator(runtime))
      if (f.path().filename().string().rfind("tarvel-wnd-", 0) == 0) up = true;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(up);
  pid_t b = Start(build + "/Tarvel2", {"/START=ON"}, newer.env, build + "/data");
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitFor(a, 60), 0);
  EXPECT_EQ(WaitFor(b, 60), 0);
  auto o = Lines(older.trace);
  ASSERT_FALSE(o.empty());
  // The older copy ended at once, long before its script would have ended it.
  std::string last;
  for (const auto& l : o)
    if (l.find("\"kind\":\"exit\"") != std::string::npos) last = l;
  ASSERT_FALSE(last.empty());
  long t = std::stol(last.substr(last.find("\"t\":") + 4));
  EXPECT_LT(t, 60000);
  EXPECT_FALSE(Has(Lines(newer.trace), "二重起動はできません"));
  fs::remove_all(older.dir);
  fs::remove_all(newer.dir);
}
