// The device on OpenGL's fixed-function pipeline. The back buffer is a framebuffer object
// of the wanted size; Present shows it scaled to the window (real backend). Device state is
// kept across frames: what the game sets stays in force until it sets it again.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/files.h"
#include "platform/gfx_internal.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "platform/xmesh.h"

namespace plat::detail {
bool PutWindowPixels(int x, int y, int width, int height, const uint32_t* argb);  // sdl/x11_window.cpp
}

namespace plat::gfx {

namespace {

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

Device* g_current = nullptr;
std::vector<std::string> g_log;

std::string FailMode() { return Env("TARVEL_GL_FAIL"); }

// A headless frame no shot will take, or a window nobody can see: its draws change state
// only, not pixels.
bool PixelsUnseen() { return !plat::detail::PixelsWanted() || plat::IsOutOfSight(); }
// While a frame is probed its draws are noted, not drawn.
bool g_probing = false;
bool SkipPixels() { return g_probing || PixelsUnseen(); }

// What a draw shows, as a number: equal numbers, equal pixels.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  Hash& Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
    return *this;
  }
  template <class T>
  Hash& Add(T v) {
    static_assert(std::is_arithmetic_v<T>);
    return Bytes(&v, sizeof v);
  }
  Hash& Add(const Rect& r) { return Add(r.left).Add(r.top).Add(r.right).Add(r.bottom); }
};

// A 3D draw is not compared: its frame is drawn whole.
uint64_t Unrepeatable() {
  static uint64_t n = 0;
  return Hash().Add(++n).Add(0x3D).h;
}

Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Rect Intersection(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int NextPow2(int v) {
  int p = 1;
  while (p < v && p < (1 << 14)) p <<= 1;
  return p;
}

void ColorToFloats(uint32_t c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = (c >> 24) / 255.0f;
}
void CvToFloats(const ColorValue& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

GLenum CmpToGl(uint32_t f) {
  switch (f) {
    case CMP_NEVER: return GL_NEVER;
    case CMP_LESS: return GL_LESS;
    case CMP_EQUAL: return GL_EQUAL;
    case CMP_LESSEQUAL: return GL_LEQUAL;
    case CMP_GREATER: return GL_GREATER;
    case CMP_NOTEQUAL: return GL_NOTEQUAL;
    case CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Stage 0 through the combiner: arg1 = texture, arg2 = the lit or vertex colour.
void SetCombiner(uint32_t colorOp, uint32_t alphaOp) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  auto rgb = [](GLenum mode, GLenum s0, GLenum s1, GLenum s2, GLenum op2) {
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, s0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, s1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, s2);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, op2);
  };
  switch (colorOp) {
    case TOP_SELECTARG1: rgb(GL_REPLACE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_TEXTURE, GL_SRC_ALPHA); break;
    case TOP_SELECTARG2:
    case TOP_DISABLE: rgb(GL_REPLACE, GL_PRIMARY_COLOR, GL_TEXTURE, GL_TEXTURE, GL_SRC_ALPHA); break;
    case TOP_BLENDTEXTUREALPHA: rgb(GL_INTERPOLATE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_TEXTURE, GL_SRC_ALPHA); break;
    default: rgb(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_TEXTURE, GL_SRC_ALPHA); break;
  }
  GLenum amode = GL_REPLACE, a0 = GL_TEXTURE;
  switch (alphaOp) {
    case TOP_SELECTARG2:
    case TOP_DISABLE: a0 = GL_PRIMARY_COLOR; break;
    case TOP_MODULATE: amode = GL_MODULATE; break;
    case TOP_BLENDTEXTUREALPHA: amode = GL_INTERPOLATE; break;
    default: break;
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, amode);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, a0);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA);
}

// Only plain names end up in the frames folder.
std::string SafeShotName(const std::string& name) {
  std::string out;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += ok ? c : '_';
  }
  return out.empty() ? std::string("frame") : out;
}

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

void MakeCurrent() {
  auto& c = Ctx();
  if (c.gl && SDL_GL_GetCurrentContext() != c.gl) SDL_GL_MakeCurrent(c.window, c.gl);
}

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
  if (!IsHeadless()) SDL_GL_SetSwapInterval(1);
  // Depth runs 0..1 after projection, as the game's matrices give it.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return true;
}

void DeleteTexture(unsigned name) {
  GLuint n = name;
  glDeleteTextures(1, &n);
}

void BindTextureGl(Texture* t) {
  auto& im = t->impl();
  if (!im.gl) {
    GLuint n = 0;
    glGenTextures(1, &n);
    im.gl = n;
    im.dirty = true;
  }
  glBindTexture(GL_TEXTURE_2D, im.gl);
  if (im.dirty) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    switch (im.format) {
      case Format::A1R5G5B5:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5_A1, im.width, im.height, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
                     im.texels.data());
        break;
      case Format::X8R8G8B8:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, im.width, im.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     im.texels.data());
        break;
      default:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, im.width, im.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     im.texels.data());
        break;
    }
    im.dirty = false;
    // Nothing reads a texture's pixels but a later Lock (the sign's text), which reads them
    // back: the game's pictures need not be held twice.
    std::vector<uint8_t>().swap(im.texels);
    im.dropped = true;
  }
}

// The texels of a texture whose memory copy was freed, from its GPU copy.
void ReadBackTexels(Texture::Impl& im) {
  im.texels.assign(static_cast<size_t>(im.width) * im.height * im.BytesPerTexel(), 0);
  im.dropped = false;
  if (!im.gl || !ContextAlive()) return;
  MakeCurrent();
  glBindTexture(GL_TEXTURE_2D, im.gl);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (im.format == Format::A1R5G5B5)
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, im.texels.data());
  else
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, im.texels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

}  // namespace detail

// ---------------------------------------------------------------- creation

const std::vector<std::string>& CreationLog() { return g_log; }

void LogCreation(const std::string& line) {
  g_log.push_back(line);
  Trace("gfx").Str("op", line).Emit();
}

Device* CurrentDevice() { return g_current; }

