// The window menu's read-aloud page: the highlighted item in large white letters on black,
// drawn in place of the scene while the menu is open.
#pragma once
#include <string>

#include "display/DispMessage.h"
#include "display/ZuvDirectX.h"

class CDXMenu : public CZuvDirectX {
 public:
  CDXMenu();
  ~CDXMenu() override = default;

  // Makes the line's font once the device is there; the page draws from then on.
  void Init();
  void SetText(const std::string& text) { m_strText = text; }
  // Inside the frame's scene (layer 3); nothing while hidden or without a text.
  void Draw();

  int m_bVisible = 0;
  std::string m_strText;
  CDispMessage m_Message;
};
