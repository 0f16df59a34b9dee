// The game window as X11 sees it, where SDL runs on X11: the loop waits on its connection, and
// a frame that changed in a small place is put into it directly (no copy through GL to the
// window, whose every pass wakes the software rasteriser).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdint>

namespace plat::detail {

void* SdlWindow();  // window.cpp

namespace {

struct Target {
  bool tried = false, x11 = false, pixels = false;
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  int depth = 0;
};

Target& X() {
  static Target t;
  if (t.tried || !SdlWindow()) return t;
  t.tried = true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(SdlWindow()), &info) || info.subsystem != SDL_SYSWM_X11)
    return t;
  t.x11 = true;
  t.display = info.info.x11.display;
  t.window = info.info.x11.window;
  XWindowAttributes a;
  // Only a window whose pixels are 0xRRGGBB in 32 bits takes the frame's pixels as they are.
  if (!XGetWindowAttributes(t.display, t.window, &a) || !a.visual || (a.depth != 24 && a.depth != 32) ||
      a.visual->red_mask != 0xFF0000 || a.visual->green_mask != 0xFF00 || a.visual->blue_mask != 0xFF)
    return t;
  t.depth = a.depth;
  t.gc = XCreateGC(t.display, t.window, 0, nullptr);
  t.pixels = t.gc != nullptr;
  return t;
}

}  // namespace

bool WaitWindowEvents(int timeoutMs, int otherFd) {
  Target& t = X();
  if (!t.x11) return false;
  XFlush(t.display);
  if (XEventsQueued(t.display, QueuedAlready) > 0) return true;
  pollfd p[2] = {{ConnectionNumber(t.display), POLLIN, 0}, {otherFd, POLLIN, 0}};
  ::poll(p, otherFd >= 0 ? 2 : 1, timeoutMs);
  return true;
}

bool PutWindowPixels(int x, int y, int width, int height, const uint32_t* argb) {
  Target& t = X();
  if (!t.pixels || width <= 0 || height <= 0) return false;
  XImage image{};
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(const_cast<uint32_t*>(argb));
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = t.depth;
  image.bytes_per_line = width * 4;
  image.bits_per_pixel = 32;
  image.red_mask = 0xFF0000;
  image.green_mask = 0xFF00;
  image.blue_mask = 0xFF;
  if (!XInitImage(&image)) return false;
  XPutImage(t.display, t.window, t.gc, &image, 0, 0, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(t.display);
  return true;
}

}  // namespace plat::detail