std::unique_ptr<Direct3D> Direct3DCreate() {
  static bool shotRegistered = false;
  if (!shotRegistered) {
    SetShotHandler(WriteShot);
    shotRegistered = true;
  }
  g_log.clear();
  if (FailMode() == "all" || !BringVideoUp()) {
    LogCreation("fail system");
    return nullptr;
  }
  return std::unique_ptr<Direct3D>(new Direct3D());
}

Direct3D::~Direct3D() = default;

std::unique_ptr<Device> Direct3D::CreateDevice(DeviceType type, void* focusWindow, uint32_t flags,
                                               const PresentParameters& pp) {
  std::string what = std::string(type == DeviceType::Hal ? "hal" : "ref") +
                     ((flags & CREATE_HARDWARE_VERTEXPROCESSING) ? " hw" : " sw");
  std::string mode = FailMode();
  bool refused = mode == "1" || mode == "device" || (mode == "hal" && type == DeviceType::Hal);
  std::string why;
  int w = pp.backBufferWidth, h = pp.backBufferHeight;
  if (w <= 0) {
    Size s = WindowSize();
    w = s.cx;
    h = s.cy;
  }
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) refused = true;
  if (refused || !detail::EnsureContext(&why)) {
    LogCreation("fail " + what);
    return nullptr;
  }
  auto dev = std::unique_ptr<Device>(new Device(w, h));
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
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Device::~Device() {
  if (g_current == this) g_current = nullptr;
  auto& im = *impl_;
  if (!detail::ContextAlive()) return;
  detail::MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLuint names[3] = {im.fbo, im.colorTex, im.depthRb};
  if (names[0]) glDeleteFramebuffers(1, &names[0]);
  if (names[1]) glDeleteTextures(1, &names[1]);
  if (names[2]) glDeleteRenderbuffers(1, &names[2]);
  GLuint scratch[2] = {im.canvasTex, im.quadTex};
  for (GLuint n : scratch)
    if (n) glDeleteTextures(1, &n);
}

