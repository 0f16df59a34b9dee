#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/trace.h"

extern char** environ;

namespace plat {

bool Spawn(const std::string& program, const std::vector<std::string>& args) {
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
  // Children are not waited for; let the kernel reap them.
  static bool once = (::signal(SIGCHLD, SIG_IGN), true);
  (void)once;
  pid_t pid;
  return ::posix_spawn(&pid, real->c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace plat
