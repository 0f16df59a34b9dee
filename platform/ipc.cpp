#include "platform/ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/loop.h"

namespace plat::ipc {

namespace {

// Wire header of a block: magic, kind, sender, payload size.
constexpr uint32_t kMagic = 0x44435654;  // "TVCD"
constexpr size_t kWireHeader = 16;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string NamedPath(const std::string& name) {
  // A named object's name is only ever one path element of the runtime folder.
  std::string safe;
  for (char c : name) safe += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  if (safe.empty() || safe == "." || safe == "..") safe = "_" + safe;
  const std::string dir = RuntimeDir();
  return dir.empty() ? std::string() : dir + "/" + safe;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

bool PeerIsOurs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

// Connects to the endpoint of `handle`; -1 when it is not there or not ours.
int ConnectTo(uint32_t handle, int timeoutMs) {
  if (handle == 0) return -1;
  sockaddr_un addr;
  if (!FillAddress(EndpointPath(handle), addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsOurs(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenRuntimeFile(const std::string& name, bool write, bool create) {
  const std::string path = NamedPath(name);
  if (path.empty()) return -1;
  int flags = (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SharedBlock::OpenLock(const std::string& lockName) {
  if (lock_ >= 0) return true;
  lock_ = OpenRuntimeFile(lockName, true, true);
  return lock_ >= 0;
}

bool SharedBlock::Create(const std::string& name, const std::string& lockName) {
  if (fd_ >= 0) return true;
  if (!OpenLock(lockName)) return false;
  int fd = OpenRuntimeFile(name, true, true);
  if (fd < 0) return false;
  struct stat st{};
  ::flock(lock_, LOCK_EX);
  // A new block (or one cut short) starts with both slots 0.
  if (::fstat(fd, &st) == 0 && st.st_size != 8) {
    uint8_t zero[8] = {};
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, zero, 8, 0) != 8) {
      ::flock(lock_, LOCK_UN);
      ::close(fd);
      return false;
    }
  }
  ::flock(lock_, LOCK_UN);
  fd_ = fd;
  writable_ = true;
  return true;
}

bool SharedBlock::Open(const std::string& name, const std::string& lockName) {
  if (fd_ >= 0) return true;
  if (!OpenLock(lockName)) return false;
  int fd = OpenRuntimeFile(name, false, false);
  if (fd < 0) return false;
  fd_ = fd;
  writable_ = false;
  return true;
}

bool SharedBlock::Read(uint32_t (&slots)[2]) {
  if (fd_ < 0) return false;
  uint8_t b[8] = {};
  ::flock(lock_, LOCK_EX);
  ssize_t n = ::pread(fd_, b, 8, 0);
  ::flock(lock_, LOCK_UN);
  if (n < 0) return false;
  slots[0] = Get32(b);
  slots[1] = Get32(b + 4);
  return true;
}

bool SharedBlock::Write(const uint32_t (&slots)[2]) {
  if (fd_ < 0 || !writable_) return false;
  uint8_t b[8];
  Put32(b, slots[0]);
  Put32(b + 4, slots[1]);
  ::flock(lock_, LOCK_EX);
  ssize_t n = ::pwrite(fd_, b, 8, 0);
  ::flock(lock_, LOCK_UN);
  return n == 8;
}

void SharedBlock::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (lock_ >= 0) ::close(lock_);
  fd_ = lock_ = -1;
  writable_ = false;
}

std::string EndpointPath(uint32_t handle) { return NamedPath("tarvel-wnd-" + std::to_string(handle)); }

bool Endpoint::Open() {
  if (fd_ >= 0) return true;
  // Process ids stay below 2^22; the bits above tell a process's endpoints apart.
  static uint32_t opened = 0;
  uint32_t handle = static_cast<uint32_t>(::getpid()) | ((opened++ & 0x3FF) << 22);
  std::string path = EndpointPath(handle);
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());  // left by an earlier process of the same id
  mode_t old = ::umask(0177);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  handle_ = handle;
  path_ = path;
  return true;
}

void Endpoint::Close() {
  for (const Pending& p : pending_) ::close(p.fd);
  pending_.clear();
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
  fd_ = -1;
  handle_ = 0;
}

void Endpoint::Receive(const std::function<void(Block&&)>& sink) {
  if (fd_ < 0) return;
  using Clock = std::chrono::steady_clock;
  const size_t before = pending_.size();
  size_t removed = 0;  // taken off the front of the queue while accepting
  // The window's loop looks here many times a second: a look at an empty socket costs a poll,
  // not a refused accept (which makes and frees a socket) and a block-sized buffer.
  pollfd listening{fd_, POLLIN, 0};
  const bool incoming = ::poll(&listening, 1, 0) > 0;
  if (!incoming && pending_.empty()) return;
  std::vector<uint8_t> buf(kWireHeader + kMaxBlock + 1);
  // Reads the one packet of a connection, `waitMs` at most; false while it has not come. A
  // packet that has come is handed on when it is a well-formed block, and dropped otherwise.
  auto take = [&](int fd, int waitMs) {
    ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitMs > 0) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, waitMs) > 0) n = ::recv(fd, buf.data(), buf.size(), MSG_TRUNC | MSG_DONTWAIT);
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n < static_cast<ssize_t>(kWireHeader) || static_cast<size_t>(n) > buf.size()) return true;
    if (Get32(buf.data()) != kMagic) return true;
    uint32_t size = Get32(buf.data() + 12);
    if (size > kMaxBlock || static_cast<size_t>(n) != kWireHeader + size) return true;
    Block b;
    b.kind = Get32(buf.data() + 4);
    b.sender = Get32(buf.data() + 8);
    b.data.assign(buf.begin() + kWireHeader, buf.begin() + kWireHeader + size);
    sink(std::move(b));
    return true;
  };
  while (incoming) {
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) break;  // nothing more waiting
    if (!PeerIsOurs(c)) {
      ::close(c);
      continue;
    }
    // The queue is full: the oldest goes. A burst of senders has each written its block as it
    // connected, so that one is taken (and the order kept); one that says nothing is given up,
    // so that such connections never crowd out the senders.
    if (pending_.size() >= kMaxPending) {
      take(pending_.front().fd, 0);
      ::close(pending_.front().fd);
      pending_.erase(pending_.begin());
      ++removed;
    }
    pending_.push_back({c, Clock::now()});
  }
  // A sender writes its one packet as soon as it is connected. A new connection gets a few
  // milliseconds for it (callers that poll only the listening socket would not call again for
  // it); after that it is looked at again on later calls, never waited for. Order still holds: a
  // sender connects for its next block only once the last is in our queue.
  constexpr auto kGiveUp = std::chrono::seconds(2);
  constexpr int kFirstLookMs = 5;
  size_t fresh = before > removed ? before - removed : 0;  // pending_[fresh..] came in just now
  const auto now = Clock::now();
  size_t i = 0;
  while (i < pending_.size()) {
    const Pending p = pending_[i];
    if (!take(p.fd, i >= fresh ? kFirstLookMs : 0) && now - p.since < kGiveUp) {
      ++i;
      continue;
    }
    ::close(p.fd);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < fresh) --fresh;
  }
}

