// Text on the device: each string rasterised once into a texture of its own, kept while
// it is drawn.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>

#include "platform/gfx_internal.h"

namespace plat::gfx {

using namespace detail;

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
    // Text is not drawn on the CPU: a change that reaches it goes to GL, one elsewhere leaves
    // it as it stands.
    dev->impl().Record(
        [this, dev, utf8, key, r = *rc, format, color]() mutable { DrawOn(*dev, utf8, key, &r, format, color); },
        [](const Device::State&, SoftTarget&) { return false; });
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
  return DrawOn(*dev, utf8, key, rc, format, color);
}

int Font::DrawOn(Device& device, const std::string& utf8, const std::string& key, Rect* rc, unsigned format,
                 Color color) {
  auto& im = *impl_;
  auto it = std::find_if(im.strings.begin(), im.strings.end(), [&](const Impl::Cached& c) { return c.key == key; });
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
  auto& dim = device.impl();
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

}  // namespace plat::gfx
