/*
 * Weak definitions of the display globals, which start out null, and of the engine and message
 * methods; strong definitions take precedence at link time.
 */
#include "display/DispMessage.h"
#include "display/ZuvDirectX.h"
#include "platform/clock.h"

#define WEAK __attribute__((weak))

WEAK std::unique_ptr<plat::gfx::Direct3D> g_pD3D;
WEAK std::unique_ptr<plat::gfx::Device> g_pD3DDevice;
WEAK std::unique_ptr<plat::gfx::Sprite> g_pD3DSprite;
WEAK std::unique_ptr<plat::gfx::Surface> g_pBackBuffer;

WEAK CZuvDirectX::CZuvDirectX() : m_nStartSec(plat::GetTickCount() / 1000) {}

WEAK int CDispMessage::CreateFont() { return 0; }
// Text and duration are still recorded, and callers get 1 although Draw here paints nothing.
WEAK int CDispMessage::SetMessage(const std::string& text, int seconds) {
  m_strText = text;
  m_nDuration = seconds;
  return 1;
}
WEAK int CDispMessage::SetMessageNow(const std::string& text, int seconds) { return SetMessage(text, seconds); }
WEAK void CDispMessage::Draw() {}
