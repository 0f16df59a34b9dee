// The worker queue of the music thread: headless posts wait for the worker, so its work is
// done at the virtual time of the post.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/thread_queue.h"

namespace {

class ThreadQueueSync : public ::testing::Test {
 protected:
  void SetUp() override { plat::detail::SetThreadQueueSync(true); }
  void TearDown() override {
    q_.Quit();
    if (worker_.joinable()) worker_.join();
    plat::detail::SetThreadQueueSync(false);
  }
  // A worker that records each message; a message 1 posts a 2 to its own queue.
  void StartWorker() {
    q_.Open();
    worker_ = std::thread([this] {
      plat::Message m;
      while (q_.Get(m)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m.message == 1) q_.Post(plat::Message{2, 0, 0, nullptr});
        seen_.push_back(m.message);
        handled_ = static_cast<int>(seen_.size());
      }
    });
  }
  plat::ThreadQueue q_;
  std::thread worker_;
  std::vector<uint32_t> seen_;
  std::atomic<int> handled_{0};
};

TEST_F(ThreadQueueSync, APostReturnsOnlyOnceTheWorkerHasHandledItAndWhatItPostedItself) {
  StartWorker();
  q_.Post(plat::Message{1, 0, 0, nullptr});
  EXPECT_EQ(handled_.load(), 2);
  q_.Post(plat::Message{3, 0, 0, nullptr});
  EXPECT_EQ(handled_.load(), 3);
  q_.Quit();
  worker_.join();
  EXPECT_EQ(seen_, (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(ThreadQueueSync, PostsBeforeTheStartOrAfterTheEndDoNotWait) {
  q_.Post(plat::Message{3, 0, 0, nullptr});  // no worker yet: waits in the queue
  StartWorker();
  q_.Post(plat::Message{4, 0, 0, nullptr});
  EXPECT_EQ(handled_.load(), 2);
  q_.Quit();
  worker_.join();
  q_.Post(plat::Message{5, 0, 0, nullptr});  // the worker is gone: must not hang
  EXPECT_EQ(seen_, (std::vector<uint32_t>{3, 4}));
}

}  // namespace
