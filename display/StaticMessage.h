// A framed panel of up to 100 text lines painted in 2D straight onto the back buffer: the
// race's message panel and the help screen's text panel. One selected line is red; the
// panel can carry a stretched background picture and hide itself after a display time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics.h"

class CStaticMessage {
 public:
  static constexpr int kLines = 100;
  CStaticMessage();
  virtual ~CStaticMessage() = default;

  void Clear();
  void SetText(const std::string& text);
  void Draw(int left, int top, int right, int bottom);
  void DrawInOwnRect();

  int m_nMargin = 0;
  std::string m_strPicture;  // background picture path; empty: none
  std::unique_ptr<plat::gfx::Font> m_pFont;
  int m_nPenWidth = 2;
  unsigned m_nFormat = 0x114;  // no clip, word break, vertical centre
  std::string m_strLine[kLines];
  std::string m_strLine2[kLines];
  uint32_t m_crLine[kLines] = {};
  int m_nLines = 1;
  int m_nSelected = -1;
  uint32_t m_crText = 0x808000;  // 0x00BBGGRR
  uint32_t m_crBack = 0x80FFFF;
  plat::gfx::Rect m_rcPanel;
  int m_bHidden = 0;
  uint32_t m_dwShowTick = 0;
  int m_nShowTime = 0;  // ms; 0 or less: no limit
  int m_bWindowDC = 0;  // 1: the main window's surface (here the same frame)
  // The background picture once loaded; m_bPictureTried keeps a bad file from being read
  // again on every frame.
  std::unique_ptr<plat::gfx::Picture> m_hPicture;
  int m_bPictureTried = 0;
  // Set: every new text is traced as a "panel" event under this name.
  const char* m_szTraceName = nullptr;
  uint32_t m_dwTracedTick = 0;

 private:
  // Changes whenever anything the panel paints would.
  uint64_t PaintingKey(int left, int top, int right, int bottom) const;
};
