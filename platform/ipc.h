// Talking to the other programs of the same login session (the lobby client): window endpoints
// named by our window handles, copy-data blocks, and a small named shared block with its named
// lock. Everything lives in the runtime folder ($XDG_RUNTIME_DIR), mode 0600, so named objects
// are scoped to the session as they are on a desktop; every peer's uid is checked.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::ipc {

// An 8-byte named block (two 32-bit slots) with a named lock: the file `<name>` and the lock
// file `<lockName>` in the runtime folder, locked with flock for each copy.
class SharedBlock {
 public:
  SharedBlock() = default;
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  ~SharedBlock() { Close(); }

  // Creates or joins the block for reading and writing; a new block starts with both slots 0.
  bool Create(const std::string& name, const std::string& lockName);
  // Joins an existing block for reading only.
  bool Open(const std::string& name, const std::string& lockName);
  bool Read(uint32_t (&slots)[2]);
  // Refused on a block opened for reading.
  bool Write(const uint32_t (&slots)[2]);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsWritable() const { return writable_; }

 private:
  bool OpenLock(const std::string& lockName);
  int fd_ = -1;
  int lock_ = -1;
  bool writable_ = false;
};

// A received copy-data block.
struct Block {
  uint32_t sender = 0;  // the sender's window handle
  uint32_t kind = 0;    // the copy-data kind (dwData)
  std::vector<uint8_t> data;
};

// The largest block we accept; anything larger is refused whole.
constexpr size_t kMaxBlock = 256 * 1024;

// A window endpoint: a listening Unix socket `tarvel-wnd-<handle>` in the runtime folder.
class Endpoint {
 public:
  Endpoint() = default;
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  ~Endpoint() { Close(); }
  // Binds the endpoint; the handle is never 0 and unique on the machine. Idempotent.
  bool Open();
  void Close();
  uint32_t Handle() const { return handle_; }
  // Takes every block waiting, without blocking; each goes to `sink` in arrival order.
  // Blocks from another uid, of a bad size or with a bad header are dropped. A connection whose
  // block has not come yet is kept for a later call (at most kMaxPending, each for a short while).
  void Receive(const std::function<void(Block&&)>& sink);
  int Fd() const { return fd_; }
  bool Waiting() const { return !pending_.empty(); }

  static constexpr size_t kMaxPending = 16;

 private:
  struct Pending {
    int fd;
    std::chrono::steady_clock::time_point since;
  };
  int fd_ = -1;
  uint32_t handle_ = 0;
  std::string path_;
  std::vector<Pending> pending_;
};

// Opens the runtime file `name` (one path element) for reading, or for writing and created when
// `create`; never through a symlink, never blocking, never inherited. Refused (-1) unless it is a
// regular file of our uid; its mode is set back to 0600.
int OpenRuntimeFile(const std::string& name, bool write, bool create);

// The runtime-folder path of a window handle's endpoint (empty without a runtime folder).
std::string EndpointPath(uint32_t handle);
// True when `handle` names a live endpoint of our own uid.
bool IsWindow(uint32_t handle);
// Delivers one block into the endpoint of `to`; false when it is not there or the write fails
// within `timeoutMs`.
bool SendCopyData(uint32_t to, uint32_t from, uint32_t kind, const void* data, size_t size,
                  int timeoutMs);

// A registered message posted to another window, by name (numbers are per process).
bool PostRegisteredMessage(uint32_t to, uint32_t from, const std::string& name);
// The live endpoints of the runtime folder: the windows of this session.
std::vector<uint32_t> ListWindows();

// The game's own endpoint: opened once, polled by the message loop, which turns every block into
// a WM_COPYDATA message (wParam the sender, lParam the kind, data the bytes).
uint32_t OpenWindowEndpoint();
uint32_t WindowHandle();
void CloseWindowEndpoint();

namespace detail {
// The loop's poll between its steps; returns true when it posted something.
bool PollWindowEndpoint();
bool WindowEndpointOpen();
int WindowEndpointFd();  // the listening socket; -1 when closed
// Connections accepted whose block has not come yet: looked at again on the next polls.
bool WindowEndpointWaiting();
// Headless scripts: waits in real time until `count` blocks or posted messages have arrived since the start, or
// `timeoutMs` have passed; what arrives is posted as usual.
void WaitForBlocks(uint64_t count, int timeoutMs);
// Waits in real time until `done()` holds (asked after each look at the endpoint, which may
// have posted something), `timeoutMs` have passed or the endpoint is closed.
void WaitUntil(const std::function<bool()>& done, int timeoutMs);
}  // namespace detail

}  // namespace plat::ipc
