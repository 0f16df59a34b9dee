// Drawing on the CPU what the flat draws of a small damage would draw through GL: texels
// sampled and combined as the software rasteriser does for 8-bit colour (bilinear filtering
// with 8 bits of weight, clamped to the edges; modulation rounded as it rounds), so that a
// frame composed here and one drawn there look alike.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx_internal.h"

namespace plat::gfx::detail {

const uint32_t* SoftTexels(Texture* t) {
  auto& im = t->impl();
  if (im.width <= 0 || im.height <= 0) return nullptr;
  if (!im.soft.empty() && im.softSerial == im.serial) return im.soft.data();
  const size_t n = static_cast<size_t>(im.width) * im.height;
  im.soft.assign(n, 0);
  if (!im.dropped && im.texels.size() >= n * im.BytesPerTexel()) {
    if (im.format == Format::A1R5G5B5) {
      // Five bits widened to eight by repeating their top bits, as the sampler widens them.
      for (size_t i = 0; i < n; ++i) {
        const uint32_t v = im.texels[2 * i] | (uint32_t(im.texels[2 * i + 1]) << 8);
        auto wide = [v](int shift) { const uint32_t c = (v >> shift) & 0x1F; return (c << 3) | (c >> 2); };
        im.soft[i] = (v & 0x8000 ? 0xFF000000u : 0) | (wide(10) << 16) | (wide(5) << 8) | wide(0);
      }
    } else {
      std::memcpy(im.soft.data(), im.texels.data(), n * 4);
    }
  } else {
    // Sent and freed: read back once from the GPU copy, which holds what was sent.
    if (!im.gl || !ContextAlive()) return nullptr;
    MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, im.gl);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, im.soft.data());
  }
  if (im.format == Format::X8R8G8B8)
    for (uint32_t& p : im.soft) p |= 0xFF000000u;  // sampled as opaque, as GL keeps no alpha for it
  im.softSerial = im.serial;
  return im.soft.data();
}

