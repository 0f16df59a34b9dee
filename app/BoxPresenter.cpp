#include "app/BoxPresenter.h"

#include <memory>

#include "app/FrameHooks.h"
#include "app/TarvelDlg.h"
#include "display/StaticMessage.h"
#include "display/ZuvDirectX.h"
#include "platform/msgbox.h"
#include "sound/AquesTalk.h"

namespace box_presenter {

namespace {
constexpr int kTextHeight = 40;  // the list screens' line size
// Said after the box's text: the keys it shows.
const char* const kYesNoKeysSaid = "、はいはエンター、いいえはエスケープ";
const char* const kOkKeySaid = "、エンター";
std::unique_ptr<CStaticMessage>& Panel() {
  static std::unique_ptr<CStaticMessage> panel;
  return panel;
}
}  // namespace

void Install() {
  plat::BoxPresenter p;
  p.open = [](const std::string& text, const std::string&, unsigned type) {
    auto& panel = Panel();
    if (!panel) panel = std::make_unique<CStaticMessage>();
    const bool yesNo = (type & 0xF) == plat::MB_YESNO;
    std::string shown = text;
    shown += yesNo ? "\n\nはい: Enter　いいえ: Esc" : "\n\nEnter";
    panel->SetText(shown);
    // Drawn as large as the list screens' lines, so a low-vision player can read it.
    if (!panel->m_pFont) {
      plat::gfx::FontDesc d;
      d.height = kTextHeight;
      d.weight = 400;
      d.face = "tahoma";
      panel->m_pFont = plat::gfx::CreateFont(d);
    }
    // A box can come before start-up has loaded the speech library (the second-copy refusal):
    // a player who cannot see it must still hear it, with the keys that answer it. One line,
    // since a second one would cut the first off.
    if (!g_AquesTalkDll.IsLoaded()) frame_hooks::LoadSpeech();
    std::string said = text;
    said += yesNo ? kYesNoKeysSaid : kOkKeySaid;
    g_AquesTalkDll.Speak(said);
    // Draw it now: a box at start-up comes before the render timer runs.
    if (g_pMainDlg) g_pMainDlg->RenderFrame();
  };
  p.close = [] {
    if (Panel()) Panel()->SetText("");
  };
  plat::SetBoxPresenter(std::move(p));
}

void Draw() {
  if (plat::OpenBoxText().empty() || !Panel() || !g_pD3DDevice) return;
  int w = g_pD3DDevice->BackBufferWidth(), h = g_pD3DDevice->BackBufferHeight();
  Panel()->Draw(w / 6, h / 3, w - w / 6, h - h / 3);
}

}  // namespace box_presenter
