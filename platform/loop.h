// Message loop: timers by id, posted and registered messages, key-down and key-up with
// virtual-key codes and auto-repeat, modal loops (a box inside the loop still fires timers),
// end-dialog and quit. One window, one handler: the main dialog.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum : uint32_t {
  WM_NULL = 0x0000, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_COPYDATA = 0x004A,
  WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_SYSKEYDOWN = 0x0104, WM_TIMER = 0x0113,
  WM_USER = 0x0400,
};

struct Message {
  uint32_t message = 0;
  uintptr_t wParam = 0;  // timer id, key code, ...
  intptr_t lParam = 0;   // for keys: bit 30 set on an auto-repeat
  std::shared_ptr<const std::vector<uint8_t>> data;  // copy-data payload, when any
};

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  // Every message of the loop reaches the window through here, keys included.
  virtual void HandleMessage(const Message& msg) = 0;
};

// Re-arming an id replaces its interval and restarts it from now.
void SetTimer(uint32_t id, uint32_t ms);
// A timer that does not wake a real window by itself: it fires in the first wake at or after
// its time (headless, as any timer). For timers with nothing to do when the window sleeps.
void SetIdleTimer(uint32_t id, uint32_t ms);
void KillTimer(uint32_t id);
bool TimerActive(uint32_t id);
// The interval a timer was last armed with; 0 when it is not armed.
uint32_t TimerInterval(uint32_t id);

// Same name, same number for the whole run (0xC000 and up).
uint32_t RegisterWindowMessage(std::string_view name);
// The number of a name already registered in this process; 0 when it is not.
uint32_t FindWindowMessage(std::string_view name);

void PostMessage(Message msg);
inline void PostMessage(uint32_t m, uintptr_t w = 0, intptr_t l = 0) {
  Message x; x.message = m; x.wParam = w; x.lParam = l; PostMessage(std::move(x));
}

// Runs the window's modal loop until EndDialog or a quit message; returns the code.
int RunDialog(MessageHandler& window);
void EndDialog(int code);
void PostQuitMessage(int code);
// The window that timers reach before RunDialog starts: a box shown while the window sets
// itself up runs its own loop, and must still be drawn by the window's render timer.
void SetDialogWindow(MessageHandler* window);

// A nested modal loop (message boxes, dialogs): timers and posted messages still reach the
// window; key-downs and key-ups go to `keys` instead. Runs until EndModal; returns its code.
// A close or quit request ends the nested loop with `closeCode` and is passed on afterwards.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void OnModalKey(int vk, bool down) = 0;
};
int RunModal(KeySink& keys, int closeCode);
void EndModal(int code);
bool InModal();

// For a program that runs no dialog (the lobby client): the keys pressed since the last call,
// without waiting; a close request of the window comes as Esc. Headless: the script's key
// presses, due as real time passes (virtual time follows the real clock here).
std::vector<int> TakeKeyDowns();

}  // namespace plat
