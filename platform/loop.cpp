// The message loop, one implementation for both backends: the real one waits on SDL events
// and the steady clock; the headless one jumps virtual time to the next script event or
// timer, whichever is due first.
#include "platform/loop.h"
#include "platform/ipc.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/clock.h"
#include "platform/harness.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/trace.h"

namespace plat {

namespace detail {
void SdlKeyToMessages(const SDL_Event& e);  // sdl/events.cpp
bool SdlPumpWindowEvents(const SDL_Event& e);
void BoxScriptAnswer(int answer);           // msgbox.cpp
}

namespace {

struct Timer {
  uint32_t interval = 0;
  uint32_t due = 0;
  uint64_t seq = 0;
};

struct ScriptEvent {
  uint32_t at = 0;  // ms since start
  enum Kind { Key, KeyUp, Answer, Shot, End, Blocks } kind = Key;
  int value = 0;
  bool repeat = false;
  std::string text;
};

struct ModalFrame {
  KeySink* sink = nullptr;
  bool ended = false;
  int code = 0;
};

struct LoopState {
  std::map<uint32_t, Timer> timers;
  uint64_t timerSeq = 0;
  std::deque<Message> posted;
  MessageHandler* window = nullptr;
  bool dialogEnded = false;
  int dialogCode = 0;
  bool quit = false;
  int quitCode = 0;
  std::vector<ModalFrame*> modals;
  std::vector<ScriptEvent> script;
  size_t scriptPos = 0;
  std::map<std::string, uint32_t> registered;
  uint32_t nextRegistered = 0xC000;
  uint32_t startTick = 0;
};

LoopState& S() {
  static LoopState s;
  return s;
}

// Keyboard auto-repeat as a desktop gives it: first repeat after 500 ms, then every 33 ms.
constexpr uint32_t kRepeatDelay = 500;
constexpr uint32_t kRepeatRate = 33;
// A script that never says `end` still ends, an hour of virtual time after its last line.
constexpr uint32_t kScriptGrace = 3600u * 1000u;

void LoadScript(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "Tarvel2: cannot read the script %s\n", path.c_str());
    return;
  }
  auto& s = S().script;
  std::string line;
  int lineNo = 0;
  bool hasEnd = false;
  uint32_t last = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    long at;
    std::string verb;
    if (!(ls >> at)) continue;
    if (!(ls >> verb) || at < 0) {
      std::fprintf(stderr, "Tarvel2: script line %d not understood\n", lineNo);
      continue;
    }
    ScriptEvent e;
    e.at = static_cast<uint32_t>(at);
    last = std::max(last, e.at);
    if (verb == "key" || verb == "hold") {
      std::string name;
      ls >> name;
      int vk = KeyFromName(name.c_str());
      if (vk < 0) {
        std::fprintf(stderr, "Tarvel2: script line %d: unknown key %s\n", lineNo, name.c_str());
        continue;
      }
      long holdMs = 0;
      if (verb == "hold") ls >> holdMs;
      e.kind = ScriptEvent::Key;
      e.value = vk;
      s.push_back(e);
      uint32_t up = e.at + static_cast<uint32_t>(std::max(0L, holdMs));
      for (uint32_t r = e.at + kRepeatDelay; verb == "hold" && r < up; r += kRepeatRate) {
        ScriptEvent rep = e;
        rep.at = r;
        rep.repeat = true;
        s.push_back(rep);
      }
      ScriptEvent u = e;
      u.kind = ScriptEvent::KeyUp;
      u.at = up;
      s.push_back(u);
      last = std::max(last, up);
    } else if (verb == "answer") {
      e.kind = ScriptEvent::Answer;
      ls >> e.value;
      s.push_back(e);
    } else if (verb == "shot") {
      e.kind = ScriptEvent::Shot;
      ls >> e.text;
      s.push_back(e);
    } else if (verb == "blocks") {
      e.kind = ScriptEvent::Blocks;
      ls >> e.value;
      s.push_back(e);
    } else if (verb == "end") {
      e.kind = ScriptEvent::End;
      s.push_back(e);
      hasEnd = true;
    } else {
      std::fprintf(stderr, "Tarvel2: script line %d: unknown verb %s\n", lineNo, verb.c_str());
    }
  }
  if (!hasEnd) {
    ScriptEvent e;
    e.kind = ScriptEvent::End;
    e.at = last + kScriptGrace;
    s.push_back(e);
  }
  std::stable_sort(s.begin(), s.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
}

