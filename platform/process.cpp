#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <vector>
#include <sys/wait.h>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/trace.h"

extern char** environ;

namespace plat {

namespace {

std::mutex g_childLock;
std::vector<pid_t> g_children;

void ReapEnded() {
  std::lock_guard g(g_childLock);
  std::erase_if(g_children, [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; });
}

// Starts the program; with `outFd` its standard output goes to the write end of a new pipe
// whose read end is returned there.
bool Start(const std::string& program, const std::vector<std::string>& args, int* outFd) {
  std::string path = ToNativePath(program);
  if (!FileExistsAnyCase(path)) {
    // "ZuvRenew.exe" stands for the program "ZuvRenew" beside it.
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      std::string bare = path.substr(0, dot);
      if (FileExistsAnyCase(bare)) path = bare;
    }
  }
  auto real = ResolveFile(path);
  Trace t("process");
  t.Str("file", real ? *real : path);
  std::string joined;
  for (const auto& a : args) joined += (joined.empty() ? "" : "\x1f") + a;
  t.Str("args", joined);
  bool start = !IsHeadless() || Env("TARVEL_SPAWN") == "1";
  t.Int("started", start && real ? 1 : 0).Emit();
  if (!real || !start) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(real->c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Children are not waited for, but those that have ended are reaped here: setting SIGCHLD
  // aside would take the exit status from every other waitpid in the process as well.
  ReapEnded();
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd) {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&fa);
      return false;
    }
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], STDOUT_FILENO);
  }
  pid_t pid;
  bool ok = ::posix_spawn(&pid, real->c_str(), &fa, nullptr, argv.data(), environ) == 0;
  if (ok) {
    std::lock_guard g(g_childLock);
    g_children.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&fa);
  if (outFd) {
    ::close(pipeFds[1]);
    if (ok) *outFd = pipeFds[0];
    else ::close(pipeFds[0]);
  }
  return ok;
}

}  // namespace

bool Spawn(const std::string& program, const std::vector<std::string>& args) {
  return Start(program, args, nullptr);
}

bool SpawnAndRead(const std::string& program, const std::vector<std::string>& args, std::string& output,
                  int waitMs) {
  output.clear();
  int fd = -1;
  if (!Start(program, args, &fd)) return false;
  // One deadline covers all the reads together.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  char buf[4096];
  // The size is tested before each read: at 65535 bytes another 4096 may still come, so 69631 is
  // the most returned.
  while (output.size() < (1u << 16)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace plat
