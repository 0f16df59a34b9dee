// Message boxes: the game's own and the service library's. Real: modal, drawn in the game
// window by a presenter the game installs (which also speaks it), answered by keys.
// Headless: traced as `box` and answered by the script's next `answer`.
#pragma once
#include <functional>
#include <string>

namespace plat {

enum : unsigned { MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_ICONERROR = 0x10,
                  MB_ICONQUESTION = 0x20, MB_ICONINFORMATION = 0x40 };
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shows a box and waits for the answer inside a nested modal loop. Returns IDOK/IDCANCEL or
// IDYES/IDNO. Enter (or Y) answers yes/OK, Esc (or N) no/cancel. `saidUtf8`, when given, is
// what a listener hears in place of the text (a path shown is not read well aloud).
int MessageBox(const std::string& textUtf8, const std::string& captionUtf8, unsigned type,
               const std::string& saidUtf8 = std::string());

// The game's hook to show and speak a box while it is open (drawing happens in the render
// timer, which still runs inside the modal loop). Null: nothing is drawn or spoken.
struct BoxPresenter {
  std::function<void(const std::string& text, const std::string& caption, unsigned type)> open;
  std::function<void()> close;
};
void SetBoxPresenter(BoxPresenter p);

// The text of the box that is open now, empty when none (for drawing it).
const std::string& OpenBoxText();
// What the open box says aloud: its own words for a listener, else its text.
const std::string& OpenBoxSaid();

}  // namespace plat
