/*
 * Shows one line of white text on a cleared black target; nothing is drawn before Init has made
 * the font and set the visible flag.
 */
#include "app/DXMenu.h"

CDXMenu::CDXMenu() {
  m_Message.m_nSize = 50;
  m_Message.m_fScale = 1.0f;
  m_Message.m_nX = 0;
}

void CDXMenu::Init() {
  m_Message.CreateFont();
  m_bVisible = 1;
}

void CDXMenu::Draw() {
  if (!m_bVisible || m_strText.empty() || !g_pD3DDevice) return;
  g_pD3DDevice->Clear(plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xFF000000u, 1.0f);
  m_Message.m_nY = 200;
  m_Message.m_crColour = 0xFFFFFFFFu;
  m_Message.SetMessage(m_strText, -1);
  m_Message.Draw();
}