void Device::Clear(uint32_t flags, Color color, float z) {
  if (impl_->probing) impl_->Note(Hash().Add(flags).Add(color).Add(z).h, impl_->Whole());
  if (SkipPixels()) return;
  detail::MakeCurrent();
  impl_->appliedValid = false;
  glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
  glViewport(0, 0, bbWidth_, bbHeight_);
  impl_->Scissor(nullptr);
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

int Device::BeginScene() {
  if (impl_->inScene) return 0;
  impl_->inScene = true;
  return 1;
}

void Device::EndScene() { impl_->inScene = false; }

bool Device::BeginProbe() {
  auto& im = *impl_;
  im.probed = im.unchanged = im.clipped = false;
  im.drawn.clear();
  if (PixelsUnseen()) return false;
  im.probing = g_probing = true;
  return true;
}

bool Device::EndProbe() {
  auto& im = *impl_;
  if (!im.probing) return true;
  im.probing = g_probing = false;
  im.probed = true;
  if (!im.shownKnown || im.drawn.size() != im.shown.size()) return true;
  bool changed = false;
  Rect d{};
  for (size_t i = 0; i < im.drawn.size(); ++i) {
    if (im.drawn[i].what == im.shown[i].what) continue;
    Rect both = Union(im.drawn[i].where, im.shown[i].where);
    d = changed ? Union(d, both) : both;
    changed = true;
  }
  if (!changed) {
    im.unchanged = true;
    return false;
  }
  im.damage = Intersection(d, im.Whole());
  if (im.damage.right == im.damage.left || im.damage.bottom == im.damage.top) {
    // What changed lies outside the frame: the back buffer already shows this frame.
    im.shown.swap(im.drawn);
    im.unchanged = true;
    return false;
  }
  const Rect w = im.Whole();
  im.clipped = im.damage.left > w.left || im.damage.top > w.top || im.damage.right < w.right ||
               im.damage.bottom < w.bottom;
  return true;
}

void Device::Present() {
  auto& c = Ctx();
  auto& im = *impl_;
  detail::MakeCurrent();
  im.appliedValid = false;
  const bool drawn = !SkipPixels();
  const bool unchanged = im.unchanged, clipped = im.clipped;
  // What the back buffer now holds, for the next frame's comparison.
  if (unchanged) {
  } else if (im.probed && drawn) {
    im.shown.swap(im.drawn);
    im.shownKnown = true;
  } else {
    im.shownKnown = false;
  }
  im.drawn.clear();
  im.probed = im.unchanged = im.clipped = false;
  if (IsHeadless() || !c.window) {
    if (drawn && !unchanged) glFinish();  // a headless frame is done when presented: shots and timings see it whole
    plat::detail::FramePresented(drawn);
    return;
  }
  if (!drawn) return;
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(c.window, &ww, &wh);
  const unsigned repaints = plat::WindowRepaints();
  const bool whole = repaints != im.repaintsSeen || ww != bbWidth_ || wh != bbHeight_;
  if (unchanged && !whole) return;  // the window shows this frame already
  glBindFramebuffer(GL_READ_FRAMEBUFFER, im.fbo);
  glDisable(GL_SCISSOR_TEST);
  bool shown = false;
  if (clipped && !whole) {
    // Only the damage goes to the window, read from the back buffer and put there directly.
    const Rect& r = im.damage;
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h), rows(px.size());
    glReadPixels(r.left, bbHeight_ - r.bottom, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
    for (int y = 0; y < h; ++y)  // GL keeps rows bottom-up
      std::copy_n(px.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w, w, rows.begin() + static_cast<ptrdiff_t>(y) * w);
    shown = plat::detail::PutWindowPixels(r.left, r.top, w, h, rows.data());
  }
  if (!shown) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The copy covers the whole window when the sizes agree: black bars only otherwise.
    if (ww != bbWidth_ || wh != bbHeight_) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glBlitFramebuffer(0, 0, bbWidth_, bbHeight_, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(c.window);
    im.repaintsSeen = repaints;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, im.fbo);
}

Rect Device::Impl::Whole() const { return {0, 0, width, height}; }

void Device::Impl::Scissor(const Rect* own) {
  if (!own && !clipped) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  Rect r = own && clipped ? Intersection(*own, damage) : own ? *own : damage;
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.left, height - r.bottom, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

void Device::SetTransform(TransformType t, const Matrix& m) {
  switch (t) {
    case TransformType::World: impl_->st.world = m; break;
    case TransformType::View: impl_->st.view = m; break;
    case TransformType::Projection: impl_->st.proj = m; break;
  }
}

const Matrix& Device::GetTransform(TransformType t) const {
  switch (t) {
    case TransformType::World: return impl_->st.world;
    case TransformType::View: return impl_->st.view;
    default: return impl_->st.proj;
  }
}

void Device::SetLight(int index, const Light& light) {
  if (index == 0) impl_->st.light = light;
}
void Device::LightEnable(int index, bool on) {
  if (index == 0) impl_->st.lightOn = on;
}
void Device::SetMaterial(const Material& m) { impl_->st.material = m; }

void Device::SetRenderState(RenderState s, uint32_t v) {
  auto& st = impl_->st;
  switch (s) {
    case RenderState::CullMode: st.cull = v; break;
    case RenderState::Lighting: st.lighting = v; break;
    case RenderState::ZEnable: st.zenable = v; break;
    case RenderState::AlphaTestEnable: st.alphaTest = v; break;
    case RenderState::AlphaRef: st.alphaRef = v & 0xFF; break;
    case RenderState::AlphaFunc: st.alphaFunc = v; break;
    case RenderState::Ambient: st.ambient = v; break;
  }
}

uint32_t Device::GetRenderState(RenderState s) const {
  const auto& st = impl_->st;
  switch (s) {
    case RenderState::CullMode: return st.cull;
    case RenderState::Lighting: return st.lighting;
    case RenderState::ZEnable: return st.zenable;
    case RenderState::AlphaTestEnable: return st.alphaTest;
    case RenderState::AlphaRef: return st.alphaRef;
    case RenderState::AlphaFunc: return st.alphaFunc;
    case RenderState::Ambient: return st.ambient;
  }
  return 0;
}

void Device::SetTexture(int stage, Texture* texture) {
  if (stage == 0) impl_->st.texture = texture;
}

void Device::SetTextureStageState(int stage, TextureStageState s, uint32_t v) {
  if (stage != 0) return;
  if (s == TextureStageState::ColorOp) impl_->st.colorOp = v;
  else impl_->st.alphaOp = v;
}

uint32_t Device::GetTextureStageState(int stage, TextureStageState s) const {
  if (stage != 0) return 0;
  return s == TextureStageState::ColorOp ? impl_->st.colorOp : impl_->st.alphaOp;
}

void Device::GetDeviceCaps(Caps* caps) const {
  caps->alphaCmpCaps = 0xFF;
  if (impl_->noAlphaGe) caps->alphaCmpCaps &= ~static_cast<uint32_t>(PCMPCAPS_GREATEREQUAL);
}

void Device::SetFVF(uint32_t fvf) { impl_->st.fvf = fvf; }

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
  // GL keeps rows bottom-up.
  for (int y = 0; y < bbHeight_ / 2; ++y)
    std::swap_ranges(px.begin() + static_cast<ptrdiff_t>(y) * bbWidth_,
                     px.begin() + static_cast<ptrdiff_t>(y + 1) * bbWidth_,
                     px.begin() + static_cast<ptrdiff_t>(bbHeight_ - 1 - y) * bbWidth_);
  for (auto& p : px) p |= 0xFF000000u;
  return px;
}

namespace {
// Sampler objects keep the 3D pass's and the 2D passes' filtering apart without touching
// each texture's own parameters on every draw.
GLuint Sampler(bool linear) {
  static GLuint s[2] = {0, 0};
  GLuint& n = s[linear ? 1 : 0];
  if (!n) {
    glGenSamplers(1, &n);
    glSamplerParameteri(n, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(n, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    GLint wrap = linear ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glSamplerParameteri(n, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(n, GL_TEXTURE_WRAP_T, wrap);
  }
  return n;
}
bool Same(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }
}  // namespace

void Device::Impl::Apply3D() {
  detail::MakeCurrent();
  // Only what changed since the last 3D draw goes to GL: the software rasteriser pays for
  // every state change, and most draws of a frame change only the world matrix.
  const bool full = !appliedValid;
  const State& a = applied;
  if (full) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    Scissor(nullptr);
    glDisable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_COLOR_MATERIAL);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glCullFace(GL_BACK);
  }
  if (full || !Same(&a.proj, &st.proj, sizeof(Matrix))) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&st.proj.m[0][0]);
  }
  glMatrixMode(GL_MODELVIEW);
  bool lightChanged = full || !Same(&a.view, &st.view, sizeof(Matrix)) || a.lightOn != st.lightOn ||
                      !Same(&a.light, &st.light, sizeof(Light));
  if (lightChanged) {
    // The light is given in world space: place it under the view alone.
    glLoadMatrixf(&st.view.m[0][0]);
    if (st.lightOn) {
      glEnable(GL_LIGHT0);
      float d[4], s[4] = {0, 0, 0, 0}, am[4];
      CvToFloats(st.light.diffuse, d);
      CvToFloats(st.light.ambient, am);
      Vec3 to = -st.light.direction;
      float pos[4] = {to.x, to.y, to.z, 0};
      glLightfv(GL_LIGHT0, GL_DIFFUSE, d);
      glLightfv(GL_LIGHT0, GL_SPECULAR, s);  // no highlights unless asked
      glLightfv(GL_LIGHT0, GL_AMBIENT, am);
      glLightfv(GL_LIGHT0, GL_POSITION, pos);
    } else {
      glDisable(GL_LIGHT0);
    }
  }
  Matrix wv = st.world * st.view;
  glLoadMatrixf(&wv.m[0][0]);
  if (full || a.lighting != st.lighting) {
    if (st.lighting) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
  }
  if (full || a.ambient != st.ambient) {
    float amb[4];
    ColorToFloats(st.ambient, amb);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
  }
  if (full || !Same(&a.material, &st.material, sizeof(Material))) {
    float md[4], ma[4], me[4], ms[4] = {0, 0, 0, 1};
    CvToFloats(st.material.diffuse, md);
    CvToFloats(st.material.ambient, ma);
    CvToFloats(st.material.emissive, me);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, md);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ma);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, me);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, ms);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(st.material.power, 0.0f, 128.0f));
  }
  if (full || a.cull != st.cull) {
    if (st.cull == CULL_NONE) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      // CULL_CCW removes what the viewer sees counter-clockwise: clockwise is the front.
      glFrontFace(st.cull == CULL_CCW ? GL_CW : GL_CCW);
    }
  }
  if (full || a.zenable != st.zenable) {
    if (st.zenable) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
  }
  if (full || a.alphaTest != st.alphaTest || a.alphaFunc != st.alphaFunc || a.alphaRef != st.alphaRef) {
    if (st.alphaTest) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(CmpToGl(st.alphaFunc), st.alphaRef / 255.0f);
    } else {
      glDisable(GL_ALPHA_TEST);
    }
  }
  bool textured = st.texture && st.colorOp != TOP_DISABLE;
  if (textured) {
    bool same = !full && a.texture == st.texture && appliedTex != 0 && st.texture->impl().gl == appliedTex &&
                a.colorOp == st.colorOp && a.alphaOp == st.alphaOp && !st.texture->impl().dirty;
    if (!same) {
      glEnable(GL_TEXTURE_2D);
      detail::BindTextureGl(st.texture);
      // Textures sample the nearest texel unless told otherwise.
      glBindSampler(0, Sampler(false));
      SetCombiner(st.colorOp, st.alphaOp);
      appliedTex = st.texture->impl().gl;
    }
  } else if (full || (a.texture && a.colorOp != TOP_DISABLE)) {
    // Without a texture the stage passes the lit colour on.
    glDisable(GL_TEXTURE_2D);
  }
  applied = st;
  if (!textured) applied.texture = nullptr;
  appliedValid = true;
}

