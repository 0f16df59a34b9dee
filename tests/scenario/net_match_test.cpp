// Two players on one machine: the lobby server pairs two lobby clients, each starts a headless
// game in runtime folders of its own, and both games reach the start of the same race.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/file.h>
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
#include "platform/ipc.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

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

// Whether a process holds the single-copy marker in the session's runtime folder. Our own look
// takes the lock for a moment only: a copy trying meanwhile tries again.
bool MarkerHeld(const fs::path& runtime) {
  for (const auto& f : fs::directory_iterator(runtime)) {
    if (f.path().extension() != ".instance") continue;
    const int fd = ::open(f.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (held) return true;
  }
  return false;
}

// The program folder with the first course of the first race made a straight open road, so that
// holding the accelerator is enough to reach the line.
fs::path StraightCourseProgram(const std::string& tag) {
  const fs::path dir = fs::temp_directory_path() / ("tarvel_net_" + std::to_string(::getpid()) + "_" + tag + "prog");
  fs::remove_all(dir);
  const fs::path data = fs::path(TARVEL_BUILD_DIR) / "data";
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    const fs::path to = dir / fs::relative(e.path(), data);
    if (e.is_directory()) fs::create_directories(to);
    else if (e.path() != data / "map1" / "map1.xml") fs::create_symlink(e.path(), to);
  }
  fs::create_directories(dir / "map1");
  std::ofstream course(dir / "map1" / "map1.xml");
  course << "<COURSE>\r\n<MAPLOOP>0</MAPLOOP>\r\n<LOOPCNT>1</LOOPCNT>\r\n<BAISUU>1</BAISUU>\r\n";
  for (int i = 0; i <= 6; ++i)
    course << "<MAPPOINT>\r\n<X>0</X>\r\n<Y>0</Y>\r\n<Z>" << 500 * i << "</Z>\r\n<TEX1>0</TEX1>\r\n<TEX2>0</TEX2>\r\n<MODE1>"
           << (i == 0 ? 1 : i == 6 ? 2 : 0) << "</MODE1>\r\n<MODE2>0</MODE2>\r\n</MAPPOINT>\r\n";
  course << "</COURSE>\r\n";
  return dir;
}

// Pairs the two players through a lobby server of their own; each lobby client starts its game.
struct Match {
  std::vector<std::string> host, guest;  // the two traces
  std::vector<fs::path> dirs;            // kept when the test fails, to be read
  ~Match() {
    if (!testing::Test::HasFailure())
      for (const auto& d : dirs) fs::remove_all(d);
  }
};