bool IsWindow(uint32_t handle) {
  int fd = ConnectTo(handle, 1000);
  if (fd < 0) return false;
  ::close(fd);  // the receiver drops an empty connection
  return true;
}

bool SendCopyData(uint32_t to, uint32_t from, uint32_t kind, const void* data, size_t size,
                  int timeoutMs) {
  if (size > kMaxBlock || (size > 0 && !data)) return false;
  int fd = ConnectTo(to, timeoutMs);
  if (fd < 0) return false;
  std::vector<uint8_t> buf(kWireHeader + size);
  Put32(buf.data(), kMagic);
  Put32(buf.data() + 4, kind);
  Put32(buf.data() + 8, from);
  Put32(buf.data() + 12, static_cast<uint32_t>(size));
  if (size) std::memcpy(buf.data() + kWireHeader, data, size);
  ssize_t n = ::send(fd, buf.data(), buf.size(), MSG_NOSIGNAL);
  ::close(fd);
  return n == static_cast<ssize_t>(buf.size());
}

namespace {
uint64_t g_received = 0;  // blocks and posted messages taken in since the start
constexpr uint32_t kPostedKind = 0x54534F50;  // "POST": the payload is a registered name
constexpr size_t kMaxName = 64;
}  // namespace

bool PostRegisteredMessage(uint32_t to, uint32_t from, const std::string& name) {
  if (name.empty() || name.size() > kMaxName) return false;
  return SendCopyData(to, from, kPostedKind, name.data(), name.size(), 2000);
}

std::vector<uint32_t> ListWindows() {
  std::vector<uint32_t> out;
  const std::string prefix = "tarvel-wnd-";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(RuntimeDir(), ec)) {
    std::string n = e.path().filename().string();
    if (n.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = n.substr(prefix.size());
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    unsigned long v = std::stoul(digits);
    if (v == 0 || v > 0xFFFFFFFFul) continue;
    if (IsWindow(static_cast<uint32_t>(v))) out.push_back(static_cast<uint32_t>(v));
  }
  return out;
}

namespace {
Endpoint& WindowEndpoint() {
  static Endpoint e;
  return e;
}
}  // namespace

uint32_t OpenWindowEndpoint() {
  WindowEndpoint().Open();
  return WindowEndpoint().Handle();
}
uint32_t WindowHandle() { return WindowEndpoint().Handle(); }
void CloseWindowEndpoint() { WindowEndpoint().Close(); }

namespace detail {
bool WindowEndpointOpen() { return WindowEndpoint().Fd() >= 0; }
int WindowEndpointFd() { return WindowEndpoint().Fd(); }
bool WindowEndpointWaiting() { return WindowEndpoint().Waiting(); }
bool PollWindowEndpoint() {
  bool any = false;
  WindowEndpoint().Receive([&](Block&& b) {
    if (b.kind == kPostedKind) {
      if (b.data.empty() || b.data.size() > kMaxName) return;
      // Only names the game listens for: another program must not grow our table of names.
      const uint32_t id = FindWindowMessage(std::string(b.data.begin(), b.data.end()));
      if (id == 0) return;
      PostMessage(id);
      any = true;
      ++g_received;
      return;
    }
    Message m;
    m.message = WM_COPYDATA;
    m.wParam = b.sender;
    m.lParam = static_cast<intptr_t>(b.kind);
    m.data = std::make_shared<const std::vector<uint8_t>>(std::move(b.data));
    PostMessage(std::move(m));
    any = true;
    ++g_received;
  });
  return any;
}
void WaitForBlocks(uint64_t count, int timeoutMs) {
  for (int waited = 0;; waited += 20) {
    PollWindowEndpoint();
    if (g_received >= count || waited >= timeoutMs || !WindowEndpointOpen()) return;
    pollfd p{WindowEndpoint().Fd(), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
}
void WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  for (int waited = 0;; waited += 20) {
    PollWindowEndpoint();
    if (done() || waited >= timeoutMs || !WindowEndpointOpen()) return;
    pollfd p{WindowEndpoint().Fd(), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
}
}  // namespace detail

}  // namespace plat::ipc
