#include "platform/thread_queue.h"

#include <atomic>
#include <thread>

#include "platform/platform.h"

namespace plat {

namespace {
std::atomic<bool> g_forceSync{false};
bool Sync() { return IsHeadless() || g_forceSync.load(); }
}  // namespace

void ThreadQueue::Open() {
  std::lock_guard g(lock_);
  open_ = true;
  quit_ = false;
  busy_ = false;
  worker_ = std::thread::id();
}

bool ThreadQueue::IsOpen() const {
  std::lock_guard g(lock_);
  return open_;
}

void ThreadQueue::Post(const Message& msg) {
  std::unique_lock g(lock_);
  queue_.push_back(msg);
  cv_.notify_all();
  // The worker posting to itself (its device's messages) must not wait for itself.
  if (!Sync() || !open_ || std::this_thread::get_id() == worker_) return;
  cv_.wait(g, [&] { return !open_ || (queue_.empty() && !busy_); });
}

bool ThreadQueue::Get(Message& msg) {
  std::unique_lock g(lock_);
  worker_ = std::this_thread::get_id();
  busy_ = false;
  cv_.notify_all();
  cv_.wait(g, [&] { return !queue_.empty() || quit_; });
  if (queue_.empty()) {
    // Quit: nobody may wait for this worker any more.
    open_ = false;
    cv_.notify_all();
    return false;
  }
  msg = std::move(queue_.front());
  queue_.pop_front();
  busy_ = true;
  return true;
}

void ThreadQueue::Quit() {
  std::lock_guard g(lock_);
  quit_ = true;
  cv_.notify_all();
}

namespace detail {
void SetThreadQueueSync(bool on) { g_forceSync = on; }
}  // namespace detail

}  // namespace plat
