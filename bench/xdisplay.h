// A real window for a bench: an Xvfb display of its own (1280 x 1024), and keys pressed on it
// through the XTEST extension as a keyboard would press them, so that the game runs its real
// backend (SDL window, GL on Mesa llvmpipe, OpenAL) as a player's game does.
#pragma once
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "spawn.h"

inline bool PathExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Ends a process the bench started: asked first, killed after a second.
inline void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

class OwnDisplay {
 public:
  // Empty `Name()` when there is no Xvfb or it did not come up; `why` says which. The display
  // is the first free number from `first` on (below `last`).
  explicit OwnDisplay(int first = 90, int last = 140) {
    std::string xvfb;
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
      if (PathExists(p)) xvfb = p;
    if (xvfb.empty()) {
      why_ = "no Xvfb: apt-get install xvfb";
      return;
    }
    int n = first;
    while (n < last && PathExists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
    const std::string name = ":" + std::to_string(n);
    pid_ = SpawnProgram({xvfb, name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, "");
    // Up to ten seconds: a busy machine can be slow to bring Xvfb up.
    for (int i = 0; i < 200 && !PathExists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (pid_ > 0 && PathExists("/tmp/.X11-unix/X" + std::to_string(n))) name_ = name;
    else why_ = "Xvfb did not start";
  }
  ~OwnDisplay() {
    if (dpy_) XCloseDisplay(dpy_);
    if (xtst_) dlclose(xtst_);
    StopProcess(pid_);
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Why() const { return why_; }

  // Presses (down) or lets go of a key, by its X key symbol, on the window that has the
  // focus; the first call gives the focus to the display's one top-level window. False
  // when keys cannot be sent (no XTEST).
  bool Key(KeySym sym, bool down) {
    if (!OpenKeys()) return false;
    FocusGameWindow();
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (!code || !fake_(dpy_, code, down ? True : False, 0)) return false;
    XFlush(dpy_);
    return true;
  }
  bool Tap(KeySym sym) {
    if (!Key(sym, true)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return Key(sym, false);
  }

 private:
  using FakeKeyFn = int (*)(Display*, unsigned int, int, unsigned long);
  bool OpenKeys() {
    if (fake_) return true;
    if (name_.empty()) return false;
    if (!dpy_) dpy_ = XOpenDisplay(name_.c_str());
    if (!xtst_) xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (!dpy_ || !xtst_) return false;
    fake_ = reinterpret_cast<FakeKeyFn>(dlsym(xtst_, "XTestFakeKeyEvent"));
    return fake_ != nullptr;
  }
  void FocusGameWindow() {
    Window root = DefaultRootWindow(dpy_), parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &kids, &n)) return;
    for (unsigned i = n; i-- > 0;) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy_, kids[i], &a) && a.map_state == IsViewable) {
        XSetInputFocus(dpy_, kids[i], RevertToParent, CurrentTime);
        break;
      }
    }
    if (kids) XFree(kids);
  }

  pid_t pid_ = -1;
  std::string name_, why_;
  Display* dpy_ = nullptr;
  void* xtst_ = nullptr;
  FakeKeyFn fake_ = nullptr;
};
