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
    std::string keys = (type & 0xF) == plat::MB_YESNO ? "\n\nはい: Enter　いいえ: Esc" : "\n\nEnter";
    panel->SetText(text + keys);
    // A box can come before start-up has loaded the speech library (the second-copy refusal):
    // a player who cannot see it must still hear it.
    if (!g_AquesTalkDll.IsLoaded()) frame_hooks::LoadSpeech();
    g_AquesTalkDll.Speak(text);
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