bool Device::Impl::OutsideView(const void* positions, size_t count, size_t stride) const {
  const Matrix m = st.world * st.view * st.proj;
  const auto* p = static_cast<const uint8_t*>(positions);
  unsigned common = 0x3F;  // the sides every position so far lies beyond
  for (size_t i = 0; i < count && common; ++i, p += stride) {
    float v[3];
    std::memcpy(v, p, sizeof v);
    float c[4];
    for (int j = 0; j < 4; ++j) c[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + m.m[3][j];
    // GL keeps -w <= x, y, z <= w; the margin keeps what rounding could bring back inside.
    const float w = c[3] + 1e-4f * (std::fabs(c[3]) + 1.0f);
    unsigned out = 0;
    for (int a = 0; a < 3; ++a) {
      if (c[a] < -w) out |= 1u << (2 * a);
      if (c[a] > w) out |= 2u << (2 * a);
    }
    common &= out;
  }
  return count > 0 && common != 0;
}

void Device::DrawPrimitiveUP(PrimitiveType type, int count, const void* vertices, int stride) {
  if (!vertices || count <= 0 || stride <= 0) return;
  auto& st = impl_->st;
  if (impl_->probing) impl_->Note(Unrepeatable(), impl_->Whole());
  if (!(st.fvf & FVF_XYZ) || SkipPixels()) return;
  int n = type == PrimitiveType::TriangleList ? count * 3 : count + 2;
  if (impl_->OutsideView(vertices, static_cast<size_t>(n), static_cast<size_t>(stride))) return;
  impl_->Apply3D();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const uint8_t* p = static_cast<const uint8_t*>(vertices);
  size_t off = 12;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, p);
  if (st.fvf & FVF_NORMAL) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, p + off);
    off += 12;
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormal3f(0, 0, 0);  // no normal: lit by ambient and emissive alone
  }
  if (st.fvf & FVF_DIFFUSE) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, p + off);
    if (st.lighting) {
      glEnable(GL_COLOR_MATERIAL);
      glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
      impl_->appliedValid = false;  // colour material is not part of the cached state
    }
    off += 4;
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, 1);
  }
  if (st.fvf & FVF_TEX1) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, p + off);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  GLenum mode = type == PrimitiveType::TriangleFan ? GL_TRIANGLE_FAN
                : type == PrimitiveType::TriangleStrip ? GL_TRIANGLE_STRIP
                                                       : GL_TRIANGLES;
  glDrawArrays(mode, 0, n);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void Device::Impl::Begin2D(bool blend) {
  detail::MakeCurrent();
  appliedValid = false;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, vp[2], vp[3], 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_COLOR_MATERIAL);
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
  } else {
    glDisable(GL_BLEND);
  }
  glEnable(GL_TEXTURE_2D);
  SetCombiner(TOP_MODULATE, TOP_MODULATE);
  glBindSampler(0, 0);  // the 2D draws set their own texture filtering
}

// Sprites and device text keep the device's depth state and lie at depth 0, the nearest: what
// they draw before the 3D scene (the race's heads-up display and text lines) stays in front.
void Device::Impl::NearestDepth() {
  if (!st.zenable) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDepthRange(0.0, 0.0);
}

void Device::Impl::End2D() {
  glDepthRange(0.0, 1.0);
  Scissor(nullptr);
  glDisable(GL_BLEND);
}

// ---------------------------------------------------------------- surface and canvas

int Surface::Width() const { return device_ ? device_->BackBufferWidth() : 0; }
int Surface::Height() const { return device_ ? device_->BackBufferHeight() : 0; }

Canvas* Surface::GetDC() {
  if (!device_ || device_ != g_current) return nullptr;
  auto& im = device_->impl();
  if (im.canvasOut) return nullptr;
  if (!im.canvas) im.canvas = std::make_unique<Canvas>(device_->BackBufferWidth(), device_->BackBufferHeight());
  im.canvasOut = true;
  return im.canvas.get();
}

