// The 2D canvas: an off-screen layer in back-buffer pixels that the device lays over the
// frame when the canvas is given back. Text is drawn without smoothing, at proof
// quality.
#include <algorithm>

#include "platform/gfx_internal.h"

namespace plat::gfx {

namespace {
// A GdiColor keeps red in its lowest byte and blue in its third, so the two trade places and alpha
// becomes 255: 0x000000FF (red) turns into 0xFFFF0000. Painted pixels are thus opaque, while
// untouched ones stay 0.
uint32_t FromGdi(GdiColor c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
}  // namespace

// No pixels are allocated here: the size only bounds the clipping, and rows come into being
// through Hold. A negative size becomes 0, and then every draw is clipped away.
Canvas::Canvas(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {}

// Does no bounds check: the row must already be in the band, so call Hold first. The pointer dies
// when Hold grows the band, since that replaces the storage.
uint32_t* Canvas::Row(int y) { return pixels_.data() + static_cast<size_t>(y - bandTop_) * width_; }

const uint32_t* Canvas::RowPixels(int y) const {
  if (y < bandTop_ || y >= bandTop_ + bandRows_) return nullptr;
  return pixels_.data() + static_cast<size_t>(y - bandTop_) * width_;
}

// Makes rows t to b (b exclusive) writable. The band is one contiguous run, so it grows to span
// both old and new rows: holding 200..210 with a band of 100..120 gives 100..210, with the gap
// blank. Callers pass a clipped range with t < b.
void Canvas::Hold(int t, int b) {
  if (bandRows_ > 0 && t >= bandTop_ && b <= bandTop_ + bandRows_) return;
  const int nt = bandRows_ > 0 ? std::min(t, bandTop_) : t;
  const int nb = bandRows_ > 0 ? std::max(b, bandTop_ + bandRows_) : b;
  std::vector<uint32_t> band(static_cast<size_t>(nb - nt) * width_, 0);
  if (!pixels_.empty())
    std::copy(pixels_.begin(), pixels_.end(), band.begin() + static_cast<ptrdiff_t>(bandTop_ - nt) * width_);
  pixels_.swap(band);
  bandTop_ = nt;
  bandRows_ = nb - nt;
}

void Canvas::SelectPen(int width, GdiColor color) {
  penOn_ = true;
  penWidth_ = std::max(width, 1);
  penColor_ = color;
}
void Canvas::SelectNullPen() { penOn_ = false; }
void Canvas::SelectBrush(GdiColor color) {
  brushOn_ = true;
  brushColor_ = color;
}
void Canvas::SelectNullBrush() { brushOn_ = false; }
void Canvas::SelectFont(Font* font) { font_ = font; }

// Must cover every pixel painted, because Clear(true) keeps only these rows. It clips for itself;
// right and bottom are exclusive.
void Canvas::Touch(int l, int t, int r, int b) {
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, width_);
  b = std::min(b, height_);
  if (l >= r || t >= b) return;
  if (!dirty_) {
    dirtyRect_ = Rect{l, t, r, b};
    dirty_ = true;
    return;
  }
  dirtyRect_.left = std::min(dirtyRect_.left, l);
  dirtyRect_.top = std::min(dirtyRect_.top, t);
  dirtyRect_.right = std::max(dirtyRect_.right, r);
  dirtyRect_.bottom = std::max(dirtyRect_.bottom, b);
}

void Canvas::Put(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Hold(y, y + 1);
  Row(y)[x] = argb;
  Touch(x, y, x + 1, y + 1);
}

void Canvas::Fill(int l, int t, int r, int b, uint32_t argb) {
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, width_);
  b = std::min(b, height_);
  if (l >= r || t >= b) return;
  Hold(t, b);
  for (int y = t; y < b; ++y) std::fill_n(Row(y) + l, r - l, argb);
  Touch(l, t, r, b);
}

uint32_t Canvas::PixelAt(int x, int y) const {
  const uint32_t* row = x < 0 || x >= width_ ? nullptr : RowPixels(y);
  return row ? row[x] : 0;
}

void Canvas::Clear(bool keepRows) {
  if (!keepRows) {
    std::vector<uint32_t>().swap(pixels_);
    bandTop_ = bandRows_ = 0;
  } else if (dirty_) {
    // Everything painted lay in the dirty rectangle: the canvas is blank again, and keeps
    // only the rows just painted, which the next frame most likely paints again.
    const int rows = dirtyRect_.bottom - dirtyRect_.top;
    const size_t n = static_cast<size_t>(rows) * width_;
    // Storage more than twice the size needed is swapped for a smaller block, as assign alone
    // would keep the old capacity. At 1000 pixels wide, 20 painted rows need 20000 pixels: a
    // capacity of 50000 is let go, one of 30000 is reused.
    if (n < pixels_.capacity() / 2) std::vector<uint32_t>(n, 0).swap(pixels_);
    else pixels_.assign(n, 0);
    bandTop_ = dirtyRect_.top;
    bandRows_ = rows;
  }
  dirty_ = false;
  dirtyRect_ = Rect();
}

// Hands the storage over without copying. The caller gets the first row's number in top and finds
// the row count from the size divided by the width.
std::vector<uint32_t> Canvas::TakeRows(int* top) {
  *top = bandTop_;
  std::vector<uint32_t> rows;
  rows.swap(pixels_);
  bandTop_ = bandRows_ = 0;
  dirty_ = false;
  dirtyRect_ = Rect();
  return rows;
}

void Canvas::FillRect(const Rect& rc, GdiColor color) { Fill(rc.left, rc.top, rc.right, rc.bottom, FromGdi(color)); }

void Canvas::Rectangle(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  if (brushOn_) Fill(l, t, r, b, FromGdi(brushColor_));
  if (!penOn_) return;
  // The pen runs centred on the outline.
  uint32_t c = FromGdi(penColor_);
  int w = penWidth_;
  // A pen of 3 gives lo 1 and hi 2: with l = 10 the left bar covers columns 9 to 11, with r = 20
  // the right one covers 18 to 20, centred on the last column inside.
  int lo = w / 2, hi = w - lo;
  Fill(l - lo, t - lo, r - 1 + hi, t - lo + w, c);          // top
  Fill(l - lo, b - 1 - lo, r - 1 + hi, b - 1 + hi, c);      // bottom
  Fill(l - lo, t - lo, l - lo + w, b - 1 + hi, c);          // left
  Fill(r - 1 - lo, t - lo, r - 1 + hi, b - 1 + hi, c);      // right
}

void Canvas::MoveTo(int x, int y) {
  curX_ = x;
  curY_ = y;
}

// Bresenham's line, with dy kept negative so one error term serves all directions. From (0,0) to
// (3,1) it paints (0,0), (1,0) and (2,1). The current position moves even with no pen.
void Canvas::LineTo(int x, int y) {
  if (penOn_) {
    uint32_t c = FromGdi(penColor_);
    int lo = penWidth_ / 2;
    int x0 = curX_, y0 = curY_, dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1, err = dx + dy;
    // The end point itself is not drawn.
    while (!(x0 == x && y0 == y)) {
      Fill(x0 - lo, y0 - lo, x0 - lo + penWidth_, y0 - lo + penWidth_, c);
      int e2 = 2 * err;
      if (e2 >= dy) { err += dy; x0 += sx; }
      if (e2 <= dx) { err += dx; y0 += sy; }
    }
  }
  curX_ = x;
  curY_ = y;
}

int Canvas::DrawText(const std::string& utf8, Rect* rc, unsigned format) {
  Font* f = font_;
  if (!f) {
    if (!defaultFont_) defaultFont_ = CreateFont(FontDesc{});
    f = defaultFont_.get();
  }
  if (!f || !rc) return 0;
  detail::TextImage img;
  int h = detail::PrepareText(*f, utf8, rc, format, true, &img);
  if (format & DT_CALCRECT) return h;
  bool clip = !(format & DT_NOCLIP);
  int cl = clip ? rc->left : INT32_MIN / 2, ct = clip ? rc->top : INT32_MIN / 2;
  int cr = clip ? rc->right : INT32_MAX / 2, cb = clip ? rc->bottom : INT32_MAX / 2;
  if (bkOpaque_) {
    uint32_t bk = FromGdi(bkColor_);
    for (const Rect& b : img.boxes)
      Fill(std::max(b.left, cl), std::max(b.top, ct), std::min(b.right, cr), std::min(b.bottom, cb), bk);
  }
  uint32_t fg = FromGdi(textColor_);
  for (int y = 0; y < img.h; ++y) {
    int py = img.y + y;
    if (py < ct || py >= cb) continue;
    for (int x = 0; x < img.w; ++x) {
      int px = img.x + x;
      if (px < cl || px >= cr) continue;
      // Coverage is cut at half: 128 paints the full text colour, 127 leaves what was there.
      if (img.cov[static_cast<size_t>(y) * img.w + x] >= 128) Put(px, py, fg);
    }
  }
  return h;
}

void Canvas::StretchPicture(int x, int y, int cx, int cy, const Picture& pic) {
  if (cx <= 0 || cy <= 0 || pic.width <= 0 || pic.height <= 0) return;
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + cx, width_), y1 = std::min(y + cy, height_);
  if (x0 >= x1 || y0 >= y1) return;
  // All rows are held before the loop, so the row pointers stay valid throughout.
  Hold(y0, y1);
  for (int py = y0; py < y1; ++py) {
    // Measured from the unclipped y, so a picture partly off the canvas keeps its scale. With 100
    // rows drawn into 50, target row 49 reads row 98; the result stays below pic.height because py
    // - y is below cy.
    int sy = static_cast<int>(static_cast<int64_t>(py - y) * pic.height / cy);
    const uint32_t* srow = pic.pixels.data() + static_cast<size_t>(sy) * pic.width;
    uint32_t* drow = Row(py);
    for (int px = x0; px < x1; ++px) {
      int sx = static_cast<int>(static_cast<int64_t>(px - x) * pic.width / cx);
      drow[px] = srow[sx] | 0xFF000000u;  // a straight copy: the picture's alpha is not used
    }
  }
  Touch(x0, y0, x1, y1);
}

}  // namespace plat::gfx
