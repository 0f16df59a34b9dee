#include "app/BoxPresenter.h"

#include <memory>

#include "app/FrameHooks.h"
#include "app/TarvelDlg.h"
#include "display/StaticMessage.h"
#include "display/ZuvDirectX.h"
#include "platform/msgbox.h"
#include "platform/textentry.h"
#include "sound/AquesTalk.h"

namespace box_presenter {

namespace {
constexpr int kTextHeight = 40;  // the list screens' line size
// Said after the box's text: the keys it shows.
const char* const kYesNoKeysSaid = "はいはエンター、いいえはエスケープ";
const char* const kOkKeySaid = "エンター";

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The box's text, then its keys, with one mark between them: a text that ends its sentence
// already has one.
std::string WithKeys(const std::string& text, const char* keys) {
  std::string s = text;
  if (!s.empty() && !EndsWith(s, "。") && !EndsWith(s, "、") && !EndsWith(s, "？") && !EndsWith(s, "！")) s += "、";
  return s + keys;
}
// The one panel of boxes and entries, with its large font from the first use on: the name
// prompt of a first run comes before any box.
std::unique_ptr<CStaticMessage>& Panel() {
  static std::unique_ptr<CStaticMessage> panel;
  if (!panel) {
    panel = std::make_unique<CStaticMessage>();
    panel->m_crText = 0x606000;  // dark teal on the pale yellow: 7:1
  }
  if (!panel->m_pFont) {
    plat::gfx::FontDesc d;
    d.height = kTextHeight;
    d.weight = 400;
    d.face = "tahoma";
    panel->m_pFont = plat::gfx::CreateFont(d);
  }
  return panel;
}

// What a player hears of a text entry: the prompt, every character typed or deleted, and
// every refusal with its reason, so the limits are never silent.
std::string EntrySpeech(plat::TextEvent ev, const std::string& piece) {
  using plat::TextEvent;
  switch (ev) {
    case TextEvent::Open: {
      std::string s = plat::OpenTextEntry().prompt;
      if (!piece.empty()) s += "　いまは、" + piece;
      s += "　エンターで決定、エスケープで取り消し、上下キーで読み返し";
      return s;
    }
    case TextEvent::Typed: return piece;
    case TextEvent::Deleted: return piece + "、削除";
    case TextEvent::TooLong: {
      // The limit is in bytes: a player counts characters, and kana and kanji take three.
      const size_t bytes = plat::OpenTextEntry().maxBytes;
      return "長すぎます。これ以上入力できません。かなや漢字は" + std::to_string(bytes / 3) + "文字、英数字は" +
             std::to_string(bytes) + "文字までです";
    }
    case TextEvent::Reread: return piece.empty() ? std::string("何も入力されていません") : "いまは、" + piece;
    case TextEvent::Blank: return "空白は使えません";
    case TextEvent::BadChar: return "この文字は使えません";
    case TextEvent::Empty: return "何も入力されていません";
    case TextEvent::Accepted: return piece.empty() ? std::string("空のまま決定") : piece + "、決定";
    case TextEvent::Cancelled: return "取り消しました";
    case TextEvent::Composing: return piece;
  }
  return std::string();
}
}  // namespace

void Install() {
  plat::BoxPresenter p;
  p.open = [](const std::string& text, const std::string&, unsigned type) {
    // Drawn as large as the list screens' lines, so a low-vision player can read it.
    auto& panel = Panel();
    const bool yesNo = (type & 0xF) == plat::MB_YESNO;
    std::string shown = text;
    shown += yesNo ? "\n\nはい: Enter　いいえ: Esc" : "\n\nEnter";
    panel->SetText(shown);
    // A box can come before start-up has loaded the speech library (the second-copy refusal):
    // a player who cannot see it must still hear it, with the keys that answer it. One line,
    // since a second one would cut the first off.
    if (!g_AquesTalkDll.IsLoaded()) frame_hooks::LoadSpeech();
    g_AquesTalkDll.Speak(WithKeys(plat::OpenBoxSaid(), yesNo ? kYesNoKeysSaid : kOkKeySaid));
    // Draw it now: a box at start-up comes before the render timer runs.
    if (g_pMainDlg) g_pMainDlg->RenderFrame();
  };
  p.close = [] {
    if (Panel()) Panel()->SetText("");
  };
  plat::SetBoxPresenter(std::move(p));

  plat::TextEntryPresenter entry;
  entry.show = [](plat::TextEvent ev, const std::string& piece) {
    if (!g_AquesTalkDll.IsLoaded()) frame_hooks::LoadSpeech();
    g_AquesTalkDll.Speak(EntrySpeech(ev, piece));
    if (g_pMainDlg) g_pMainDlg->RenderFrame();
  };
  // One line for one piece of typing: a new line would cut off the one before it.
  entry.showTyping = [](const std::vector<std::pair<plat::TextEvent, std::string>>& events) {
    if (!g_AquesTalkDll.IsLoaded()) frame_hooks::LoadSpeech();
    std::string said;
    for (const auto& [ev, piece] : events) {
      const std::string part = EntrySpeech(ev, piece);
      if (part.empty()) continue;
      if (!said.empty()) said += "、";
      said += part;
    }
    g_AquesTalkDll.Speak(said);
    if (g_pMainDlg) g_pMainDlg->RenderFrame();
  };
  plat::SetTextEntryPresenter(std::move(entry));
}

void Draw() {
  if (!g_pD3DDevice) return;
  int w = g_pD3DDevice->BackBufferWidth(), h = g_pD3DDevice->BackBufferHeight();
  const plat::OpenEntryView& entry = plat::OpenTextEntry();
  if (entry.open) {
    auto& panel = Panel();
    panel->SetText(entry.prompt + "\n\n" + entry.text + entry.composing + "_\n\nEnter: 決定　Esc: 取り消し");
    panel->Draw(w / 6, h / 3, w - w / 6, h - h / 3);
    return;
  }
  if (plat::OpenBoxText().empty()) return;
  Panel()->Draw(w / 6, h / 3, w - w / 6, h - h / 3);
}

}  // namespace box_presenter
