// Text entry: one line of text typed into the game window, for the service library's forms
// (profile, board post, opinion). Real: SDL text input while the entry is open, so the system's
// input method commits Japanese as it does anywhere; Backspace deletes the last character,
// Up or Down reads back what is typed, Enter accepts, Esc cancels. A refused character is
// dropped alone: what is typed after it is kept. Headless: `<ms> text <UTF-8 text>` types into the open entry (or
// the next one to open) and the script's keys work as above; a script with no `text` line at all
// cancels every entry at once, as a player who never types would.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

struct TextRules {
  size_t maxBytes = 255;  // UTF-8 bytes the text may hold
  bool noBlank = false;   // refuse blanks (a name passed as one option value)
  bool required = false;  // Enter on an empty text is refused
  std::string refused;    // further ASCII characters refused
};

// What the presenter is told; `piece` is the character typed or deleted, or the refused one.
enum class TextEvent {
  Open,      // piece: the text it starts with
  Typed,
  Deleted,
  TooLong,   // the character would pass maxBytes
  Blank,     // a blank where none is allowed
  BadChar,   // a control character, or one the service library cannot store
  Empty,     // Enter on an empty text where one is required; Backspace on an empty text
  Accepted,  // piece: the whole text
  Cancelled,
  Composing,  // piece: what the input method holds before it commits (not yet in the text)
  Reread,     // Up or Down: piece is the whole text so far
};

struct TextEntryPresenter {
  std::function<void(TextEvent ev, const std::string& piece)> show;
  // When set, the events of one piece of typing (a run typed, a refusal, the run after it)
  // come here together, so they can be said as one line; otherwise each comes to `show`.
  std::function<void(const std::vector<std::pair<TextEvent, std::string>>& events)> showTyping;
};
void SetTextEntryPresenter(TextEntryPresenter p);

// Opens the entry with `text` as its start and waits in a nested modal loop (timers still
// run). True on Enter, `text` then holds what was typed; false on Esc or a close request, and
// `text` is unchanged.
bool TextEntry(const std::string& prompt, std::string& text, const TextRules& rules);

// The open entry's prompt and text, for drawing; both empty when no entry is open.
struct OpenEntryView {
  bool open = false;
  size_t maxBytes = 0;  // the rules' limit, to tell a player what ran out
  std::string prompt, text;
  std::string composing;  // the input method's uncommitted text, shown after `text`
};
const OpenEntryView& OpenTextEntry();

namespace detail {
// Typed text from the window's text input or the script's `text` verb.
void TextEntryInput(const std::string& utf8);
// The input method's composition as it changes (real backend).
void TextEntryComposing(const std::string& utf8);
// The script holds `text` lines: entries wait for typing instead of cancelling at once.
void TextEntryScripted();
// Tests: types `utf8` into the next entry to open and ends it with the key `vk`.
void TextEntryFeed(const std::string& utf8, int vk);
}  // namespace detail

}  // namespace plat
