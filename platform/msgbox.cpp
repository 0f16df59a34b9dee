/*
 * Holds the text, spoken text, type and open flag of the current box in globals, so the presenter
 * and the script can reach them while MessageBox waits. Key presses and script answers both go
 * through ToResult, which fits a yes or no to the box's buttons. A headless box takes a queued
 * script answer first and enters the modal loop only when none is waiting.
 */
#include "platform/msgbox.h"

#include <deque>

#include "platform/keys.h"
#include "platform/loop.h"
#include "platform/platform.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace plat {

namespace {
BoxPresenter g_presenter;
std::string g_openText;
std::string g_openSaid;
std::deque<int> g_pendingAnswers;  // script answers that came before their box
bool g_boxOpen = false;
unsigned g_openType = 0;

// The low four bits pick the buttons: MB_YESNO | MB_ICONERROR is 0x14, masks to 4 and gives IDYES
// or IDNO. An MB_OK box gives IDOK even for a no.
int ToResult(unsigned type, bool yes) {
  switch (type & 0xF) {
    case MB_YESNO: return yes ? IDYES : IDNO;
    case MB_OKCANCEL: return yes ? IDOK : IDCANCEL;
    default: return IDOK;
  }
}

struct BoxKeys : KeySink {
  unsigned type;
  void OnModalKey(int vk, bool down) override {
    if (!down) return;
    if (vk == VK_RETURN || vk == VK_SPACE || vk == 'Y') EndModal(ToResult(type, true));
    else if (vk == VK_ESCAPE || vk == 'N') EndModal(ToResult(type, false));
  }
};
}  // namespace

namespace detail {
// `<ms> answer <1|0>`: answers the box that is open, or the next one to open.
void BoxScriptAnswer(int answer) {
  if (g_boxOpen) EndModal(ToResult(g_openType, answer != 0));
  else g_pendingAnswers.push_back(answer);
}
}  // namespace detail

void SetBoxPresenter(BoxPresenter p) { g_presenter = std::move(p); }

const std::string& OpenBoxText() { return g_openText; }

const std::string& OpenBoxSaid() { return g_openSaid.empty() ? g_openText : g_openSaid; }

int MessageBox(const std::string& text, const std::string& caption, unsigned type, const std::string& said) {
  // Set before the presenter's open hook runs, so the hook can already read them.
  g_openText = text;
  g_openSaid = said;
  g_boxOpen = true;
  g_openType = type;
  if (g_presenter.open) g_presenter.open(text, caption, type);
  int result;
  if (IsHeadless() && !g_pendingAnswers.empty()) {
    result = ToResult(type, g_pendingAnswers.front() != 0);
    g_pendingAnswers.pop_front();
  } else {
    ShowMainWindow();
    BoxKeys keys;
    keys.type = type;
    result = RunModal(keys, ToResult(type, false));
  }
  g_boxOpen = false;
  g_openText.clear();
  g_openSaid.clear();
  if (g_presenter.close) g_presenter.close();
  Trace("box").Str("text", text).Str("caption", caption).Int("answer", result).Emit();
  return result;
}

}  // namespace plat
