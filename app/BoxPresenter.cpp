#include "app/BoxPresenter.h"

#include <memory>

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
    g_AquesTalkDll.Speak(text);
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
