/*
 * Holds the state of the one window and passes each change on to SDL when a real window exists.
 * The null SDL handle is what separates the two modes: without it the setters only store values
 * and the queries answer from them or report false. A size set before CreateMainWindow is the size
 * the window is created with.
 */
#include "platform/window.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace plat {

namespace {
struct WindowState {
  bool exists = false;
  std::string caption;
  int x = 0, y = 0, cx = 640, cy = 480;
  bool maximized = false;
  SDL_Window* sdl = nullptr;
};
WindowState& W() {
  static WindowState w;
  return w;
}
}  // namespace

bool CreateMainWindow(const std::string& caption) {
  auto& w = W();
  if (w.exists) return true;
  w.caption = caption;
  if (!IsHeadless()) {
    // The device draws into a framebuffer of its own and copies it to the window: the
    // window's own needs no depth buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    w.sdl = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w.cx, w.cy,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    // The exists flag stays false here, so a later call tries again.
    if (!w.sdl) {
      std::fprintf(stderr, "Tarvel2: cannot create the window: %s\n", SDL_GetError());
      return false;
    }
  }
  w.exists = true;
  return true;
}

void DestroyMainWindow() {
  auto& w = W();
  if (w.sdl) SDL_DestroyWindow(w.sdl);
  w.sdl = nullptr;
  w.exists = false;
}

bool MainWindowExists() { return W().exists; }

void SetCaption(const std::string& utf8) {
  W().caption = utf8;
  if (W().sdl) SDL_SetWindowTitle(W().sdl, utf8.c_str());
}

std::string Caption() { return W().caption; }

Size DesktopSize() {
  if (IsHeadless()) {
    Size s{1280, 1024};
    std::string d = Env("TARVEL_DESKTOP");
    int cx = 0, cy = 0;
    // Both numbers must be read and positive: "1920x1080" is taken, while "1920" or "0x600" leaves
    // 1280 x 1024.
    if (!d.empty() && std::sscanf(d.c_str(), "%dx%d", &cx, &cy) == 2 && cx > 0 && cy > 0) s = {cx, cy};
    return s;
  }
  SDL_Rect r;
  // The usable bounds leave out the space the system reserves, such as a taskbar; the full display
  // mode is only the fallback.
  if (SDL_GetDisplayUsableBounds(0, &r) == 0) return {r.w, r.h};
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) return {mode.w, mode.h};
  return {1280, 1024};
}

void SetWindowRect(int x, int y, int cx, int cy) {
  auto& w = W();
  w.x = x;
  w.y = y;
  w.cx = cx;
  w.cy = cy;
  if (w.sdl) {
    SDL_SetWindowSize(w.sdl, cx, cy);
    SDL_SetWindowPosition(w.sdl, x, y);
    SDL_ShowWindow(w.sdl);
  }
}

Size WindowSize() {
  auto& w = W();
  if (w.sdl) {
    int cx, cy;
    SDL_GetWindowSize(w.sdl, &cx, &cy);
    return {cx, cy};
  }
  return {w.cx, w.cy};
}

void ShowMainWindow() {
  if (W().sdl) SDL_ShowWindow(W().sdl);
}

void Maximize() {
  auto& w = W();
  w.maximized = true;
  if (w.sdl) SDL_MaximizeWindow(w.sdl);
}

bool IsMaximized() {
  auto& w = W();
  // A real window is asked directly, because the user can maximise or restore it without a call to
  // Maximize; the stored flag answers only when there is no SDL window.
  if (w.sdl) return (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_MAXIMIZED) != 0;
  return w.maximized;
}

bool IsMinimized() {
  auto& w = W();
  return w.sdl && (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool IsOutOfSight() {
  auto& w = W();
  return w.sdl && (SDL_GetWindowFlags(w.sdl) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

namespace {
// The count is never reset, so a reader detects a repaint by comparing with the value it saw last.
std::atomic<unsigned> g_repaints{0};
}

unsigned WindowRepaints() { return g_repaints.load(); }

namespace detail {
void* SdlWindow() { return W().sdl; }
void WindowNeedsRepaint() { ++g_repaints; }
}

}  // namespace plat