namespace {
// Lays the canvas texture over the frame at `r`.
void LayCanvasTexture(Device::Impl& im, const Rect& r) {
  im.Begin2D(true);
  glBindTexture(GL_TEXTURE_2D, im.canvasTex);
  // The canvas texture is stored top row first, so texture t runs down the frame.
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(float(r.left), float(r.top));
  glTexCoord2f(1, 0); glVertex2f(float(r.right), float(r.top));
  glTexCoord2f(1, 1); glVertex2f(float(r.right), float(r.bottom));
  glTexCoord2f(0, 1); glVertex2f(float(r.left), float(r.bottom));
  glEnd();
  im.End2D();
}

uint64_t KeptHash(uint64_t key, const Rect& r) { return Hash().Add(key).Add(r).h; }

// Gives the canvas back: notes it when probing, else sends the painted rectangle to the
// canvas texture and lays it over the frame. Returns whether the texture now holds it.
bool GiveBack(Device::Impl& im, Canvas* canvas, uint64_t key) {
  im.canvasOut = false;
  if (!canvas->Dirty()) return false;
  if (im.probing) {
    Rect r = canvas->DirtyRect();
    if (key) {
      im.Note(KeptHash(key, r), r);
    } else {
      Hash h;
      h.Add(r);
      for (int y = r.top; y < r.bottom; ++y)
        if (const uint32_t* row = canvas->RowPixels(y))
          h.Bytes(row + r.left, static_cast<size_t>(r.right - r.left) * sizeof(uint32_t));
      im.Note(h.h, r);
    }
  }
  if (SkipPixels()) {
    canvas->Clear();
    return false;
  }
  Rect r = canvas->DirtyRect();
  const int W = canvas->Width(), w = r.right - r.left, h = r.bottom - r.top;
  detail::MakeCurrent();
  if (!im.canvasTex) {
    GLuint n = 0;
    glGenTextures(1, &n);
    im.canvasTex = n;
  }
  glBindTexture(GL_TEXTURE_2D, im.canvasTex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, W);
  const uint32_t* from = canvas->RowPixels(r.top) + r.left;
  // The texture holds only the painted rectangle (the race paints its message panel, not the
  // whole frame); it is made again when that rectangle changes its size.
  if (w != im.canvasTexW || h != im.canvasTexH) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, from);
    im.canvasTexW = w;
    im.canvasTexH = h;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, from);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  LayCanvasTexture(im, r);
  im.keptKey = key;
  im.keptRect = r;
  // A kept painting is not painted again soon: its rows need not stay allocated.
  canvas->Clear(key == 0);
  return true;
}
}  // namespace

void Surface::ReleaseDC(Canvas* canvas) {
  if (!device_ || device_ != g_current) return;
  auto& im = device_->impl();
  if (!canvas || canvas != im.canvas.get() || !im.canvasOut) return;
  GiveBack(im, canvas, 0);
}

void Surface::ReleaseKept(Canvas* canvas, uint64_t key) {
  if (!device_ || device_ != g_current) return;
  auto& im = device_->impl();
  if (!canvas || canvas != im.canvas.get() || !im.canvasOut) return;
  if (!GiveBack(im, canvas, key) && !im.probing) im.keptKey = 0;
}

bool Surface::Repeat(uint64_t key) {
  if (!device_ || device_ != g_current || !key) return false;
  auto& im = device_->impl();
  if (im.canvasOut) return false;
  const bool kept = im.keptKey == key;
  if (im.probing) {
    // Noted as when it was given back, so that an unchanged panel is no damage.
    if (kept) im.Note(KeptHash(key, im.keptRect), im.keptRect);
    return kept;
  }
  // Nobody sees this frame: nothing to paint, and what is kept stays for a later one.
  if (PixelsUnseen()) return true;
  if (!kept) return false;
  LayCanvasTexture(im, im.keptRect);
  return true;
}

// ---------------------------------------------------------------- sprite

Sprite::Sprite(Device* device) : device_(device) {}
Sprite::~Sprite() = default;

void Sprite::Begin(uint32_t) {
  if (inPass_ || !device_ || device_ != g_current) return;
  inPass_ = true;
  saved_ = std::make_unique<Device::State>(device_->impl().st);
}

void Sprite::End() {
  if (!inPass_) return;
  Flush();
  inPass_ = false;
  if (saved_ && device_ == g_current) device_->impl().st = *saved_;
  saved_.reset();
}

void Sprite::SetTransform(const Matrix& m) { transform_ = m; }

void Sprite::Draw(Texture* texture, const Rect* src, const Vec3* center, const Vec3* position, Color color) {
  if (!inPass_ || !texture) return;
  Item it;
  it.tex = texture;
  it.src = src ? *src : Rect{0, 0, texture->Width(), texture->Height()};
  it.center = center ? *center : Vec3{};
  it.pos = position ? *position : Vec3{};
  it.color = color;
  it.m = transform_;
  queue_.push_back(it);
}

