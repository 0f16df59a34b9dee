// The runtime folder and what lives in it (the shared window block, its lock, the single-instance
// marker, window endpoints): what another local program or a planted file can make of them.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/ipc.h"

namespace fs = std::filesystem;

namespace {

// Each test has its own temporary folder; the environment is put back afterwards.
class RuntimeFiles : public testing::Test {
 protected:
  void SetUp() override {
    // Short: an endpoint's whole path must fit in a socket address.
    static int count = 0;
    root_ = fs::temp_directory_path() / ("trt_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    fs::remove_all(root_);
    fs::create_directories(root_);
    Save("XDG_RUNTIME_DIR", xdg_);
    Save("TMPDIR", tmp_);
  }
  void TearDown() override {
    for (int fd : idle_) ::close(fd);
    Restore("XDG_RUNTIME_DIR", xdg_);
    Restore("TMPDIR", tmp_);
    fs::remove_all(root_);
  }
  // A session folder of our own, as a login gives.
  fs::path Session() {
    fs::path d = root_ / "session";
    fs::create_directories(d);
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
    return d;
  }
  // No session folder: the game falls back to one of its own under TMPDIR.
  fs::path Fallback() {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", root_.c_str(), 1);
    return root_ / ("tarvel-" + std::to_string(::geteuid()));
  }

  static void Save(const char* name, std::string& to) {
    const char* v = std::getenv(name);
    to = v ? std::string("=") + v : std::string();
  }
  static void Restore(const char* name, const std::string& from) {
    if (from.empty()) ::unsetenv(name);
    else ::setenv(name, from.c_str() + 1, 1);
  }
  // `n` connections to the endpoint that never send anything; closed with the fixture.
  void ConnectIdle(const plat::ipc::Endpoint& to, int n) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = plat::ipc::EndpointPath(to.Handle());
    std::memcpy(addr.sun_path, path.data(), path.size());
    for (int i = 0; i < n; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << i;
      idle_.push_back(fd);
    }
  }
  fs::path root_;
  std::string xdg_, tmp_;
  std::vector<int> idle_;
};

}  // namespace

TEST_F(RuntimeFiles, PlantedSymlinksAndFifosAreRefusedWithoutFollowingOrWaiting) {
  const fs::path dir = Session();
  // Never created, so both links dangle: an open that followed one with permission to create would
  // make this file, which the last check of this part looks for.
  const fs::path target = root_ / "victim";
  fs::create_symlink(target, dir / "COMMON_APLY_DATA");
  fs::create_symlink(target, dir / "Tarvel2.instance");
  plat::ipc::SharedBlock block;
  EXPECT_FALSE(block.Create("COMMON_APLY_DATA", "COMMON_APLY_DATA_MUTEX"));
  EXPECT_FALSE(block.Open("COMMON_APLY_DATA", "COMMON_APLY_DATA_MUTEX"));
  EXPECT_LT(plat::ipc::OpenRuntimeFile("Tarvel2.instance", true, true), 0);
  EXPECT_FALSE(fs::exists(target)) << "a symlink made us create the file it points at";

  // Removes the link itself, freeing the name for the FIFO.
  fs::remove(dir / "COMMON_APLY_DATA");
  ASSERT_EQ(::mkfifo((dir / "COMMON_APLY_DATA").c_str(), 0600), 0);
  // Opening a FIFO to read would wait for a writer forever; both opens must come straight back.
  EXPECT_FALSE(block.Open("COMMON_APLY_DATA", "COMMON_APLY_DATA_MUTEX"));
  EXPECT_FALSE(block.Create("COMMON_APLY_DATA", "COMMON_APLY_DATA_MUTEX"));
  // Nothing is planted under BLOCK2, so the lock's name is the only obstacle to this Create().
  ASSERT_EQ(::mkfifo((dir / "COMMON_APLY_DATA_MUTEX2").c_str(), 0600), 0);
  plat::ipc::SharedBlock other;
  EXPECT_FALSE(other.Create("BLOCK2", "COMMON_APLY_DATA_MUTEX2")) << "a FIFO as the lock";
}

TEST_F(RuntimeFiles, TheSharedBlocksModeIsSetBackToOwnerOnly) {
  const fs::path dir = Session();
  // The file has to exist beforehand: the mode passed to an open counts only when the file is
  // created, so an old file keeps its wide mode unless it is changed explicitly.
  std::ofstream(dir / "COMMON_APLY_DATA") << std::string(8, '\0');
  fs::permissions(dir / "COMMON_APLY_DATA", fs::perms(0666), fs::perm_options::replace);
  plat::ipc::SharedBlock block;
  ASSERT_TRUE(block.Create("COMMON_APLY_DATA", "COMMON_APLY_DATA_MUTEX"));
  EXPECT_EQ(fs::status(dir / "COMMON_APLY_DATA").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(dir / "COMMON_APLY_DATA_MUTEX").permissions(), fs::perms(0600));
}

