// Window: the one game window. Real: an SDL2 window (with an OpenGL context made by the
// graphics service). Headless: state only, with a fixed desktop size.
#pragma once
#include <string>

namespace plat {

struct Size { int cx = 0, cy = 0; };

// Creates the window (hidden until shown). Called by the dialog frame before its init.
bool CreateMainWindow(const std::string& captionUtf8);
void DestroyMainWindow();
bool MainWindowExists();

void SetCaption(const std::string& utf8);
std::string Caption();
// The desktop's size: 1280 x 1024 headless unless TARVEL_DESKTOP=WxH says otherwise.
Size DesktopSize();
// Moves and sizes the window, then shows it.
void SetWindowRect(int x, int y, int cx, int cy);
Size WindowSize();   // the client area
// Shows the window where it stands (a box must be seen even before the first frame).
void ShowMainWindow();
void Maximize();
bool IsMaximized();
bool IsMinimized();
// Minimised or hidden: nothing drawn would be seen (real backend only; headless never).
bool IsOutOfSight();
// Counts the times the window's picture was lost or its size changed (shown, exposed,
// restored, resized): what is shown must then be shown whole again, changed or not.
unsigned WindowRepaints();

namespace detail {
void* SdlWindow();  // the SDL_Window*, real backend only; null headless
void WindowNeedsRepaint();
}

}  // namespace plat
