// The device on OpenGL's fixed-function pipeline: the context, the device's creation, its
// back buffer (a framebuffer object of the wanted size) and Present, which shows it scaled
// to the window (real backend). State, damage, the canvas, sprites, text, textures and
// meshes have files of their own (gfx_*.cpp).
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "platform/gfx_internal.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace plat::detail {
bool PutWindowPixels(int x, int y, int width, int height, const uint32_t* argb);  // sdl/x11_window.cpp
}

namespace plat::gfx {

namespace {

// The one GL context and its window, shared by every device. ownWindow marks the hidden window
// made for headless runs, which a failed EnsureContext has to destroy; the platform's own window
// is left alone.
struct Context {
  SDL_Window* window = nullptr;
  bool ownWindow = false;
  SDL_GLContext gl = nullptr;
  bool videoUp = false;
};
Context& Ctx() {
  static Context c;
  return c;
}

// The device made last, not owned here; its destructor clears this. Sprites and surfaces compare
// their stored pointer with it before they draw or lend a canvas, so a pointer to a device that
// has gone is not followed there.
Device* g_current = nullptr;
std::vector<std::string> g_log;

std::string FailMode() { return Env("TARVEL_GL_FAIL"); }

// Only plain names end up in the frames folder.
std::string SafeShotName(const std::string& name) {
  // Slashes and dots are replaced too, so the name cannot lead out of the folder: "a/b.1" becomes
  // "a_b_1".
  std::string out;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += ok ? c : '_';
  }
  return out.empty() ? std::string("frame") : out;
}

// Saves what the window would show, as a PNG of the desktop's size. It does nothing unless
// TARVEL_FRAMES names a folder. The image starts opaque black and stays so when there is no device
// or its frame does not have the expected size.
void WriteShot(const std::string& name) {
  std::string dir = Env("TARVEL_FRAMES");
  if (dir.empty()) return;
  Size desk = DesktopSize();
  std::vector<uint32_t> out(static_cast<size_t>(desk.cx) * desk.cy, 0xFF000000u);
  if (Device* d = CurrentDevice()) {
    std::vector<uint32_t> frame = d->ReadFrame();
    int w = d->BackBufferWidth(), h = d->BackBufferHeight();
    if (w > 0 && h > 0 && frame.size() == static_cast<size_t>(w) * h) {
      // Shown as the window shows it: the whole frame stretched to the size.
      for (int y = 0; y < desk.cy; ++y) {
        // Nearest row by truncation: with a frame of 540 rows shown on 1080, rows 2 and 3 both
        // read row 1. The 64-bit product keeps large sizes from overflowing.
        int sy = static_cast<int>(static_cast<int64_t>(y) * h / desk.cy);
        for (int x = 0; x < desk.cx; ++x) {
          int sx = static_cast<int>(static_cast<int64_t>(x) * w / desk.cx);
          out[static_cast<size_t>(y) * desk.cx + x] = frame[static_cast<size_t>(sy) * w + sx];
        }
      }
    }
  }
  MakeDir(dir);
  std::string path = dir + "/" + SafeShotName(name) + ".png";
  if (!WritePng(path, desk.cx, desk.cy, out.data(), false))
    Trace("log").Str("text", "cannot write " + path).Emit();
}

bool BringVideoUp() {
  auto& c = Ctx();
  if (c.videoUp) return true;
  if (IsHeadless()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Nothing pumps SDL's events headless, so its handlers would swallow SIGTERM and SIGINT:
    // a test's time limit could then never end a run that hangs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  } else if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return false;
  }
  c.videoUp = true;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- context

namespace detail {

bool ContextAlive() { return Ctx().gl != nullptr; }

// Makes the context current only if another one is, so callers can ask for it before every piece
// of GL work at little cost.
void MakeCurrent() {
  auto& c = Ctx();
  if (c.gl && SDL_GL_GetCurrentContext() != c.gl) SDL_GL_MakeCurrent(c.window, c.gl);
}

// Makes the window and the GL context on first use, and afterwards only makes the context current.
// On failure it fills why and leaves both the window and the context null, so a later call starts
// from the beginning.
bool EnsureContext(std::string* why) {
  auto& c = Ctx();
  if (c.gl) {
    MakeCurrent();
    return true;
  }
  if (!BringVideoUp()) {
    *why = SDL_GetError();
    return false;
  }
  // These attributes act on windows and contexts made afterwards, so they come first. The
  // compatibility profile is needed because the drawing below uses matrix stacks, glBegin and
  // client arrays, which the core profile dropped.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (IsHeadless()) {
    // The device draws into a framebuffer of its own and nothing shows this window: its
    // surface is kept as small as it goes, without a depth buffer, rather than one more frame.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    c.window = SDL_CreateWindow("Tarvel2", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    c.ownWindow = true;
  } else {
    c.window = static_cast<SDL_Window*>(plat::detail::SdlWindow());
  }
  if (!c.window) {
    *why = "no window";
    return false;
  }
  c.gl = SDL_GL_CreateContext(c.window);
  if (!c.gl) {
    *why = SDL_GetError();
    if (c.ownWindow) SDL_DestroyWindow(c.window);
    c.window = nullptr;
    return false;
  }
  SDL_GL_MakeCurrent(c.window, c.gl);
  // An interval of 1 makes each buffer swap wait for the screen's refresh.
  if (!IsHeadless()) SDL_GL_SetSwapInterval(1);
  // Depth runs 0..1 after projection, as the game's matrices give it.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  // Uploads have tightly packed rows. A 16-bit texture one texel wide has rows of 2 bytes, which
  // GL's default alignment of 4 would read as padded.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return true;
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- creation

const std::vector<std::string>& CreationLog() { return g_log; }

void LogCreation(const std::string& line) {
  g_log.push_back(line);
  Trace("gfx").Str("op", line).Emit();
}

Device* CurrentDevice() { return g_current; }

std::unique_ptr<Direct3D> Direct3DCreate() {
  static bool shotRegistered = false;
  // The shot handler is registered once per run, however often the system object is created again.
  if (!shotRegistered) {
    SetShotHandler(WriteShot);
    shotRegistered = true;
  }
  // The log starts afresh, so CreationLog tells of the latest attempt alone.
  g_log.clear();
  if (FailMode() == "all" || !BringVideoUp()) {
    LogCreation("fail system");
    return nullptr;
  }
  return std::unique_ptr<Direct3D>(new Direct3D());
}

Direct3D::~Direct3D() = default;

// Checks the size and the test settings, gets the context, builds the device and makes it current.
// Each outcome leaves one log line such as "ok hal hw 1024x768" or "fail ref sw", so a caller that
// tries several kinds in turn leaves a readable trail.
std::unique_ptr<Device> Direct3D::CreateDevice(DeviceType type, void* focusWindow, uint32_t flags,
                                               const PresentParameters& pp) {
  std::string what = std::string(type == DeviceType::Hal ? "hal" : "ref") +
                     ((flags & CREATE_HARDWARE_VERTEXPROCESSING) ? " hw" : " sw");
  std::string mode = FailMode();
  bool refused = mode == "1" || mode == "device" || (mode == "hal" && type == DeviceType::Hal);
  std::string why;
  int w = pp.backBufferWidth, h = pp.backBufferHeight;
  // Without a wanted width both sizes come from the window, and a given height is dropped with it.
  if (w <= 0) {
    Size s = WindowSize();
    w = s.cx;
    h = s.cy;
  }
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) refused = true;
  // The refusal is tested first, so a refused request makes no GL context.
  if (refused || !detail::EnsureContext(&why)) {
    LogCreation("fail " + what);
    return nullptr;
  }
  auto dev = std::unique_ptr<Device>(new Device(w, h));
  // The constructor cannot return an error; a framebuffer name of 0 is how it tells that the
  // framebuffer was not complete.
  if (!dev->impl().fbo) {
    LogCreation("fail " + what);
    return nullptr;
  }
  dev->impl().noAlphaGe = Env("TARVEL_GL_CAPS") == "noalphage";
  LogCreation("ok " + what + " " + std::to_string(w) + "x" + std::to_string(h));
  g_current = dev.get();
  return dev;
}

std::unique_ptr<Sprite> Direct3D::CreateSprite(Device* device) {
  if (!device || FailMode() == "sprite") return nullptr;
  return std::make_unique<Sprite>(device);
}

// ---------------------------------------------------------------- device

Device::Device(int width, int height) : bbWidth_(width), bbHeight_(height), impl_(std::make_unique<Impl>()) {
  // Builds the back buffer: an RGBA texture for colour and a 16-bit depth buffer, both attached to
  // one framebuffer object. The names go into the impl only after the completeness check.
  auto& im = *impl_;
  GLuint fbo = 0, tex = 0, rb = 0;
  glGenFramebuffers(1, &fbo);
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
  // On failure everything made so far is deleted and the impl keeps its zero names, which
  // CreateDevice tests and the destructor skips.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    glDeleteRenderbuffers(1, &rb);
    return;
  }
  im.fbo = fbo;
  im.colorTex = tex;
  im.depthRb = rb;
  im.width = width;
  im.height = height;
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  // New storage has undefined content, so the first frame starts from black with the depth at its
  // farthest.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Device::~Device() {
  if (g_current == this) g_current = nullptr;
  auto& im = *impl_;
  // Without a context there is no GL left to give the names back to.
  if (!detail::ContextAlive()) return;
  detail::MakeCurrent();
  // Unbound first, so that no later GL call counts on a framebuffer about to be deleted.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint names[3] = {im.fbo, im.colorTex, im.depthRb};
  if (names[0]) glDeleteFramebuffers(1, &names[0]);
  if (names[1]) glDeleteTextures(1, &names[1]);
  if (names[2]) glDeleteRenderbuffers(1, &names[2]);
  GLuint scratch[2] = {im.canvasTex, im.quadTex};
  for (GLuint n : scratch)
    if (n) glDeleteTextures(1, &n);
}

namespace {
void ClearPixels(Device::Impl& im, int width, int height, uint32_t flags, Color color, float z) {
  detail::MakeCurrent();
  im.appliedValid = false;
  glBindFramebuffer(GL_FRAMEBUFFER, im.fbo);
  glViewport(0, 0, width, height);
  im.Scissor(nullptr);
  GLbitfield bits = 0;
  if (flags & CLEAR_TARGET) {
    float c[4];
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & CLEAR_ZBUFFER) {
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (bits) glClear(bits);
}
}  // namespace

void Device::Clear(uint32_t flags, Color color, float z) {
  auto& im = *impl_;
  if (im.probing) {
    im.Note(Hash().Add(flags).Add(color).Add(z).h, im.Whole());
    // On the CPU only the colour is cleared: the flat draws composed after it pass the depth
    // test wherever the depth stands.
    Impl::SoftDraw soft = [flags, color](const State&, SoftTarget& t) {
      if (flags & CLEAR_TARGET)
        std::fill(t.px, t.px + static_cast<size_t>(t.Width()) * (t.area.bottom - t.area.top), color);
      return true;
    };
    im.Record([this, flags, color, z] { ClearPixels(*impl_, bbWidth_, bbHeight_, flags, color, z); }, std::move(soft),
              (flags & CLEAR_TARGET) != 0);
    return;
  }
  if (PixelsUnseen()) return;
  ClearPixels(im, bbWidth_, bbHeight_, flags, color, z);
}

int Device::BeginScene() {
  // A second call inside an open scene gives 0 and changes nothing.
  if (impl_->inScene) return 0;
  impl_->inScene = true;
  return 1;
}

void Device::EndScene() { impl_->inScene = false; }

namespace {
// The most of the read-back damage kept for the next frame (1 MiB): a band that changes often is
// kept, a large damage that comes once is not held for the rest of the game.
constexpr size_t kReadBackKept = 256 * 1024;

void FlipRows(uint32_t* px, int w, int h) {
  for (int y = 0; y < h / 2; ++y)
    std::swap_ranges(px + static_cast<ptrdiff_t>(y) * w, px + static_cast<ptrdiff_t>(y + 1) * w,
                     px + static_cast<ptrdiff_t>(h - 1 - y) * w);
}

// A frame composed on the CPU goes into the back buffer too, which the next frames draw on and
// shots read: a texture upload, which the software rasteriser does on this thread.
void SoftToBackBuffer(Device::Impl& im, int bbHeight) {
  const Rect& r = im.damage;
  const int w = r.right - r.left, h = r.bottom - r.top;
  FlipRows(im.readBack.data(), w, h);
  glBindTexture(GL_TEXTURE_2D, im.colorTex);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, bbHeight - r.bottom, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  im.readBack.data());
}

}  // namespace

void Device::Present() {
  auto& c = Ctx();
  auto& im = *impl_;
  detail::MakeCurrent();
  im.appliedValid = false;
  const bool drawn = !SkipPixels();
  const bool unchanged = im.unchanged, clipped = im.clipped, soft = im.softDrawn;
  im.softDrawn = false;
  // What the back buffer now holds, for the next frame's comparison (an unchanged frame
  // leaves the last one's standing).
  if (!unchanged) {
    im.shownKnown = im.probed && drawn;
    if (im.shownKnown) im.shown.swap(im.drawn);
  }
  im.drawn.clear();
  im.recorded.clear();
  im.probed = im.unchanged = im.clipped = false;
  if (IsHeadless() || !c.window) {
    // A headless frame is done when presented: shots and timings see it whole.
    if (soft) SoftToBackBuffer(im, bbHeight_);
    else if (drawn && !unchanged) glFinish();
    plat::detail::FramePresented(drawn);
    return;
  }
  if (!drawn) {
    if (soft) SoftToBackBuffer(im, bbHeight_);
    return;
  }
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(c.window, &ww, &wh);
  const unsigned repaints = plat::WindowRepaints();
  const bool whole = im.wholeAgain || repaints != im.repaintsSeen || ww != bbWidth_ || wh != bbHeight_;
  if (unchanged && !whole) return;  // the window shows this frame already
  glBindFramebuffer(GL_READ_FRAMEBUFFER, im.fbo);
  glDisable(GL_SCISSOR_TEST);
  bool shown = false;
  if (clipped && !whole) {
    // Only the damage goes to the window, read from the back buffer (or as composed) and put
    // there directly.
    const Rect& r = im.damage;
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint32_t>& px = im.readBack;
    if (!soft) {
      px.resize(static_cast<size_t>(w) * h);
      glReadPixels(r.left, bbHeight_ - r.bottom, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
      FlipRows(px.data(), w, h);  // GL keeps rows bottom-up
    }
    shown = plat::detail::PutWindowPixels(r.left, r.top, w, h, px.data());
  }
  if (soft) SoftToBackBuffer(im, bbHeight_);
  if (im.readBack.capacity() > kReadBackKept) std::vector<uint32_t>().swap(im.readBack);
  if (!shown) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The copy covers the whole window when the sizes agree: black bars only otherwise.
    if (ww != bbWidth_ || wh != bbHeight_) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glBlitFramebuffer(0, 0, bbWidth_, bbHeight_, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(c.window);
    // The window's own buffer may take the window's size only at this swap (the window is made
    // small and then given the desktop's size): a frame shown whole for a repaint is shown whole
    // once more, or a screen whose later frames change in places would keep the corner of it.
    im.wholeAgain = repaints != im.repaintsSeen;
    im.repaintsSeen = repaints;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, im.fbo);
}

std::unique_ptr<Surface> Device::GetBackBuffer() {
  if (FailMode() == "backbuffer") return nullptr;
  return std::make_unique<Surface>(this);
}

std::vector<uint32_t> Device::ReadFrame() const {
  std::vector<uint32_t> px(static_cast<size_t>(bbWidth_) * bbHeight_);
  detail::MakeCurrent();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->fbo);
  glReadPixels(0, 0, bbWidth_, bbHeight_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
  FlipRows(px.data(), bbWidth_, bbHeight_);  // GL keeps rows bottom-up
  for (auto& p : px) p |= 0xFF000000u;
  return px;
}

}  // namespace plat::gfx
