// The message loop, one implementation for both backends: the real one waits on SDL events
// and the steady clock; the headless one jumps virtual time to the next script event or
// timer, whichever is due first.
#include "platform/loop.h"
#include "platform/ipc.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/harness.h"
#include "platform/headless/control.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/textentry.h"
#include "platform/trace.h"

namespace plat {

namespace detail {
void SdlKeyToMessages(const SDL_Event& e);  // sdl/events.cpp
bool SdlPumpWindowEvents(const SDL_Event& e);
void BoxScriptAnswer(int answer);           // msgbox.cpp
// Waits up to `timeoutMs` for the window's next event or for `otherFd` to be readable, where
// the window is on X11 (sdl/x11_window.cpp); false elsewhere, nothing waited.
bool WaitWindowEvents(int timeoutMs, int otherFd);
}

namespace {

struct Timer {
  uint32_t interval = 0;
  uint32_t due = 0;
  uint64_t seq = 0;
  bool idle = false;  // a real window's wait does not end for it
};

struct ScriptEvent {
  uint32_t at = 0;  // ms since start
  enum Kind { Key, KeyUp, Answer, Shot, End, Blocks, Text, Await } kind = Key;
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
  // TARVEL_CONTROL: commands come from the controlling program; time runs only in a step.
  struct Control {
    bool on = false;
    bool stepping = false;
    bool mix = true;  // steps answer with their mix
    uint32_t stepFrom = 0, stepTo = 0;
    std::map<int, uint32_t> held;  // key held by `down`: its next auto-repeat
  } control;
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
// Frames this close before a scripted shot are drawn, so the frame it takes is a whole one.
constexpr uint32_t kShotLead = 1000;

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
    } else if (verb == "text") {
      // The rest of the line, as typed: one blank after the verb, then the text.
      e.kind = ScriptEvent::Text;
      std::getline(ls, e.text);
      if (!e.text.empty() && e.text[0] == ' ') e.text.erase(0, 1);
      s.push_back(e);
      detail::TextEntryScripted();
    } else if (verb == "await") {
      e.kind = ScriptEvent::Await;
      std::getline(ls, e.text);
      if (!e.text.empty() && e.text[0] == ' ') e.text.erase(0, 1);
      if (e.text.empty()) {
        std::fprintf(stderr, "Tarvel2: script line %d: await needs a text\n", lineNo);
        continue;
      }
      detail::WatchTrace(e.text);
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

bool DispatchPosted();

void RunScriptEvent(const ScriptEvent& e) {
  switch (e.kind) {
    case ScriptEvent::Key: KeyMessage(WM_KEYDOWN, e.value, e.repeat); break;
    case ScriptEvent::KeyUp: KeyMessage(WM_KEYUP, e.value, false); break;
    case ScriptEvent::Answer: detail::BoxScriptAnswer(e.value); break;
    case ScriptEvent::Shot: detail::RunShot(e.text); break;
    case ScriptEvent::Text: detail::TextEntryInput(e.text); break;
    case ScriptEvent::Blocks:
      // Virtual time stands still while another program catches up in real time.
      ipc::detail::WaitForBlocks(static_cast<uint64_t>(std::max(0, e.value)), 30000);
      break;
    case ScriptEvent::Await:
      // As `blocks`, but until the game has done what the text tells: what arrives is handled
      // at once, still without moving virtual time.
      ipc::detail::WaitUntil([&] {
        while (DispatchPosted()) {
        }
        return detail::TraceSeen(e.text);
      }, 30000);
      break;
    case ScriptEvent::End: {
      Message m;
      m.message = WM_CLOSE;
      Dispatch(m);
      break;
    }
  }
}

// The timer due first (earliest due, then the one armed first), or null; with `waking`, only
// among those a real window's wait ends for.
std::pair<const uint32_t, Timer>* NextTimer(bool waking = false) {
  auto& s = S();
  std::pair<const uint32_t, Timer>* best = nullptr;
  uint32_t now = GetTickCount();
  for (auto& kv : s.timers) {
    if (waking && kv.second.idle) continue;
    if (!best) { best = &kv; continue; }
    int32_t a = static_cast<int32_t>(kv.second.due - now), b = static_cast<int32_t>(best->second.due - now);
    if (a < b || (a == b && kv.second.seq < best->second.seq)) best = &kv;
  }
  return best;
}

// A real window's timers fall on a common beat (100 ms for those of a whole number of tenths,
// 50 or 10 ms for others): timers of one period share their wakes for good, however far
// apart they were set.
uint32_t OnBeat(uint32_t due, uint32_t ms) {
  if (IsHeadless() || ms < 10) return due;
  const uint32_t beat = ms % 100 == 0 ? 100 : ms % 50 == 0 ? 50 : 10;
  return (due + beat - 1) / beat * beat;
}

void FireTimer(uint32_t id) {
  auto& s = S();
  auto it = s.timers.find(id);
  if (it == s.timers.end()) return;
  // The next time keeps the timer's own beat (timers set together stay due together, so one
  // wake serves them all); one late by a whole interval or more starts again from now, on
  // its beat.
  const uint32_t now = GetTickCount(), interval = std::max<uint32_t>(it->second.interval, 1);
  it->second.due = now - it->second.due < interval ? it->second.due + interval : OnBeat(now + interval, interval);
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

// The mix of the step that ran from stepFrom to now, exactly its frames: a device that opened
// during the span filled what came before with silence, a run without one is all silence.
void AnswerStep() {
  auto& c = S().control;
  c.stepping = false;
  size_t want = c.mix ? static_cast<size_t>(GetTickCount() - c.stepFrom) * (detail::kLoopbackRate / 1000) * 2 : 0;
  std::vector<int16_t> mix = detail::TakeAudioCapture();
  if (mix.size() > want) mix.erase(mix.begin(), mix.end() - static_cast<ptrdiff_t>(want));
  else if (mix.size() < want) mix.insert(mix.begin(), want - mix.size(), 0);
  if (!control::SendAudio(mix.data(), static_cast<uint32_t>(want / 2))) control::Close();
}

// The controller is gone (or said `end`): the game closes as a script's `end` closes it, and
// should it stay open, it ends an hour later as a script without `end` does.
void EndControl() {
  auto& s = S();
  s.control.on = false;
  s.control.held.clear();
  control::Close();
  ScriptEvent e;
  e.kind = ScriptEvent::End;
  e.at = GetTickCount() - s.startTick + kScriptGrace;
  s.script.push_back(e);
  s.scriptPos = s.script.size() - 1;
  Message m;
  m.message = WM_CLOSE;
  Dispatch(m);
}

// Reads and runs one command; virtual time does not move.
void RunControlCommand() {
  auto& c = S().control;
  std::string line, why;
  if (!control::ReadLine(&line, &why)) {
    std::fprintf(stderr, "Tarvel2: control: %s\n", why.c_str());
    EndControl();
    return;
  }
  control::Command cmd;
  if (!control::Parse(line, &cmd, &why)) {
    if (!control::Send("error " + why + "\n")) EndControl();
    return;
  }
  auto keyIsDown = [&](int vk) { return c.held.count(vk) != 0; };
  if ((cmd.kind == control::Command::Down && keyIsDown(cmd.vk)) ||
      (cmd.kind == control::Command::Up && !keyIsDown(cmd.vk))) {
    if (!control::Send(std::string("error the key is ") + (keyIsDown(cmd.vk) ? "already down" : "not down") + "\n"))
      EndControl();
    return;
  }
  switch (cmd.kind) {
    case control::Command::Step:
      c.stepping = true;
      c.stepFrom = GetTickCount();
      c.stepTo = c.stepFrom + cmd.ms;
      detail::TakeAudioCapture();  // nothing between steps belongs to this one
      return;
    case control::Command::End:
      EndControl();
      return;
    case control::Command::Down:
    case control::Command::Up:
    case control::Command::Key: {
      // Taken: the answer goes before the key acts, since a key that opens a box runs the
      // box's loop (and the next commands, the box's answer among them) until it is answered.
      if (cmd.kind == control::Command::Down) c.held[cmd.vk] = GetTickCount() + kRepeatDelay;
      if (cmd.kind == control::Command::Up) c.held.erase(cmd.vk);
      if (!control::Send("ok\n")) {
        EndControl();
        return;
      }
      if (cmd.kind != control::Command::Up) KeyMessage(WM_KEYDOWN, cmd.vk, false);
      if (cmd.kind != control::Command::Down) KeyMessage(WM_KEYUP, cmd.vk, false);
      return;
    }
    case control::Command::Answer: detail::BoxScriptAnswer(cmd.value); break;
    case control::Command::Shot: detail::RunShot(cmd.name); break;
  }
  if (S().control.on && !control::Send("ok\n")) EndControl();
}

// The control loop's step: within a step, due auto-repeats and timers before the step's end
// in time order (a key before a timer due at the same tick, as a script's key); at the end
// the step's mix is answered; between steps, the next command.
void ControlStep() {
  auto& s = S();
  auto& c = s.control;
  if (!c.stepping) {
    RunControlCommand();
    return;
  }
  uint32_t now = GetTickCount();
  auto* timer = NextTimer();
  auto repeat = c.held.end();
  for (auto it = c.held.begin(); it != c.held.end(); ++it)
    if (repeat == c.held.end() || static_cast<int32_t>(it->second - repeat->second) < 0) repeat = it;
  auto before = [&](uint32_t tick) { return static_cast<int32_t>(tick - c.stepTo) < 0; };
  bool repeatDue = repeat != c.held.end() && before(repeat->second);
  bool timerDue = timer && before(timer->second.due);
  if (repeatDue && (!timerDue || static_cast<int32_t>(repeat->second - timer->second.due) <= 0)) {
    if (static_cast<int32_t>(repeat->second - now) > 0) detail::AdvanceVirtualTime(repeat->second);
    int vk = repeat->first;
    repeat->second += kRepeatRate;
    KeyMessage(WM_KEYDOWN, vk, true);
  } else if (timerDue) {
    if (static_cast<int32_t>(timer->second.due - now) > 0) detail::AdvanceVirtualTime(timer->second.due);
    FireTimer(timer->first);
  } else {
    detail::AdvanceVirtualTime(c.stepTo);
    AnswerStep();
  }
}

// One step of the headless loop: a posted message, else the next due script event or timer.
void HeadlessStep() {
  auto& s = S();
  // Blocks from other programs join the queue between steps; taking them moves no virtual time.
  ipc::detail::PollWindowEndpoint();
  if (DispatchPosted()) return;
  if (s.control.on) {
    ControlStep();
    return;
  }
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

// What the game frees stays in the heap, scattered among what it keeps, where the C library
// gives back only its top: about 3 MiB through a race. Once a second the free pages go back
// (0.6 ms, 1.2 at most), in a wait long enough that the next timer is not kept waiting.
void GiveBackFreeHeap(int waitMs) {
  static auto last = std::chrono::steady_clock::now();
  const auto now = std::chrono::steady_clock::now();
  if (waitMs < 4 || now - last < std::chrono::seconds(1)) return;
  last = now;
  malloc_trim(0);
}

void RealStep(ModalFrame* frame) {
  auto& s = S();
  SDL_Event e;
  SDL_PumpEvents();
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (e.type == SDL_QUIT) {
      Message m;
      m.message = WM_CLOSE;
      s.posted.push_back(m);
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      detail::SdlKeyToMessages(e);
    } else if (e.type == SDL_TEXTINPUT) {
      detail::TextEntryInput(e.text.text);
    } else if (e.type == SDL_TEXTEDITING) {
      detail::TextEntryComposing(e.edit.text);
    } else {
      detail::SdlPumpWindowEvents(e);
    }
  }
  ipc::detail::PollWindowEndpoint();
  if (DispatchPosted()) return;
  auto* timer = NextTimer();
  uint32_t now = GetTickCount();
  if (timer && static_cast<int32_t>(timer->second.due - now) <= 0) {
    // Every timer due now fires in this one wake, in order, each after what the one before
    // it posted.
    while (timer && static_cast<int32_t>(timer->second.due - now) <= 0 && !Finished(frame)) {
      FireTimer(timer->first);
      while (DispatchPosted()) {
      }
      timer = NextTimer();
    }
    now = GetTickCount();
  }
  // The same wake goes on to wait, unless there is more to do at once: the window's events
  // are taken when it ends.
  timer = NextTimer(true);
  if (Finished(frame) || !s.posted.empty() || (timer && static_cast<int32_t>(timer->second.due - now) <= 0) ||
      SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    return;
  const int wait = std::clamp(timer ? static_cast<int>(timer->second.due - now) : 100, 1, 100);
  GiveBackFreeHeap(wait);
  // The wait ends with the window's next event, a connection to its endpoint or the next
  // timer; a connection accepted whose block has not come is looked at again soon.
  const int endpoint = ipc::detail::WindowEndpointFd();
  const int soon = endpoint >= 0 && ipc::detail::WindowEndpointWaiting() ? 10 : 100;
  if (!detail::WaitWindowEvents(std::min(wait, soon), endpoint))
    SDL_WaitEventTimeout(nullptr, std::min(wait, endpoint >= 0 ? 10 : 100));
}

void Pump(ModalFrame* frame) {
  while (!Finished(frame)) {
    if (IsHeadless()) HeadlessStep();
    else RealStep(frame);
  }
}

}  // namespace

namespace detail {
bool StartLoop() {
  auto& s = S();
  s.startTick = GetTickCount();
  if (IsHeadless()) {
    std::string control = Env("TARVEL_CONTROL");
    std::string script = Env("TARVEL_SCRIPT");
    if (!control.empty()) {
      std::string why;
      if (!control::Connect(control, &why)) {
        std::fprintf(stderr, "Tarvel2: cannot connect to the controller at %s: %s\n", control.c_str(), why.c_str());
        return false;
      }
      s.control.on = true;
      // A controller that takes no mix (a bot) gets `audio 0` for each step.
      s.control.mix = Env("TARVEL_CONTROL_MIX") != "off";
      if (s.control.mix) detail::SetAudioCapture(true);
      // A game that ends by itself still answers the step it was in, then hangs up.
      AddShutdownHook([] {
        if (S().control.on && S().control.stepping) AnswerStep();
        S().control.on = false;
        control::Close();
      });
    } else if (!script.empty()) {
      LoadScript(script);
    } else {
      ScriptEvent e;
      e.kind = ScriptEvent::End;
      e.at = kScriptGrace;
      s.script.push_back(e);
    }
    detail::SetMixUnheard(Env("TARVEL_AUDIO_OUT").empty() && (!s.control.on || !s.control.mix));
    if ((!control.empty() || !script.empty()) && Env("TARVEL_DRAW") != "always") {
      detail::DrawOnlyForShots([] {
        auto& st = S();
        uint32_t now = GetTickCount() - st.startTick;
        for (size_t i = st.scriptPos; i < st.script.size() && st.script[i].at <= now + kShotLead; ++i)
          if (st.script[i].kind == ScriptEvent::Shot) return true;
        return false;
      });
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
  t.idle = false;
  t.due = OnBeat(GetTickCount() + std::max<uint32_t>(ms, 1), ms);
  t.seq = ++s.timerSeq;
  Trace("timer").Int("id", id).Int("ms", ms).Emit();
}

void SetIdleTimer(uint32_t id, uint32_t ms) {
  SetTimer(id, ms);
  S().timers[id].idle = true;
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

void SetDialogWindow(MessageHandler* window) { S().window = window; }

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

std::vector<int> TakeKeyDowns() {
  auto& s = S();
  std::vector<int> keys;
  auto take = [&](const Message& m) {
    if (m.message == WM_KEYDOWN && !(m.lParam & (1L << 30))) keys.push_back(static_cast<int>(m.wParam));
    else if (m.message == WM_CLOSE) keys.push_back(VK_ESCAPE);
  };
  if (IsHeadless()) {
    static const auto start = std::chrono::steady_clock::now();
    auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    uint32_t now = s.startTick + static_cast<uint32_t>(real.count());
    detail::AdvanceVirtualTime(now);
    while (s.scriptPos < s.script.size() && static_cast<int32_t>(s.startTick + s.script[s.scriptPos].at - now) <= 0) {
      const ScriptEvent& e = s.script[s.scriptPos++];
      if (e.kind == ScriptEvent::Key && !e.repeat) keys.push_back(e.value);
    }
    return keys;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) keys.push_back(VK_ESCAPE);
    else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) detail::SdlKeyToMessages(e);
    else detail::SdlPumpWindowEvents(e);
  }
  while (!s.posted.empty()) {
    take(s.posted.front());
    s.posted.pop_front();
  }
  return keys;
}

void EndModal(int code) {
  auto& s = S();
  if (s.modals.empty()) return;
  s.modals.back()->ended = true;
  s.modals.back()->code = code;
}

bool InModal() { return !S().modals.empty(); }

}  // namespace plat