void Sprite::Flush() {
  if (!queue_.empty() && device_ && device_ == g_current && device_->impl().probing) {
    auto& im = device_->impl();
    for (const Item& it : queue_) {
      Hash h;
      h.Add(it.tex->impl().serial).Add(it.src).Add(it.center.x).Add(it.center.y).Add(it.pos.x).Add(it.pos.y);
      h.Add(it.color).Add(im.st.alphaTest).Add(im.st.alphaFunc).Add(im.st.alphaRef).Add(im.st.zenable);
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      const float w = float(it.src.right - it.src.left), hh = float(it.src.bottom - it.src.top);
      const float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, hh, hh};
      for (int i : {0, 1, 3}) h.Add(it.m.m[i][0]).Add(it.m.m[i][1]);
      for (int k = 0; k < 4; ++k) {
        float x = cx[k] - it.center.x + it.pos.x, y = cy[k] - it.center.y + it.pos.y;
        float X = x * it.m.m[0][0] + y * it.m.m[1][0] + it.m.m[3][0];
        float Y = x * it.m.m[0][1] + y * it.m.m[1][1] + it.m.m[3][1];
        x0 = std::min(x0, X), y0 = std::min(y0, Y), x1 = std::max(x1, X), y1 = std::max(y1, Y);
      }
      // A pixel of margin: filtering reaches the pixels the edges cross.
      auto clampInt = [](float v) { return static_cast<int>(std::clamp(v, -1e6f, 1e6f)); };
      Rect r{clampInt(std::floor(x0)) - 1, clampInt(std::floor(y0)) - 1, clampInt(std::ceil(x1)) + 1,
             clampInt(std::ceil(y1)) + 1};
      im.Note(h.h, r);
    }
  }
  if (queue_.empty() || !device_ || device_ != g_current || SkipPixels()) {
    queue_.clear();
    return;
  }
  auto& im = device_->impl();
  im.Begin2D(false);
  im.NearestDepth();
  // The device's alpha test stays as the game set it: colour-keyed texels drop out.
  if (im.st.alphaTest) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(CmpToGl(im.st.alphaFunc), im.st.alphaRef / 255.0f);
  } else {
    glDisable(GL_ALPHA_TEST);
  }
  for (const Item& it : queue_) {
    detail::BindTextureGl(it.tex);
    glBindSampler(0, Sampler(true));
    float tw = float(it.tex->Width()), th = float(it.tex->Height());
    float w = float(it.src.right - it.src.left), h = float(it.src.bottom - it.src.top);
    float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, h, h};
    float us[4] = {float(it.src.left), float(it.src.right), float(it.src.right), float(it.src.left)};
    float vs[4] = {float(it.src.top), float(it.src.top), float(it.src.bottom), float(it.src.bottom)};
    glColor4ub((it.color >> 16) & 0xFF, (it.color >> 8) & 0xFF, it.color & 0xFF, it.color >> 24);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      float x = cx[k] - it.center.x + it.pos.x, y = cy[k] - it.center.y + it.pos.y;
      float X = x * it.m.m[0][0] + y * it.m.m[1][0] + it.m.m[3][0];
      float Y = x * it.m.m[0][1] + y * it.m.m[1][1] + it.m.m[3][1];
      glTexCoord2f(us[k] / tw, vs[k] / th);
      glVertex2f(X, Y);
    }
    glEnd();
  }
  im.End2D();
  queue_.clear();
}

// ---------------------------------------------------------------- fonts on the device

int Font::DrawText(const std::string& utf8, Rect* rc, unsigned format, Color color) {
  if (!rc) return 0;
  Device* dev = CurrentDevice();
  auto& im = *impl_;
  const std::string key = utf8 + '\x01' + std::to_string(format) + ':' + std::to_string(rc->right - rc->left) + 'x' +
                          std::to_string(rc->bottom - rc->top);
  auto cached = [&] {
    return std::find_if(im.strings.begin(), im.strings.end(), [&](const Impl::Cached& c) { return c.key == key; });
  };
  if (dev && dev->impl().probing && !(format & DT_CALCRECT)) {
    Hash h;
    h.Add(im.serial).Bytes(utf8.data(), utf8.size()).Add(format).Add(*rc).Add(color).Add(dev->impl().st.zenable);
    dev->impl().Note(h.h, format & DT_NOCLIP ? dev->impl().Whole() : *rc);
  }
  if (SkipPixels() && !(format & DT_CALCRECT)) {
    auto it = cached();
    if (it != im.strings.end()) return it->total;
    Rect r = *rc;  // the layout's height without its image
    return detail::PrepareText(*this, utf8, &r, format, false, nullptr);
  }
  if ((format & DT_CALCRECT) || !dev) {
    // A line drawn every frame is measured every frame: the layout is looked up, not redone.
    auto m = im.measured.find(key);
    if (m == im.measured.end()) {
      if (im.measured.size() >= 256) im.measured.clear();
      Rect r = *rc;
      const int h = detail::PrepareText(*this, utf8, &r, format | DT_CALCRECT, false, nullptr);
      const Rect rel{r.left - rc->left, r.top - rc->top, r.right - rc->left, r.bottom - rc->top};
      m = im.measured.emplace(key, Impl::Measured{rel, h}).first;
    }
    const Rect& rel = m->second.rect;
    if (format & DT_CALCRECT) *rc = {rc->left + rel.left, rc->top + rel.top, rc->left + rel.right, rc->top + rel.bottom};
    return m->second.height;
  }
  auto it = cached();
  // A string drawn before keeps its image, its place in the rectangle and its height: the
  // text is laid out and rasterised once.
  detail::MakeCurrent();
  if (it == im.strings.end()) {
    detail::TextImage img;
    Rect r = *rc;
    const int total = detail::PrepareText(*this, utf8, &r, format, false, &img);
    if (img.w <= 0 || img.h <= 0) return total;
    Impl::Cached c;
    c.key = key;
    c.w = img.w;
    c.h = img.h;
    c.dx = img.x - rc->left;
    c.dy = img.y - rc->top;
    c.total = total;
    GLuint n = 0;
    glGenTextures(1, &n);
    glBindTexture(GL_TEXTURE_2D, n);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The coverage alone, one byte a texel, read as white with the coverage for alpha: a
    // quarter of the memory of the same string in RGBA, and the same texels when sampled.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, img.w, img.h, 0, GL_RED, GL_UNSIGNED_BYTE, img.cov.data());
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    c.tex = n;
    im.strings.push_front(std::move(c));
    while (im.strings.size() > 48) {
      if (im.strings.back().tex) detail::DeleteTexture(im.strings.back().tex);
      im.strings.pop_back();
    }
    it = im.strings.begin();
  } else if (it != im.strings.begin()) {
    im.strings.splice(im.strings.begin(), im.strings, it);
    it = im.strings.begin();
  }
  auto& dim = dev->impl();
  dim.Begin2D(true);
  // Text goes through the device's sprite: blended, its empty texels dropped, at depth 0.
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  dim.NearestDepth();
  dim.Scissor(format & DT_NOCLIP ? nullptr : rc);
  glBindTexture(GL_TEXTURE_2D, it->tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glColor4ub((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, color >> 24);
  float x0 = float(rc->left + it->dx), y0 = float(rc->top + it->dy), x1 = x0 + it->w, y1 = y0 + it->h;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0); glVertex2f(x0, y0);
  glTexCoord2f(1, 0); glVertex2f(x1, y0);
  glTexCoord2f(1, 1); glVertex2f(x1, y1);
  glTexCoord2f(0, 1); glVertex2f(x0, y1);
  glEnd();
  dim.End2D();
  return it->total;
}

// ---------------------------------------------------------------- textures

Texture::Texture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  width_ = impl_->width;
  height_ = impl_->height;
  format_ = impl_->format;
  if (!impl_->srcWidth) {
    impl_->srcWidth = width_;
    impl_->srcHeight = height_;
  }
}

