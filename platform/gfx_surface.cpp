// The back buffer's surface: the 2D canvas handed out for painting and laid over the frame
// when given back, or kept on the device for a painting that repeats.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>

#include "platform/gfx_internal.h"

namespace plat::gfx {

using namespace detail;

int Surface::Width() const { return device_ ? device_->BackBufferWidth() : 0; }
int Surface::Height() const { return device_ ? device_->BackBufferHeight() : 0; }

Canvas* Surface::GetDC() {
  if (!device_ || device_ != CurrentDevice()) return nullptr;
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

// Sends a painting (rows of `rowLength` texels from `from`, the rectangle `r` of the frame)
// to the canvas texture and lays it over the frame.
void LayPainting(Device::Impl& im, const uint32_t* from, int rowLength, const Rect& r, uint64_t key) {
  const int w = r.right - r.left, h = r.bottom - r.top;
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
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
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
}

// Gives the canvas back: notes and records it when probing, else lays it over the frame.
// Returns whether the canvas texture now holds it.
bool GiveBack(Device::Impl& im, Canvas* canvas, uint64_t key) {
  im.canvasOut = false;
  if (!canvas->Dirty()) return false;
  const Rect r = canvas->DirtyRect();
  const int w = r.right - r.left;
  if (im.probing) {
    if (key) {
      im.Note(KeptHash(key, r), r);
    } else {
      Hash h;
      h.Add(r);
      for (int y = r.top; y < r.bottom; ++y)
        if (const uint32_t* row = canvas->RowPixels(y))
          h.Bytes(row + r.left, static_cast<size_t>(w) * sizeof(uint32_t));
      im.Note(h.h, r);
    }
    if (key && canvas->RowPixels(r.top) && canvas->RowPixels(r.bottom - 1)) {
      // A kept painting is not painted again soon: the recording takes the canvas's rows
      // as they are, rather than a copy beside rows the canvas would go on holding.
      int top = 0;
      std::vector<uint32_t> rows = canvas->TakeRows(&top);
      const int rowLength = canvas->Width();
      const size_t first = static_cast<size_t>(r.top - top) * rowLength + r.left;
      im.Record([&im, rows = std::move(rows), first, rowLength, r, key] {
        LayPainting(im, rows.data() + first, rowLength, r, key);
      });
      return false;
    }
    // The canvas is painted anew by the next painter: the recording keeps the pixels.
    std::vector<uint32_t> px(static_cast<size_t>(w) * (r.bottom - r.top), 0);
    for (int y = r.top; y < r.bottom; ++y)
      if (const uint32_t* row = canvas->RowPixels(y))
        std::copy_n(row + r.left, w, px.begin() + static_cast<ptrdiff_t>(y - r.top) * w);
    im.Record([&im, px = std::move(px), r, w, key] { LayPainting(im, px.data(), w, r, key); });
    canvas->Clear();
    return false;
  }
  if (PixelsUnseen()) {
    canvas->Clear();
    return false;
  }
  LayPainting(im, canvas->RowPixels(r.top) + r.left, canvas->Width(), r, key);
  // A kept painting is not painted again soon: its rows need not stay allocated.
  canvas->Clear(key == 0);
  return true;
}
}  // namespace

void Surface::ReleaseDC(Canvas* canvas) {
  if (!device_ || device_ != CurrentDevice()) return;
  auto& im = device_->impl();
  if (!canvas || canvas != im.canvas.get() || !im.canvasOut) return;
  GiveBack(im, canvas, 0);
}

void Surface::ReleaseKept(Canvas* canvas, uint64_t key) {
  if (!device_ || device_ != CurrentDevice()) return;
  auto& im = device_->impl();
  if (!canvas || canvas != im.canvas.get() || !im.canvasOut) return;
  if (canvas->Dirty() || !im.probing) {
    if (!GiveBack(im, canvas, key) && !im.probing) im.keptKey = 0;
    return;
  }
  // Nothing painted: the kept painting is let go when the frame is drawn.
  im.canvasOut = false;
  im.Record([&im] { im.keptKey = 0; });
}

bool Surface::Repeat(uint64_t key) {
  if (!device_ || device_ != CurrentDevice() || !key) return false;
  auto& im = device_->impl();
  if (im.canvasOut) return false;
  const bool kept = im.keptKey == key;
  if (im.probing) {
    // Noted as when it was given back, so that an unchanged panel is no damage.
    if (kept) {
      const Rect r = im.keptRect;
      im.Note(KeptHash(key, r), r);
      im.Record([&im, r] { LayCanvasTexture(im, r); });
    }
    return kept;
  }
  // Nobody sees this frame: nothing to paint, and what is kept stays for a later one.
  if (PixelsUnseen()) return true;
  if (!kept) return false;
  LayCanvasTexture(im, im.keptRect);
  return true;
}

}  // namespace plat::gfx
