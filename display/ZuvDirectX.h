// The display engine: the one 3D device the whole game draws on, the 3D objects, the timed
// text lines and the framed text panels. Built on platform/graphics.h.
//
// The four process-wide objects live from the main window's initialisation to its end, with
// one gap at the switch to the game-over screen (release, then create again at once). Every
// draw checks for the object it needs: a game without a device still runs and speaks.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/result.h"
#include "platform/graphics.h"


// Our window handles: the game has one window; a non-null value stands for it.
using HWND = void*;

extern std::unique_ptr<plat::gfx::Direct3D> g_pD3D;
extern std::unique_ptr<plat::gfx::Device> g_pD3DDevice;
extern std::unique_ptr<plat::gfx::Sprite> g_pD3DSprite;
extern std::unique_ptr<plat::gfx::Surface> g_pBackBuffer;

// The data base of every 3D screen and of the window-menu page.
class CZuvDirectX {
 public:
  CZuvDirectX();
  virtual ~CZuvDirectX() = default;

  // 1 on success; E_FAIL after its message box. Release any previous device first.
  static int CreateDevice(HWND window, CZuvDirectX* screen);
  // Back buffer, sprite, device, then the graphics system; each only when set.
  static void ReleaseDevice();

  HWND m_hWnd = nullptr;
  int m_bDeviceReady = 0;
  int m_nBackBufferWidth = -1;   // 0 or less: the window's client size
  int m_nBackBufferHeight = -1;
  uint32_t m_nStartSec = 0;      // tick count / 1000 at construction
  int m_bBgmWait = 1;
};
