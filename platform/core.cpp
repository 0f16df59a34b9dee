#include "platform/platform.h"

#include <malloc.h>

#include <cstdlib>
#include <cstdio>

#include "platform/clock.h"
#include "platform/harness.h"
#include "platform/trace.h"

namespace plat {

namespace detail {
bool StartLoop();    // loop.cpp
void StartTrace();   // trace.cpp
void StopTrace();
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool IsHeadless() {
  static const bool headless = Env("TARVEL_PLATFORM") == "headless";
  return headless;
}

static std::string g_programName = "Tarvel2";

const std::string& ProgramName() { return g_programName; }

bool Startup(const std::string& programName) {
  g_programName = programName;
  // One malloc arena for every thread, set before any thread starts. With an arena per
  // thread, big blocks a thread freed stayed in its own arena where no other thread could
  // reuse them (the music thread kept a whole tune after letting it go): about 17 MB more
  // through a race. Small blocks still come from each thread's own cache, without the lock.
  mallopt(M_ARENA_MAX, 1);
  detail::StartTrace();
  return detail::StartLoop();
}

void Shutdown(int exitCode) {
  detail::RunShutdownHooks();
  Trace("exit").Int("code", exitCode).Emit();
  detail::StopTrace();
}

}  // namespace plat
