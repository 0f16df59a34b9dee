// A message queue for a worker thread of the game (the music thread): any thread posts, the
// worker takes one message at a time. Headless, a post from another thread waits until the
// worker has handled it and is waiting again, so the worker's work happens at the virtual time
// of the post and a run comes out the same every time.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/loop.h"

namespace plat {

class ThreadQueue {
 public:
  // Before the worker starts, on the starting thread: from here on headless posts wait.
  void Open();
  // Any thread. Posted while the queue is not open, the message only waits in the queue.
  void Post(const Message& msg);
  // The worker: waits for the next message; false once Quit was posted and nothing is left.
  bool Get(Message& msg);
  // Ends the worker's Get after the messages already posted.
  void Quit();
  bool IsOpen() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable cv_;
  std::deque<Message> queue_;
  bool open_ = false;
  bool quit_ = false;
  bool busy_ = false;  // the worker holds a message it has not finished
  std::thread::id worker_;
};

namespace detail {
// Tests: posts wait for the worker as they do headless.
void SetThreadQueueSync(bool on);
}

}  // namespace plat
