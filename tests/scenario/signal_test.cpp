// A headless run ends on SIGTERM like any program, so a time limit can always stop one that hangs.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

TEST(Signals, ATermSignalEndsAHeadlessRunThatHasNoEnd) {
  const fs::path dir = fs::temp_directory_path() / ("tarvel_term_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* sub : {"config", "data", "runtime"}) fs::create_directories(dir / sub);
  fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const std::string script = (dir / "script.txt").string(), trace = (dir / "trace.jsonl").string();
  // The menu is left alone with no end: virtual time runs on until something stops the game.
  { std::ofstream(script) << "500 key Down\n"; }

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (s.rfind("TARVEL_", 0) != 0 && s.rfind("XDG_", 0) != 0) env.push_back(s);
  }
  for (const std::string& s : std::vector<std::string>{"TARVEL_PLATFORM=headless", "TARVEL_SEED=1", "TARVEL_SCRIPT=" + script,
                        "TARVEL_TRACE=" + trace, "XDG_CONFIG_HOME=" + (dir / "config").string(),
                        "XDG_DATA_HOME=" + (dir / "data").string(),
                        "XDG_RUNTIME_DIR=" + (dir / "runtime").string()})
    env.push_back(s);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = std::string(TARVEL_BUILD_DIR) + "/Tarvel2";
  char* argv[] = {exe.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string programDir = std::string(TARVEL_BUILD_DIR) + "/data";
  posix_spawn_file_actions_addchdir_np(&fa, programDir.c_str());
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);

  // Once the menu has spoken, the window system is up and any handlers it sets are in place.
  auto wait = [&](std::chrono::seconds limit, auto done) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  const bool spoke = wait(std::chrono::seconds(60), [&] {
    return scenario::ReadAll(trace).find("\"kind\":\"speak\"") != std::string::npos;
  });
  EXPECT_TRUE(spoke) << "the menu never spoke";
  ::kill(pid, SIGTERM);
  int status = 0;
  pid_t got = 0;
  const bool ended = wait(std::chrono::seconds(10), [&] { return (got = ::waitpid(pid, &status, WNOHANG)) != 0; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "SIGTERM did not end the run";
  // Where the platform has set SIGCHLD aside the child is reaped unseen; else its status shows the signal.
  if (got == pid) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  }
  fs::remove_all(dir);
}

}  // namespace
