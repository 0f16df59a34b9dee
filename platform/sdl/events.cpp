// SDL key and window events turned into the loop's messages.
#include <SDL.h>

#include "platform/keys.h"
#include "platform/loop.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace plat {
namespace detail {

void PostKey(uint32_t msg, int vk, bool repeat);  // loop.cpp

namespace {
// Letters, digits and F1 to F12 are consecutive in both sets, so an offset maps them: SDLK_c is 2
// past SDLK_a and gives 'C'. Returns -1 for a key with no mapping.
int VirtualKeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
  switch (k) {
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    // Left and right modifiers share one code here, so the messages cannot tell them apart.
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    default: return -1;
  }
}
}  // namespace

// Expects a key event: whatever is not SDL_KEYDOWN is posted as WM_KEYUP. Keys without a mapping
// post nothing.
void SdlKeyToMessages(const SDL_Event& e) {
  int vk = VirtualKeyOf(e.key.keysym.sym);
  if (vk < 0) return;
  PostKey(e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, e.key.repeat != 0);
}

// Text input only while an entry is open: elsewhere an input method would catch the menu keys.
void SdlTextInput(bool on) {
  // Text input belongs to SDL's video subsystem, so until that is up the request is dropped.
  if (IsHeadless() || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

// Returns true only for a close request, which is posted as WM_CLOSE for the loop to handle. The
// repaint cases ask for a redraw and still return false, as do events of other types.
bool SdlPumpWindowEvents(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT) return false;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE: {
      Message m;
      m.message = WM_CLOSE;
      PostMessage(m);
      return true;
    }
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      WindowNeedsRepaint();
      return false;
    default: return false;
  }
}

}  // namespace detail
}  // namespace plat