Match PlayMatch(const std::string& hostScript, const std::string& guestScript, const std::string& tag) {
  const std::string build = TARVEL_BUILD_DIR;
  const uint16_t port = scenario::FreeLoopbackPort();
  pid_t server = Start(build + "/ZuvLobbyServer", {"/PORT=" + std::to_string(port), "/ONCE=ON"}, {}, build);
  EXPECT_GT(server, 0);
  for (int i = 0; i < 50 && !scenario::LoopbackListening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Player host = MakePlayer(tag + "host", hostScript);
  Player guest = MakePlayer(tag + "guest", guestScript);
  auto clientArgs = [&](const std::string& name) {
    return std::vector<std::string>{"/SERVER=127.0.0.1", "/PORT=3329", "/PORT_CHAT=3330",
                                    "/PORT_GAME=" + std::to_string(port), "/MAIL=", "/NAME=" + name,
                                    "/EXE=Tarvel2.exe", "/TITLE=Tarvel2", "/GAMEKBN=21", "/WINDOWTITLE=Tarvel2"};
  };
  const fs::path program = StraightCourseProgram(tag);
  const std::string data = program.string();
  // The first to arrive hosts: the second comes once the first is waiting (its client's trace
  // says so), however long a loaded machine takes to start it.
  const std::string hostLobby = (host.dir / "lobby.jsonl").string();
  std::vector<std::string> hostClientEnv = host.env;
  hostClientEnv.push_back("TARVEL_LOBBY_TRACE=" + hostLobby);
  pid_t a = Start(build + "/ZuvLobbyClient", clientArgs("taro"), hostClientEnv, data);
  for (int i = 0; i < 300 && !Has(Lines(hostLobby), "対戦相手を待っています"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pid_t b = Start(build + "/ZuvLobbyClient", clientArgs("hanako"), guest.env, data);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_EQ(WaitFor(a, 180), 0);
  EXPECT_EQ(WaitFor(b, 180), 0);
  WaitFor(server, 10);
  // Each lobby client ends with its game's window; the games themselves end a moment later.
  for (const Player* p : {&host, &guest})
    for (int i = 0; i < 600 && !Has(Lines(p->trace), "\"kind\":\"exit\""); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return Match{Lines(host.trace), Lines(guest.trace), {host.dir, guest.dir, program}};
}

long TimeOf(const std::string& line) { return std::stol(line.substr(line.find("\"t\":") + 4)); }

long FirstTime(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return TimeOf(l);
  return -1;
}

const char kPartnerLost[] = "対戦相手との接続が切れました。このままひとりで走ります";

// The player left waiting is told while still in the waiting screen, hears the line out, and
// the race then starts without the partner.
void ToldWhileWaitingThenRacesAlone(const std::vector<std::string>& t) {
  ASSERT_FALSE(t.empty());
  const long waiting = FirstTime(t, "\"id\":100");
  const long told = FirstTime(t, kPartnerLost);
  ASSERT_GE(waiting, 0);
  ASSERT_GE(told, 0) << "the player is told the partner has gone";
  EXPECT_GE(told, waiting);
  long next = -1;  // the next thing said: not over the line
  for (const auto& l : t)
    if (l.find("\"kind\":\"speak\"") != std::string::npos && l.find(kPartnerLost) == std::string::npos &&
        TimeOf(l) > told) {
      next = TimeOf(l);
      break;
    }
  EXPECT_GE(next - told, 2000) << "the line is heard out";
  ASSERT_GT(FirstTime(t, "StartGame"), told) << "the race starts alone";
}

// The race: the accelerator held from before the green light to past the line (some 35 s on the
// straight road), a key to leave the finished race, then the record's first choice and its box.
const char* const kDriveAndSend = "9000 hold Up 35000\n46000 key Enter\n48000 key Enter\n48500 answer 1\n";

}  // namespace

TEST(NetMatchLoopback, BothGamesRaceToTheFinishAndSendTheirResult) {
  // The host chooses race, mode and equipment; each side then waits for the other's blocks.
  // Mid-race the host presses Esc and answers no to giving the match up.
  Match m = PlayMatch(std::string("1000 key Enter\n2000 key Enter\n3000 key Enter\n"
                                  "3100 blocks 1\n3200 blocks 2\n20000 answer 0\n20000 key Esc\n") +
                          kDriveAndSend + "56000 end\n",
                      // The guest sets off 50 s late, and only once the host's goal time has
                      // reached it (in real time): the two games' clocks run each at its own pace,
                      // and a host slowed down could otherwise still be short of its line when the
                      // guest's race stops waiting for it. Past its line the guest waits (in real
                      // time) until it has learnt that the host's game and lobby client are gone:
                      // it sends its result after that, however the two clocks ran.
                      "500 blocks 1\n1500 key Enter\n2500 key Enter\n2600 blocks 2\n2700 blocks 3\n"
                      "58000 await NetPeerGoal\n59000 hold Up 35000\n95000 await NetLinkLost\n"
                      "96000 key Enter\n98000 key Enter\n98500 answer 1\n106000 end\n",
                      "finish");
  const auto& h = m.host;
  const auto& g = m.guest;
  ASSERT_FALSE(h.empty());
  ASSERT_FALSE(g.empty());
  EXPECT_TRUE(Has(h, "\"id\":50")) << "the host starts with the race choice";
  EXPECT_TRUE(Has(g, "\"id\":100")) << "the guest starts waiting";
  EXPECT_TRUE(Has(g, "\"id\":31")) << "the guest hears the chosen course";
  for (const auto* t : {&h, &g}) {
    EXPECT_TRUE(Has(*t, "DEF_NETSTAT_INIT2"));
    EXPECT_TRUE(Has(*t, "\"id\":1,") || Has(*t, "\"id\":1}"));
    EXPECT_TRUE(Has(*t, "StartGame"));
    // Once running, each game hears of the other's car; both finish and reach the record.
    EXPECT_TRUE(Has(*t, "受信"));
    EXPECT_TRUE(Has(*t, "\"id\":120")) << "the record choice after the finish";
    // Each lobby client stays until its own game is done with it, so the second to send is heard
    // as sent too, even though the first game and its client may have gone by then.
    EXPECT_TRUE(Has(*t, "送信しました"));
    EXPECT_FALSE(Has(*t, "送信できませんでした"));
  }
  EXPECT_TRUE(Has(h, "\"text\":\"対戦をやめますか？　やめると負けになります。\",\"caption\":\"ターベル２\",\"answer\":7"))
      << "Esc asks; no goes on racing";
  // One winner, the same in both games: the host, who set off 50 s earlier.
  EXPECT_TRUE(Has(h, "でゴール！優勝です！"));
  EXPECT_FALSE(Has(g, "優勝です"));
  EXPECT_TRUE(Has(g, "位でゴールしました。エンターキーで次へ進みます"));
  // The guest's game learnt that the host had gone, and sent after that. Whether it still said so
  // depends on whether its own race was over by then, which the two clocks do not fix.
  const long told = FirstTime(g, "NetLinkLost");
  ASSERT_GT(told, 0);
  EXPECT_GT(FirstTime(g, "送信しました"), told);
}

TEST(NetMatchLoopback, WhenThePartnerLeavesTheRaceGoesOnAloneAndItsResultIsStillSent) {
  // The guest leaves a little after its green light. The host's clock is held at 13 s until the
  // partner's leaving has reached it.
  Match m = PlayMatch(std::string("1000 key Enter\n2000 key Enter\n3000 key Enter\n"
                                  "3100 blocks 1\n3200 blocks 2\n13000 await NetLinkLost\n") + kDriveAndSend +
                          "56000 end\n",
                      "500 blocks 1\n1500 key Enter\n2500 key Enter\n2600 blocks 2\n2700 blocks 3\n"
                      "12000 end\n",
                      "leave");
  const auto& h = m.host;
  ASSERT_FALSE(h.empty());
  EXPECT_TRUE(Has(h, "StartGame"));
  const long lost = FirstTime(h, "対戦相手との接続が切れました");
  ASSERT_GT(lost, 0) << "the player is told the partner has gone";
  // The race still runs at its pace: the finish and the record come, and the host's own lobby
  // client, still there, takes the result.
  const long record = FirstTime(h, "\"id\":120");
  ASSERT_GT(record, lost);
  EXPECT_LE(record, 46000);
  EXPECT_TRUE(Has(h, "送信しました"));
}

TEST(NetMatchLoopback, ALobbyStartedCopyEndsTheOlderCopy) {
  const std::string build = TARVEL_BUILD_DIR;
  Player older = MakePlayer("older", "100 blocks 1\n60000 end\n");
  // The newer copy stays up (it waits, in real time, for blocks that never come) while a third
  // copy is started by hand.
  Player newer = MakePlayer("newer", "1000 blocks 100000\n2000 end\n");
  Player third = MakePlayer("third", "100 answer 1\n5000 end\n");
  // One player: the newer copy runs in the older one's session folders.
  for (Player* p : {&newer, &third})
    for (auto& e : p->env)
      if (e.rfind("XDG_", 0) == 0) e = older.env[&e - &p->env[0]];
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
  // The lobby-started copy takes the marker as the older one goes and keeps it for its whole
  // life: a copy started by hand is then refused.
  bool held = false;
  for (int i = 0; i < 300 && !(held = MarkerHeld(runtime)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(held) << "the lobby-started copy holds the marker";
  pid_t c = Start(build + "/Tarvel2", {}, third.env, build + "/data");
  ASSERT_GT(c, 0);
  EXPECT_EQ(WaitFor(c, 60), 0);
  EXPECT_TRUE(Has(Lines(third.trace), "二重起動はできません"));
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
  fs::remove_all(third.dir);
}

TEST(NetMatchLoopback, AHostileSetupFromThePeerIsRefusedAloudAndTheRunEnds) {
  const std::string build = TARVEL_BUILD_DIR;
  Player guest = MakePlayer("hostile", "100 blocks 1\n3000 answer 1\n20000 end\n");
  // This test stands in for the lobby client, in the guest's runtime folder.
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", (guest.dir / "runtime").c_str(), 1);
  plat::ipc::Endpoint lobby;
  plat::ipc::SharedBlock shared;
  ASSERT_TRUE(lobby.Open());
  ASSERT_TRUE(shared.Create("COMMON_APLY_DATA", "COMMON_APLY_DATA_MUTEX"));
  uint32_t slots[2] = {0, lobby.Handle()};
  ASSERT_TRUE(shared.Write(slots));
  pid_t game = Start(build + "/Tarvel2", {"/START=ON"}, guest.env, build + "/data");
  ASSERT_GT(game, 0);
  for (int i = 0; i < 100 && !(shared.Read(slots) && slots[0] && plat::ipc::IsWindow(slots[0])); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(slots[0], 0u);
  // A set-up the host's menus cannot make (eight cars, 99 laps, car level 10), each value in
  // range for a race: a game-data block of kind 0 and count 1.
  std::vector<uint8_t> block(68 + 300, 0);
  auto put = [&](size_t off, int v) {
    for (int i = 0; i < 4; ++i) block[off + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  put(12, 10);
  put(60, 1);
  const int setup[6] = {0, 0, 0, 8, 99, 10};
  for (size_t i = 0; i < 6; ++i) put(68 + 4 * i, setup[i]);
  ASSERT_TRUE(plat::ipc::SendCopyData(slots[0], lobby.Handle(), 100, block.data(), block.size(), 2000));
  EXPECT_EQ(WaitFor(game, 60), 0);
  if (saved.empty()) ::unsetenv("XDG_RUNTIME_DIR");
  else ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);

  auto t = Lines(guest.trace);
  EXPECT_TRUE(Has(t, "対戦相手から正しくない設定が届いたため、対戦を中止します")) << "said in a box";
  EXPECT_FALSE(Has(t, "\"id\":31")) << "no course summary of a race that will not be run";
  int boxes = 0;
  for (const auto& l : t) boxes += l.find("\"kind\":\"box\"") != std::string::npos;
  EXPECT_EQ(boxes, 1) << "one box";
  std::string last;
  for (const auto& l : t)
    if (l.find("\"kind\":\"exit\"") != std::string::npos) last = l;
  ASSERT_FALSE(last.empty());
  EXPECT_LT(std::stol(last.substr(last.find("\"t\":") + 4)), 20000) << "the run ends at the refusal";
  fs::remove_all(guest.dir);
}

TEST(NetMatchLoopback, APartnerWhoQuitsWhileTheHostWaitsLeavesItToRaceAloneAndSend) {
  // The host has chosen everything and waits for the guest's equipment; the guest quits at the
  // course summary. The host's clock waits, in real time, for the block that tells it.
  Match m = PlayMatch("1000 key Enter\n2000 key Enter\n3000 key Enter\n3100 blocks 1\n"
                      "15000 hold Up 40000\n57000 key Enter\n59000 key Enter\n59500 answer 1\n66000 end\n",
                      "500 blocks 1\n1000 end\n", "hostwaits");
  ToldWhileWaitingThenRacesAlone(m.host);
  EXPECT_GT(FirstTime(m.host, "\"id\":120"), 0) << "the record choice after the finish";
  EXPECT_TRUE(Has(m.host, "送信しました"));
}

TEST(NetMatchLoopback, AGuestWaitingForTheHostsChoiceIsToldAndRacesTheFirstCourseAlone) {
  // The host quits at its race choice, before any set-up was sent.
  Match m = PlayMatch("500 end\n", "500 blocks 1\n12000 key Enter\n13000 key Enter\n20000 end\n", "guestwaits");
  ToldWhileWaitingThenRacesAlone(m.guest);
  // The course summary comes after the line, then the equipment choice and the race.
  EXPECT_GT(FirstTime(m.guest, "\"id\":31"), FirstTime(m.guest, kPartnerLost));
  EXPECT_TRUE(Has(m.guest, "DEF_NETSTAT_INIT2"));
}