int Texture::SourceWidth() const { return impl_->srcWidth; }
int Texture::SourceHeight() const { return impl_->srcHeight; }

Texture::~Texture() {
  if (impl_->gl && detail::ContextAlive()) {
    detail::MakeCurrent();
    detail::DeleteTexture(impl_->gl);
  }
}

void* Texture::Lock(int* pitch) {
  if (pitch) *pitch = impl_->width * impl_->BytesPerTexel();
  if (impl_->dropped) detail::ReadBackTexels(*impl_);
  return impl_->texels.data();
}

void Texture::Unlock() {
  impl_->dirty = true;
  impl_->serial = detail::NextSerial();
}

std::unique_ptr<Texture> CreateTexture(int width, int height, Format format) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto im = std::make_unique<Texture::Impl>();
  im->width = width;
  im->height = height;
  im->format = format == Format::Unknown ? Format::A8R8G8B8 : format;
  im->texels.assign(static_cast<size_t>(width) * height * im->BytesPerTexel(), 0);
  return std::unique_ptr<Texture>(new Texture(std::move(im)));
}

std::unique_ptr<Texture> CreateTextureFromFileEx(const std::string& path, int width, int height, Format format,
                                                 Filter filter, Color colorKey) {
  Picture pic;
  if (!LoadPicture(path, &pic)) return nullptr;
  if (colorKey != 0)
    for (auto& p : pic.pixels)
      if (p == colorKey) p = 0;
  if (format == Format::Unknown) format = (pic.hasAlpha || colorKey != 0) ? Format::A8R8G8B8 : Format::X8R8G8B8;
  int tw = NextPow2(width > 0 ? width : pic.width), th = NextPow2(height > 0 ? height : pic.height);
  auto tex = CreateTexture(tw, th, format);
  if (!tex) return nullptr;
  std::vector<uint32_t> img(static_cast<size_t>(tw) * th, 0);
  if (filter == Filter::None || (tw == pic.width && th == pic.height)) {
    for (int y = 0; y < std::min(th, pic.height); ++y)
      std::copy_n(pic.pixels.begin() + static_cast<ptrdiff_t>(y) * pic.width, std::min(tw, pic.width),
                  img.begin() + static_cast<ptrdiff_t>(y) * tw);
  } else if (filter == Filter::Point) {
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x)
        img[static_cast<size_t>(y) * tw + x] =
            pic.pixels[static_cast<size_t>(y * pic.height / th) * pic.width + (x * pic.width / tw)];
  } else {  // bilinear, per channel
    for (int y = 0; y < th; ++y) {
      float fy = std::max(0.0f, (y + 0.5f) * pic.height / th - 0.5f);
      int y0 = std::min(static_cast<int>(fy), pic.height - 1), y1 = std::min(y0 + 1, pic.height - 1);
      float wy = fy - y0;
      for (int x = 0; x < tw; ++x) {
        float fx = std::max(0.0f, (x + 0.5f) * pic.width / tw - 0.5f);
        int x0 = std::min(static_cast<int>(fx), pic.width - 1), x1 = std::min(x0 + 1, pic.width - 1);
        float wx = fx - x0;
        uint32_t c[4] = {pic.pixels[static_cast<size_t>(y0) * pic.width + x0],
                         pic.pixels[static_cast<size_t>(y0) * pic.width + x1],
                         pic.pixels[static_cast<size_t>(y1) * pic.width + x0],
                         pic.pixels[static_cast<size_t>(y1) * pic.width + x1]};
        uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          float a = ((c[0] >> sh) & 0xFF) * (1 - wx) + ((c[1] >> sh) & 0xFF) * wx;
          float b = ((c[2] >> sh) & 0xFF) * (1 - wx) + ((c[3] >> sh) & 0xFF) * wx;
          out |= static_cast<uint32_t>(std::lround(a * (1 - wy) + b * wy)) << sh;
        }
        img[static_cast<size_t>(y) * tw + x] = out;
      }
    }
  }
  int pitch = 0;
  void* bits = tex->Lock(&pitch);
  if (format == Format::A1R5G5B5) {
    auto* d = static_cast<uint16_t*>(bits);
    for (size_t i = 0; i < img.size(); ++i) {
      uint32_t c = img[i];
      d[i] = static_cast<uint16_t>(((c >> 24) >= 128 ? 0x8000 : 0) | (((c >> 19) & 0x1F) << 10) |
                                   (((c >> 11) & 0x1F) << 5) | ((c >> 3) & 0x1F));
    }
  } else {
    std::memcpy(bits, img.data(), img.size() * 4);
  }
  tex->Unlock();
  tex->impl().srcWidth = pic.width;
  tex->impl().srcHeight = pic.height;
  return tex;
}

// ---------------------------------------------------------------- meshes

Mesh::Mesh(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices, std::vector<uint32_t> subsetStart,
           std::vector<uint32_t> subsetCount, bool hasNormals)
    : vertices_(std::move(vertices)), indices_(std::move(indices)), subsetStart_(std::move(subsetStart)),
      subsetCount_(std::move(subsetCount)), hasNormals_(hasNormals) {}

Mesh::~Mesh() {
  if (gpu_ && detail::ContextAlive()) {
    detail::MakeCurrent();
    GLuint b[2] = {gpu_->vbo, gpu_->ibo};
    glDeleteBuffers(2, b);
  }
}

