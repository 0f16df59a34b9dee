// The sprite: pictures in back-buffer pixels, queued until End or Flush.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gfx_internal.h"

namespace plat::gfx {

using namespace detail;

Sprite::Sprite(Device* device) : device_(device) {}
Sprite::~Sprite() = default;

void Sprite::Begin(uint32_t) {
  if (inPass_ || !device_ || device_ != CurrentDevice()) return;
  inPass_ = true;
  saved_ = std::make_unique<Device::State>(device_->impl().st);
}

void Sprite::End() {
  if (!inPass_) return;
  Flush();
  inPass_ = false;
  if (saved_ && device_ == CurrentDevice()) device_->impl().st = *saved_;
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

// The batch on the CPU, each item that reaches the target as the GL draw below draws it.
// False when a picture's texels cannot be had.
bool Sprite::DrawSoft(const std::vector<Item>& items, const Device::State& st, SoftTarget& t) {
  for (const Item& it : items) {
    const float w = float(it.src.right - it.src.left), h = float(it.src.bottom - it.src.top);
    const float m00 = it.m.m[0][0], m01 = it.m.m[0][1], m10 = it.m.m[1][0], m11 = it.m.m[1][1];
    const float det = m00 * m11 - m01 * m10;
    if (w <= 0 || h <= 0 || std::fabs(det) < 1e-9f) continue;  // covers no pixel centre
    // The picture's corner, where its texel (src.left, src.top) lies on the frame.
    const float ox = it.pos.x - it.center.x, oy = it.pos.y - it.center.y;
    SoftQuad q;
    q.x = ox * m00 + oy * m10 + it.m.m[3][0];
    q.y = ox * m01 + oy * m11 + it.m.m[3][1];
    q.ux = m11 / det, q.uy = -m01 / det, q.vx = -m10 / det, q.vy = m00 / det;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    const float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, h, h};
    for (int k = 0; k < 4; ++k) {
      const float X = q.x + cx[k] * m00 + cy[k] * m10, Y = q.y + cx[k] * m01 + cy[k] * m11;
      x0 = std::min(x0, X), y0 = std::min(y0, Y), x1 = std::max(x1, X), y1 = std::max(y1, Y);
    }
    auto pixel = [](float v) { return static_cast<int>(std::clamp(v, -1e6f, 1e6f)); };
    const Rect box{pixel(std::floor(x0)), pixel(std::floor(y0)), pixel(std::ceil(x1)), pixel(std::ceil(y1))};
    const Rect inside = Intersection(box, t.area);
    if (inside.left >= inside.right || inside.top >= inside.bottom) continue;
    q.texels = SoftTexels(it.tex);
    if (!q.texels) return false;
    q.texWidth = it.tex->Width(), q.texHeight = it.tex->Height();
    q.u = float(it.src.left), q.v = float(it.src.top), q.w = w, q.h = h;
    q.color = it.color;
    q.alphaTest = st.alphaTest != 0, q.alphaFunc = st.alphaFunc, q.alphaRef = st.alphaRef;
    DrawSoftQuad(q, inside, t);
  }
  return true;
}

void Sprite::Flush() {
  if (!queue_.empty() && device_ && device_ == CurrentDevice() && device_->impl().probing) {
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
  if (queue_.empty() || !device_ || device_ != CurrentDevice()) {
    queue_.clear();
    return;
  }
  auto& im = device_->impl();
  auto draw = [&im](const std::vector<Item>& items) {
    im.Begin2D(false);
    im.NearestDepth();
    // The device's alpha test stays as the game set it: colour-keyed texels drop out.
    if (im.st.alphaTest) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(CmpToGl(im.st.alphaFunc), im.st.alphaRef / 255.0f);
    } else {
      glDisable(GL_ALPHA_TEST);
    }
    for (const Item& it : items) {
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
  };
  if (im.probing) {
    auto items = std::make_shared<const std::vector<Item>>(std::move(queue_));
    im.Record([draw, items] { draw(*items); },
              [items](const Device::State& st, SoftTarget& t) { return DrawSoft(*items, st, t); });
  } else if (!PixelsUnseen()) {
    draw(queue_);
  }
  queue_.clear();
}

}  // namespace plat::gfx