void Dispatch(const Message& m) {
  auto& s = S();
  if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && !s.modals.empty()) {
    s.modals.back()->sink->OnModalKey(static_cast<int>(m.wParam), m.message == WM_KEYDOWN);
    return;
  }
  if (m.message == WM_QUIT) {
    s.quit = true;
    s.quitCode = static_cast<int>(m.wParam);
    return;
  }
  if (s.window) s.window->HandleMessage(m);
}

// A key message as the desktop sends it: repeat count 1, bit 30 set on an auto-repeat (and on
// every key-up), bit 31 on a key-up.
Message KeyMessageOf(uint32_t msg, int vk, bool repeat) {
  Message m;
  m.message = msg;
  m.wParam = static_cast<uintptr_t>(vk);
  m.lParam = 1 | (repeat ? (1L << 30) : 0) | (msg == WM_KEYUP ? (3L << 30) : 0);
  return m;
}

void KeyMessage(uint32_t msg, int vk, bool repeat) { Dispatch(KeyMessageOf(msg, vk, repeat)); }

void RunScriptEvent(const ScriptEvent& e) {
  switch (e.kind) {
    case ScriptEvent::Key: KeyMessage(WM_KEYDOWN, e.value, e.repeat); break;
    case ScriptEvent::KeyUp: KeyMessage(WM_KEYUP, e.value, false); break;
    case ScriptEvent::Answer: detail::BoxScriptAnswer(e.value); break;
    case ScriptEvent::Shot: detail::RunShot(e.text); break;
    case ScriptEvent::Blocks:
      // Virtual time stands still while another program catches up in real time.
      ipc::detail::WaitForBlocks(static_cast<uint64_t>(std::max(0, e.value)), 30000);
      break;
    case ScriptEvent::End: {
      Message m;
      m.message = WM_CLOSE;
      Dispatch(m);
      break;
    }
  }
}

// The timer due first (earliest due, then the one armed first), or null.
std::pair<const uint32_t, Timer>* NextTimer() {
  auto& s = S();
  std::pair<const uint32_t, Timer>* best = nullptr;
  uint32_t now = GetTickCount();
  for (auto& kv : s.timers) {
    if (!best) { best = &kv; continue; }
    int32_t a = static_cast<int32_t>(kv.second.due - now), b = static_cast<int32_t>(best->second.due - now);
    if (a < b || (a == b && kv.second.seq < best->second.seq)) best = &kv;
  }
  return best;
}

void FireTimer(uint32_t id) {
  auto& s = S();
  auto it = s.timers.find(id);
  if (it == s.timers.end()) return;
  it->second.due = GetTickCount() + std::max<uint32_t>(it->second.interval, 1);
  it->second.seq = ++s.timerSeq;
  Message m;
  m.message = WM_TIMER;
  m.wParam = id;
  Dispatch(m);
}

bool Finished(ModalFrame* frame) {
  auto& s = S();
  if (s.quit) return true;
  if (frame) return frame->ended;
  return s.dialogEnded;
}

// Dispatches the oldest posted message; false when there is none.
bool DispatchPosted() {
  auto& s = S();
  if (s.posted.empty()) return false;
  Message m = std::move(s.posted.front());
  s.posted.pop_front();
  Dispatch(m);
  return true;
}

// One step of the headless loop: a posted message, else the next due script event or timer.
void HeadlessStep() {
  auto& s = S();
  // Blocks from other programs join the queue between steps; taking them moves no virtual time.
  ipc::detail::PollWindowEndpoint();
  if (DispatchPosted()) return;
  auto* timer = NextTimer();
  bool haveScript = s.scriptPos < s.script.size();
  uint32_t scriptTick = haveScript ? s.startTick + s.script[s.scriptPos].at : 0;
  if (!timer && !haveScript) {  // nothing can ever happen again
    Message m;
    m.message = WM_CLOSE;
    Dispatch(m);
    return;
  }
  uint32_t now = GetTickCount();
  bool scriptFirst = haveScript &&
      (!timer || static_cast<int32_t>(scriptTick - timer->second.due) <= 0);
  if (scriptFirst) {
    if (static_cast<int32_t>(scriptTick - now) > 0) detail::AdvanceVirtualTime(scriptTick);
    ScriptEvent e = s.script[s.scriptPos++];
    RunScriptEvent(e);
  } else {
    if (static_cast<int32_t>(timer->second.due - now) > 0) detail::AdvanceVirtualTime(timer->second.due);
    FireTimer(timer->first);
  }
}