TEST_F(RuntimeFiles, TheFallbackFolderIsMadeOwnerOnlyAndAForeignOrOpenOneIsRefused) {
  const fs::path d = Fallback();
  // This call must come before the mode check, as it is what creates the folder.
  EXPECT_EQ(plat::RuntimeDir(), d.string());
  EXPECT_EQ(fs::status(d).permissions(), fs::perms::owner_all);
  plat::ipc::SharedBlock block;
  EXPECT_TRUE(block.Create("COMMON_APLY_DATA", "COMMON_APLY_DATA_MUTEX"));
  block.Close();

  struct Case {
    const char* what;
    void (*plant)(const fs::path&, const fs::path&);
  } cases[] = {
      {"open to the group and others",
       [](const fs::path& d, const fs::path&) {
         fs::create_directory(d);
         // A umask of 022 would have turned 0777 into 0755, so the mode is set separately.
         fs::permissions(d, fs::perms(0777), fs::perm_options::replace);
       }},
      {"a symlink to a folder of ours",
       [](const fs::path& d, const fs::path& root) {
         fs::create_directories(root / "elsewhere");
         // The link's destination would pass on owner and mode, which leaves the link as the sole
         // reason to refuse.
         fs::permissions(root / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(root / "elsewhere", d);
       }},
      {"a plain file", [](const fs::path& d, const fs::path&) { std::ofstream(d) << "x"; }},
  };
  for (const Case& c : cases) {
    // Clears the previous case; for a symlink this deletes the link and not the folder behind it.
    fs::remove_all(d);
    c.plant(d, root_);
    // An empty path means refusal. The same process got a valid path above, so the folder must be
    // checked again on later calls.
    EXPECT_EQ(plat::RuntimeDir(), "") << c.what;
    plat::ipc::SharedBlock b;
    EXPECT_FALSE(b.Create("COMMON_APLY_DATA", "COMMON_APLY_DATA_MUTEX")) << c.what;
    plat::ipc::Endpoint e;
    EXPECT_FALSE(e.Open()) << c.what;
    EXPECT_LT(plat::ipc::OpenRuntimeFile("Tarvel2.instance", true, true), 0) << c.what;
  }
  if (::geteuid() == 0) {  // only root can hand a folder to someone else
    fs::remove_all(d);
    fs::create_directory(d);
    // With the mode correct, ownership is the only thing left to object to.
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(d.c_str(), 4242, 4242), 0);
    EXPECT_EQ(plat::RuntimeDir(), "") << "a folder of another user";
  }
}

TEST_F(RuntimeFiles, IdleConnectionsToAnEndpointDelayNeitherItsLoopNorTheBlocksBehindThem) {
  Session();
  plat::ipc::Endpoint game;
  ASSERT_TRUE(game.Open());
  ConnectIdle(game, 20);
  if (HasFatalFailure()) return;
  const uint8_t block[] = {1, 2, 3};
  ASSERT_TRUE(plat::ipc::SendCopyData(game.Handle(), 77, 100, block, sizeof block, 1000));

  std::vector<plat::ipc::Block> got;
  const auto start = std::chrono::steady_clock::now();
  for (int step = 0; step < 5; ++step) game.Receive([&](plat::ipc::Block&& b) { got.push_back(std::move(b)); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));  // was 1 s each
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sender, 77u);
  EXPECT_EQ(got[0].data, std::vector<uint8_t>(block, block + 3));
}

TEST_F(RuntimeFiles, ABurstOfBlocksBeyondTheQueueArrivesWholeAndInOrderPastIdleConnections) {
  Session();
  plat::ipc::Endpoint lobby;
  ASSERT_TRUE(lobby.Open());
  // A sender much faster than the receiver's loop (a game running ahead of its lobby client): by
  // the time the receiver looks, connections that say nothing and far more blocks than its queue
  // of waiting connections holds are there.
  ConnectIdle(lobby, 10);
  if (HasFatalFailure()) return;
  const int burst = 3 * static_cast<int>(plat::ipc::Endpoint::kMaxPending);
  std::vector<int> sent;
  for (int i = 0; i < burst; ++i) {
    const uint8_t block[] = {static_cast<uint8_t>(i)};
    ASSERT_TRUE(plat::ipc::SendCopyData(lobby.Handle(), 77, 100, block, sizeof block, 1000)) << i;
    sent.push_back(i);
  }
  std::vector<int> got;
  lobby.Receive([&](plat::ipc::Block&& b) { got.push_back(b.data.empty() ? -1 : b.data[0]); });
  EXPECT_EQ(got, sent);
}
