#include "platform/textentry.h"

#include <deque>

#include "platform/keys.h"
#include "platform/loop.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace plat {

namespace detail {
void SdlTextInput(bool on);  // sdl/events.cpp
}

namespace {

struct Pending {
  std::string text;
  int key = 0;  // 0: typing only
};

struct EntryState {
  TextEntryPresenter presenter;
  OpenEntryView view;
  TextRules rules;
  bool scripted = false;
  std::deque<Pending> pending;  // headless typing that came before its entry
};

EntryState& S() {
  static EntryState s;
  return s;
}

void Tell(TextEvent ev, const std::string& piece) {
  if (S().presenter.show) S().presenter.show(ev, piece);
}

// The length of the UTF-8 character starting at s[i] (1 for a stray byte).
size_t CharLen(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return i + n <= s.size() ? n : s.size() - i;
}

TextEvent Check(const std::string& ch, const std::string& text, const TextRules& r) {
  unsigned char c = static_cast<unsigned char>(ch[0]);
  if (ch == " " || ch == "\t" || ch == "\u3000") {
    if (r.noBlank) return TextEvent::Blank;
  } else if (c < 0x20 || c == 0x7F || (ch.size() == 1 && r.refused.find(ch[0]) != std::string::npos)) {
    return TextEvent::BadChar;
  }
  // The forms are kept in code page 932: a character it has no code for would come back as "?".
  if (Cp932ToUtf8(Utf8ToCp932(ch)) != ch) return TextEvent::BadChar;
  if (text.size() + ch.size() > r.maxBytes) return TextEvent::TooLong;
  return TextEvent::Typed;
}

void Type(const std::string& utf8) {
  auto& s = S();
  s.view.composing.clear();  // a commit ends the composition
  std::vector<std::pair<TextEvent, std::string>> events;
  std::string run;  // what a player hears as one piece: an input method commits whole words
  for (size_t i = 0; i < utf8.size();) {
    std::string ch = utf8.substr(i, CharLen(utf8, i));
    i += ch.size();
    TextEvent ev = Check(ch, s.view.text, s.rules);
    if (ev != TextEvent::Typed) {
      if (!run.empty()) events.emplace_back(TextEvent::Typed, run);
      run.clear();
      events.emplace_back(ev, ch);
      // Only the refused character goes; past the limit, so would everything after it.
      if (ev == TextEvent::TooLong) break;
      continue;
    }
    s.view.text += ch;
    run += ch;
  }
  if (!run.empty()) events.emplace_back(TextEvent::Typed, run);
  if (events.empty()) return;
  if (s.presenter.showTyping) s.presenter.showTyping(events);
  else
    for (const auto& [ev, piece] : events) Tell(ev, piece);
}

void Backspace() {
  auto& s = S();
  std::string& t = s.view.text;
  if (t.empty()) {
    Tell(TextEvent::Empty, "");
    return;
  }
  size_t start = t.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
  std::string gone = t.substr(start);
  t.erase(start);
  Tell(TextEvent::Deleted, gone);
}

// Enter, Esc or Backspace; true when the key ended the entry (`accepted` says how).
bool Key(int vk, bool& accepted) {
  auto& s = S();
  // While the input method composes, these keys are its own (convert, delete, drop).
  if (!s.view.composing.empty()) return false;
  if (vk == VK_BACK) {
    Backspace();
  } else if (vk == VK_UP || vk == VK_DOWN) {
    Tell(TextEvent::Reread, s.view.text);
  } else if (vk == VK_RETURN) {
    if (s.rules.required && s.view.text.empty()) {
      Tell(TextEvent::Empty, "");
      return false;
    }
    accepted = true;
    return true;
  } else if (vk == VK_ESCAPE) {
    accepted = false;
    return true;
  }
  return false;
}

struct EntryKeys : KeySink {
  void OnModalKey(int vk, bool down) override {
    bool accepted = false;
    if (down && Key(vk, accepted)) EndModal(accepted ? 1 : 0);
  }
};

}  // namespace

void SetTextEntryPresenter(TextEntryPresenter p) { S().presenter = std::move(p); }

const OpenEntryView& OpenTextEntry() { return S().view; }

bool TextEntry(const std::string& prompt, std::string& text, const TextRules& rules) {
  auto& s = S();
  if (s.view.open) return false;  // one entry at a time
  s.rules = rules;
  s.view.open = true;
  s.view.prompt = prompt;
  s.view.text = text;
  s.view.maxBytes = rules.maxBytes;
  int result = -1;
  // Headless with nothing to type: closed unseen, so runs that never type hear nothing of it.
  const bool shown = !(IsHeadless() && s.pending.empty() && !s.scripted);
  if (!shown) result = 0;
  if (shown) {
    Tell(TextEvent::Open, text);
    while (result < 0 && !s.pending.empty()) {
      Pending p = std::move(s.pending.front());
      s.pending.pop_front();
      Type(p.text);
      bool accepted = false;
      if (p.key && Key(p.key, accepted)) result = accepted ? 1 : 0;
    }
  }
  if (result < 0) {
    ShowMainWindow();
    detail::SdlTextInput(true);
    EntryKeys keys;
    result = RunModal(keys, 0);
    detail::SdlTextInput(false);
  }
  std::string typed = s.view.text;
  if (shown) Tell(result == 1 ? TextEvent::Accepted : TextEvent::Cancelled, result == 1 ? typed : "");
  s.view = OpenEntryView();
  Trace("text_entry").Str("prompt", prompt).Str("text", typed).Int("answer", result).Emit();
  if (result != 1) return false;
  text = typed;
  return true;
}

namespace detail {

void TextEntryInput(const std::string& utf8) {
  auto& s = S();
  if (s.view.open) Type(utf8);
  else if (IsHeadless()) s.pending.push_back({utf8, 0});
}

void TextEntryComposing(const std::string& utf8) {
  auto& s = S();
  if (!s.view.open || s.view.composing == utf8) return;
  s.view.composing = utf8;
  if (!utf8.empty()) Tell(TextEvent::Composing, utf8);
}

void TextEntryScripted() { S().scripted = true; }

void TextEntryFeed(const std::string& utf8, int vk) { S().pending.push_back({utf8, vk}); }

}  // namespace detail

}  // namespace plat