namespace {

// a + (b - a) * w / 256 in each 8-bit channel, rounded down; w is 0..256.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t rb = (((a & 0xFF00FFu) * (256 - w) + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const uint32_t ag = (((a >> 8) & 0xFF00FFu) * (256 - w) + ((b >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}

// floor() for the range a frame's coordinates take, without the library call.
inline int Floor(float f) { return static_cast<int>(f + 65536.0f) - 65536; }

// A coordinate in texel units times 256: the first of the two texels it falls between (their
// centres lie at +128) and the second's 8-bit weight, 0..256.
inline void Tap(float scaled, int* first, uint32_t* weight) {
  const int s = Floor(scaled - 128.0f);
  *first = s >> 8;
  *weight = static_cast<uint32_t>((s & 0xFF) + ((s & 0xFF) >> 7));
}

// Texels at (u, v) in texel units: the four nearest centres, clamped to the edges.
inline uint32_t SampleLinear(const uint32_t* texels, int width, int height, float u, float v) {
  int tx, ty;
  uint32_t wu, wv;
  Tap(u * 256.0f, &tx, &wu);
  Tap(v * 256.0f, &ty, &wv);
  const int x0 = std::clamp(tx, 0, width - 1), x1 = std::clamp(tx + 1, 0, width - 1);
  const uint32_t* r0 = texels + static_cast<size_t>(std::clamp(ty, 0, height - 1)) * width;
  const uint32_t* r1 = texels + static_cast<size_t>(std::clamp(ty + 1, 0, height - 1)) * width;
  return Lerp(Lerp(r0[x0], r0[x1], wu), Lerp(r1[x0], r1[x1], wu), wv);
}

// Two colours multiplied channel by channel, 0xFF being one, rounded to nearest.
inline uint32_t Modulate(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t p = ((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) + 0x80;
    out |= (((p + (p >> 8)) >> 8) & 0xFF) << shift;
  }
  return out;
}

// The alpha test of `func` (CMP_*) for an alpha and a reference of 0..255.
inline bool AlphaPasses(uint32_t func, uint32_t alpha, uint32_t ref) {
  switch (func) {
    case CMP_NEVER: return false;
    case CMP_LESS: return alpha < ref;
    case CMP_EQUAL: return alpha == ref;
    case CMP_LESSEQUAL: return alpha <= ref;
    case CMP_GREATER: return alpha > ref;
    case CMP_NOTEQUAL: return alpha != ref;
    case CMP_GREATEREQUAL: return alpha >= ref;
    default: return true;
  }
}

// A rectangle upright on the frame (scaled, moved): each of its rows samples one line of the
// picture, found once for the row.
void DrawUpright(const SoftQuad& q, const Rect& a, SoftTarget& t) {
  const int stride = t.Width();
  const bool white = q.color == 0xFFFFFFFFu;
  const uint32_t ref = std::min<uint32_t>(q.alphaRef, 255);
  // A pixel whose four texels are all clear fails the test at once when clear fails it.
  const bool clearFails = q.alphaTest && !AlphaPasses(q.alphaFunc, 0, ref);
  // What each column samples is the same on every row: found once.
  struct Column {
    int c0, c1;
    uint32_t wu;
  };
  thread_local std::vector<Column> columns;
  columns.clear();
  int first = a.right;
  for (int px = a.left; px < a.right; ++px) {
    const float lx = (float(px) + 0.5f - q.x) * q.ux;
    if (lx < 0 || lx >= q.w) {
      if (first < a.right) break;  // past the rectangle's far edge
      continue;
    }
    if (first == a.right) first = px;
    int tx;
    uint32_t wu;
    Tap((q.u + lx) * 256.0f, &tx, &wu);
    columns.push_back({std::clamp(tx, 0, q.texWidth - 1), std::clamp(tx + 1, 0, q.texWidth - 1), wu});
  }
  for (int py = a.top; py < a.bottom && !columns.empty(); ++py) {
    const float ly = (float(py) + 0.5f - q.y) * q.vy;
    if (ly < 0 || ly >= q.h) continue;
    int ty;
    uint32_t wv;
    Tap((q.v + ly) * 256.0f, &ty, &wv);
    const uint32_t* r0 = q.texels + static_cast<size_t>(std::clamp(ty, 0, q.texHeight - 1)) * q.texWidth;
    const uint32_t* r1 = q.texels + static_cast<size_t>(std::clamp(ty + 1, 0, q.texHeight - 1)) * q.texWidth;
    uint32_t* row = t.px + static_cast<size_t>(py - t.area.top) * stride - t.area.left + first;
    for (size_t k = 0; k < columns.size(); ++k) {
      const Column& col = columns[k];
      const uint32_t t00 = r0[col.c0], t10 = r0[col.c1], t01 = r1[col.c0], t11 = r1[col.c1];
      if (clearFails && ((t00 | t10 | t01 | t11) >> 24) == 0) continue;
      uint32_t c = Lerp(Lerp(t00, t10, col.wu), Lerp(t01, t11, col.wu), wv);
      if (!white) c = Modulate(c, q.color);
      if (q.alphaTest && !AlphaPasses(q.alphaFunc, c >> 24, ref)) continue;
      row[k] = c;
    }
  }
}

}  // namespace

void DrawSoftQuad(const SoftQuad& q, const Rect& within, SoftTarget& t) {
  const Rect a = Intersection(within, t.area);
  if (q.uy == 0 && q.vx == 0 && q.ux != 0 && q.vy != 0) {
    DrawUpright(q, a, t);
    return;
  }
  const int stride = t.Width();
  const bool white = q.color == 0xFFFFFFFFu;
  const uint32_t ref = std::min<uint32_t>(q.alphaRef, 255);
  for (int py = a.top; py < a.bottom; ++py) {
    uint32_t* row = t.px + static_cast<size_t>(py - t.area.top) * stride - t.area.left;
    // The first pixel's centre in the picture, then a step along the row.
    const float dx = float(a.left) + 0.5f - q.x, dy = float(py) + 0.5f - q.y;
    float lx = q.ux * dx + q.vx * dy, ly = q.uy * dx + q.vy * dy;
    for (int px = a.left; px < a.right; ++px, lx += q.ux, ly += q.uy) {
      if (lx < 0 || lx >= q.w || ly < 0 || ly >= q.h) continue;
      uint32_t c = SampleLinear(q.texels, q.texWidth, q.texHeight, q.u + lx, q.v + ly);
      if (!white) c = Modulate(c, q.color);
      if (q.alphaTest && !AlphaPasses(q.alphaFunc, c >> 24, ref)) continue;
      row[px] = c;
    }
  }
}

}  // namespace plat::gfx::detail
