// The message loop is one per process: a timer a test left running would fire into the next
// test's boxes and keep them open (a headless box closes only when nothing can happen any
// more). Each test starts with none of the frame's timers set.
#include <gtest/gtest.h>

#include "core/GameGlobals.h"
#include "platform/loop.h"

namespace {

class KillLeftTimers : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    for (unsigned id : {TIMER_GAME, TIMER_RACE_START, TIMER_BESIDE_GAME, TIMER_NET_SEND, TIMER_CARD, TIMER_INPUT,
                        TIMER_RENDER})
      plat::KillTimer(id);
  }
};

const bool g_installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new KillLeftTimers);
  return true;
}();

}  // namespace