void Mesh::DrawSubset(uint32_t subset) {
  Device* dev = CurrentDevice();
  if (dev && dev->impl().probing) dev->impl().Note(Unrepeatable(), dev->impl().Whole());
  if (!dev || subset >= subsetStart_.size() || subsetCount_[subset] == 0 || SkipPixels()) return;
  auto& im = dev->impl();
  if (!gpu_) {
    gpu_ = std::make_unique<Gpu>();
    for (size_t i = 0; i < vertices_.size(); ++i) {
      const Vec3& q = vertices_[i].pos;
      const float v[3] = {q.x, q.y, q.z};
      for (int a = 0; a < 3; ++a) {
        gpu_->lo[a] = i ? std::min(gpu_->lo[a], v[a]) : v[a];
        gpu_->hi[a] = i ? std::max(gpu_->hi[a], v[a]) : v[a];
      }
    }
    GLuint b[2];
    glGenBuffers(2, b);
    gpu_->vbo = b[0];
    gpu_->ibo = b[1];
    glBindBuffer(GL_ARRAY_BUFFER, b[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(MeshVertex)), vertices_.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * 4), indices_.data(),
                 GL_STATIC_DRAW);
  }
  float box[8][3];
  for (int k = 0; k < 8; ++k)
    for (int a = 0; a < 3; ++a) box[k][a] = (k >> a) & 1 ? gpu_->hi[a] : gpu_->lo[a];
  if (im.OutsideView(box, 8, sizeof box[0])) return;
  im.Apply3D();
  glBindBuffer(GL_ARRAY_BUFFER, gpu_->vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu_->ibo);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, pos)));
  if (hasNormals_) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  } else {
    glNormal3f(0, 0, 0);
  }
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, u)));
  glColor4f(1, 1, 1, 1);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(subsetCount_[subset]), GL_UNSIGNED_INT,
                 reinterpret_cast<void*>(static_cast<uintptr_t>(subsetStart_[subset]) * 4));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool Mesh::Intersect(const Vec3& orig, const Vec3& dir, uint32_t* face, float* u, float* v, float* dist) const {
  bool hit = false;
  float best = 0;
  for (size_t f = 0; f + 2 < indices_.size(); f += 3) {
    float fu, fv, fd;
    if (IntersectTri(vertices_[indices_[f]].pos, vertices_[indices_[f + 1]].pos, vertices_[indices_[f + 2]].pos,
                     orig, dir, &fu, &fv, &fd) &&
        fd >= 0 && (!hit || fd < best)) {
      hit = true;
      best = fd;
      if (face) *face = static_cast<uint32_t>(f / 3);
      if (u) *u = fu;
      if (v) *v = fv;
      if (dist) *dist = fd;
    }
  }
  return hit;
}

namespace {
std::unique_ptr<Mesh> BuildMesh(std::vector<MeshVertex> verts, const std::vector<uint32_t>& indices,
                                const std::vector<uint32_t>& faceMat, uint32_t subsets, bool normals) {
  std::vector<uint32_t> sorted;
  sorted.reserve(indices.size());
  std::vector<uint32_t> start(subsets, 0), count(subsets, 0);
  for (uint32_t s = 0; s < subsets; ++s) {
    start[s] = static_cast<uint32_t>(sorted.size());
    for (size_t f = 0; f < faceMat.size(); ++f)
      if (faceMat[f] == s) sorted.insert(sorted.end(), indices.begin() + f * 3, indices.begin() + f * 3 + 3);
    count[s] = static_cast<uint32_t>(sorted.size()) - start[s];
  }
  return std::unique_ptr<Mesh>(new Mesh(std::move(verts), std::move(sorted), std::move(start), std::move(count), normals));
}
}  // namespace

std::unique_ptr<Mesh> LoadMeshFromX(const std::string& path, std::vector<MeshMaterial>* materials) {
  xmesh::XModel model;
  std::string error;
  if (!xmesh::LoadXFile(path, &model, &error)) return nullptr;
  std::vector<MeshVertex> verts(model.positions.size());
  for (size_t i = 0; i < verts.size(); ++i) {
    verts[i].pos = model.positions[i];
    if (model.hasNormals) verts[i].normal = model.normals[i];
    verts[i].u = model.uvs[i].x;
    verts[i].v = model.uvs[i].y;
  }
  if (materials) {
    materials->clear();
    for (auto& m : model.materials) {
      MeshMaterial mm;
      mm.material.diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
      mm.material.specular = {m.specular[0], m.specular[1], m.specular[2], 1};
      mm.material.emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 1};
      mm.material.power = m.power;
      mm.textureFile = m.textureFile;
      materials->push_back(mm);
    }
  }
  return BuildMesh(std::move(verts), model.indices, model.faceMaterial,
                   static_cast<uint32_t>(model.materials.size()), model.hasNormals);
}

std::unique_ptr<Mesh> CreateBoxMesh(float width, float height, float depth) {
  float hx = width / 2, hy = height / 2, hz = depth / 2;
  struct FaceDef { Vec3 n, a, b; };  // normal and the two in-plane axes
  const FaceDef faces[6] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                            {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                            {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  std::vector<MeshVertex> verts;
  std::vector<uint32_t> idx;
  for (const auto& f : faces) {
    uint32_t base = static_cast<uint32_t>(verts.size());
    const float su[4] = {-1, -1, 1, 1}, sv[4] = {-1, 1, 1, -1};
    for (int k = 0; k < 4; ++k) {
      Vec3 p = f.n + f.a * su[k] + f.b * sv[k];
      MeshVertex mv;
      mv.pos = {p.x * hx, p.y * hy, p.z * hz};
      mv.normal = f.n;
      verts.push_back(mv);
    }
    // Clockwise as seen from outside: the front for the device's default culling.
    uint32_t tri[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    idx.insert(idx.end(), tri, tri + 6);
  }
  std::vector<uint32_t> faceMat(idx.size() / 3, 0);
  return BuildMesh(std::move(verts), idx, faceMat, 1, true);
}

}  // namespace plat::gfx
