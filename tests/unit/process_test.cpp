// Programs the game starts and does not wait for.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/process.h"

extern char** environ;

namespace {

// A program started and left must not take the exit status of children others in the
// process wait for (the speech reader, the lobby server under test).
TEST(Spawn, LeavesOtherChildrensExitStatusToThoseWhoWait) {
  ::setenv("TARVEL_SPAWN", "1", 1);
  ASSERT_TRUE(plat::Spawn("/bin/true", {}));
  ASSERT_TRUE(plat::Spawn("/bin/true", {}));
  ::unsetenv("TARVEL_SPAWN");
  pid_t pid = 0;
  char sh[] = "/bin/sh", c[] = "-c", code[] = "exit 3";
  char* argv[] = {sh, c, code, nullptr};
  ASSERT_EQ(::posix_spawn(&pid, sh, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