void RealStep() {
  auto& s = S();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      Message m;
      m.message = WM_CLOSE;
      s.posted.push_back(m);
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      detail::SdlKeyToMessages(e);
    } else {
      detail::SdlPumpWindowEvents(e);
    }
  }
  ipc::detail::PollWindowEndpoint();
  if (DispatchPosted()) return;
  auto* timer = NextTimer();
  uint32_t now = GetTickCount();
  if (timer && static_cast<int32_t>(timer->second.due - now) <= 0) {
    FireTimer(timer->first);
    return;
  }
  int wait = timer ? static_cast<int>(timer->second.due - now) : 100;
  // With an endpoint open the socket is looked at every 10 ms: a block waits at most that long.
  int most = ipc::detail::WindowEndpointOpen() ? 10 : 100;
  SDL_WaitEventTimeout(nullptr, std::clamp(wait, 1, most));
}

void Pump(ModalFrame* frame) {
  while (!Finished(frame)) {
    if (IsHeadless()) HeadlessStep();
    else RealStep();
  }
}

}  // namespace

namespace detail {
bool StartLoop() {
  auto& s = S();
  s.startTick = GetTickCount();
  if (IsHeadless()) {
    std::string script = Env("TARVEL_SCRIPT");
    if (!script.empty()) LoadScript(script);
    else {
      ScriptEvent e;
      e.kind = ScriptEvent::End;
      e.at = kScriptGrace;
      s.script.push_back(e);
    }
    return true;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "Tarvel2: cannot open the window system: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

void PostKey(uint32_t msg, int vk, bool repeat) { S().posted.push_back(KeyMessageOf(msg, vk, repeat)); }
}  // namespace detail

void SetTimer(uint32_t id, uint32_t ms) {
  auto& s = S();
  Timer& t = s.timers[id];
  t.interval = ms;
  t.due = GetTickCount() + std::max<uint32_t>(ms, 1);
  t.seq = ++s.timerSeq;
  Trace("timer").Int("id", id).Int("ms", ms).Emit();
}

void KillTimer(uint32_t id) { S().timers.erase(id); }

bool TimerActive(uint32_t id) { return S().timers.count(id) != 0; }

uint32_t TimerInterval(uint32_t id) {
  auto it = S().timers.find(id);
  return it == S().timers.end() ? 0 : it->second.interval;
}

uint32_t RegisterWindowMessage(std::string_view name) {
  auto& s = S();
  std::string key(name);
  auto it = s.registered.find(key);
  if (it != s.registered.end()) return it->second;
  uint32_t id = s.nextRegistered++;
  s.registered[key] = id;
  return id;
}

uint32_t FindWindowMessage(std::string_view name) {
  auto& s = S();
  auto it = s.registered.find(std::string(name));
  return it == s.registered.end() ? 0 : it->second;
}

void PostMessage(Message msg) { S().posted.push_back(std::move(msg)); }

int RunDialog(MessageHandler& window) {
  auto& s = S();
  s.window = &window;
  s.dialogEnded = false;
  Pump(nullptr);
  s.window = nullptr;
  return s.quit ? s.quitCode : s.dialogCode;
}

void EndDialog(int code) {
  auto& s = S();
  s.dialogEnded = true;
  s.dialogCode = code;
}

void PostQuitMessage(int code) {
  Message m;
  m.message = WM_QUIT;
  m.wParam = static_cast<uintptr_t>(code);
  S().posted.push_back(m);
}

int RunModal(KeySink& keys, int closeCode) {
  auto& s = S();
  ModalFrame frame;
  frame.sink = &keys;
  s.modals.push_back(&frame);
  // A close request while the box is open answers the box, then reaches the window.
  struct CloseWatch : MessageHandler {
    MessageHandler* inner;
    ModalFrame* frame;
    int closeCode;
    std::vector<Message> deferred;
    void HandleMessage(const Message& m) override {
      if (m.message == WM_CLOSE) {
        frame->ended = true;
        frame->code = closeCode;
        deferred.push_back(m);
        return;
      }
      if (inner) inner->HandleMessage(m);
    }
  } watch;
  watch.inner = s.window;
  watch.frame = &frame;
  watch.closeCode = closeCode;
  MessageHandler* saved = s.window;
  s.window = &watch;
  Pump(&frame);
  s.window = saved;
  s.modals.erase(std::remove(s.modals.begin(), s.modals.end(), &frame), s.modals.end());
  for (auto& m : watch.deferred) s.posted.push_front(m);
  if (s.quit && !frame.ended) return closeCode;
  return frame.code;
}

void EndModal(int code) {
  auto& s = S();
  if (s.modals.empty()) return;
  s.modals.back()->ended = true;
  s.modals.back()->code = code;
}

bool InModal() { return !S().modals.empty(); }

}  // namespace plat
