// One line of text on the 3D frame: position, size with a scale, colour, an optional black
// outline, and a display time that keeps a new text from replacing the current one too soon.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/graphics.h"

class CDispMessage {
 public:
  CDispMessage() = default;
  virtual ~CDispMessage() = default;

  // 1 when the font was made, 0 otherwise. Call again after changing size or scale.
  int CreateFont();
  // 1 when taken; 0 when the current text's display time has not yet passed.
  int SetMessage(const std::string& text, int seconds);
  // Takes the text whatever the current one's time; returns 1.
  int SetMessageNow(const std::string& text, int seconds);
  // Draws inside the frame's scene, in or out of a sprite pass.
  void Draw();

  std::unique_ptr<plat::gfx::Font> m_pFont;
  uint32_t m_crColour = 0xFFFFFFFF;
  int m_nSize = 8;
  float m_fScale = 1.0f;
  int m_nX = 0, m_nY = 0;
  std::string m_strText;  // UTF-8
  int64_t m_tSet = 0;     // calendar seconds when the text was set
  int m_nDuration = 0;    // seconds
  int m_bOutline = 0;
};
