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

namespace {

// Where the corners of a picture's rectangle lie on the frame (top-left, top-right,
// bottom-right, bottom-left), as the item's centre, position and transform place them.
void PlaceCorners(const Rect& src, const Vec3& center, const Vec3& pos, const Matrix& m, float X[4], float Y[4]) {
  const float w = float(src.right - src.left), h = float(src.bottom - src.top);
  const float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, h, h};
  for (int k = 0; k < 4; ++k) {
    const float x = cx[k] - center.x + pos.x, y = cy[k] - center.y + pos.y;
    X[k] = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
    Y[k] = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
  }
}

// The whole pixels the corners' box reaches.
Rect CornerBox(const float X[4], const float Y[4]) {
  auto pixel = [](float v) { return static_cast<int>(std::clamp(v, -1e6f, 1e6f)); };
  return {pixel(std::floor(*std::min_element(X, X + 4))), pixel(std::floor(*std::min_element(Y, Y + 4))),
          pixel(std::ceil(*std::max_element(X, X + 4))), pixel(std::ceil(*std::max_element(Y, Y + 4)))};
}

}  // namespace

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
    float X[4], Y[4];
    PlaceCorners(it.src, it.center, it.pos, it.m, X, Y);
    const Rect inside = Intersection(CornerBox(X, Y), t.area);
    if (inside.left >= inside.right || inside.top >= inside.bottom) continue;
    // From the top-left corner, where the texel (src.left, src.top) lies on the frame.
    SoftQuad q;
    q.x = X[0], q.y = Y[0];
    q.ux = m11 / det, q.uy = -m01 / det, q.vx = -m10 / det, q.vy = m00 / det;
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
      for (int i : {0, 1, 3}) h.Add(it.m.m[i][0]).Add(it.m.m[i][1]);
      float X[4], Y[4];
      PlaceCorners(it.src, it.center, it.pos, it.m, X, Y);
      // A pixel of margin: filtering reaches the pixels the edges cross.
      const Rect box = CornerBox(X, Y);
      im.Note(h.h, {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1});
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
      float X[4], Y[4];
      PlaceCorners(it.src, it.center, it.pos, it.m, X, Y);
      float us[4] = {float(it.src.left), float(it.src.right), float(it.src.right), float(it.src.left)};
      float vs[4] = {float(it.src.top), float(it.src.top), float(it.src.bottom), float(it.src.bottom)};
      glColor4ub((it.color >> 16) & 0xFF, (it.color >> 8) & 0xFF, it.color & 0xFF, it.color >> 24);
      glBegin(GL_QUADS);
      for (int k = 0; k < 4; ++k) {
        glTexCoord2f(us[k] / tw, vs[k] / th);
        glVertex2f(X[k], Y[k]);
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
