// Picture files: Windows bitmaps and PNG, told apart by their first bytes. Every size and
// offset of a bitmap is checked against the file before a pixel is read.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/readers/picture.h"

namespace plat::gfx {

namespace {

constexpr int kMaxSide = 16384;
// 64 Mi pixels, or 256 MiB at four bytes each. The side limit alone would admit 16384 x 16384,
// four times as many.
constexpr size_t kMaxPixels = 64u << 20;

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened before its shift, since it would otherwise promote to int and 0x80 or
// more shifted by 24 does not fit there.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The value of `v` under a channel mask, scaled to 0..255.
uint32_t Channel(uint32_t v, uint32_t mask) {
  // A missing mask reads as 0. Without this return the loop below would never find a set bit.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t m = mask >> shift;
  uint32_t x = (v & mask) >> shift;
  // Rounds to nearest: 16 under the five-bit mask 0x7C00 gives (16 * 255 + 15) / 31 = 132, and 31
  // gives 255.
  return m ? (x * 255 + m / 2) / m : 0;
}

bool DecodeBmp(const uint8_t* d, size_t n, Picture* out) {
  // The 14-byte file header plus the shortest info header of 12 bytes. This covers each read made
  // before the longer header has its own size test.
  if (n < 26) return false;
  uint32_t pixOff = Le32(d + 10);
  uint32_t hdr = Le32(d + 14);
  int32_t w, h;
  uint32_t bpp, comp = 0, clrUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t palOff = 14 + hdr;
  int palEntry = 4;
  if (hdr == 12) {
    w = static_cast<int16_t>(Le16(d + 18));
    h = static_cast<int16_t>(Le16(d + 20));
    bpp = Le16(d + 24);
    palEntry = 3;
  } else if (hdr >= 40 && n >= 14 + 40) {
    w = static_cast<int32_t>(Le32(d + 18));
    h = static_cast<int32_t>(Le32(d + 22));
    bpp = Le16(d + 28);
    comp = Le32(d + 30);
    clrUsed = Le32(d + 46);
    if (comp == 3 || comp == 6) {
      if (hdr >= 52 && n >= 14 + 52) {
        for (int i = 0; i < 3; ++i) masks[i] = Le32(d + 54 + 4 * i);
        // A header too short for a fourth mask leaves it 0, and the pixels are then made opaque.
        if (hdr >= 56 && n >= 14 + 56) masks[3] = Le32(d + 66);
      } else if (n >= 14 + 40 + 12) {
        for (int i = 0; i < 3; ++i) masks[i] = Le32(d + 54 + 4 * i);
        // With a 40-byte header the three masks follow it, so the palette starts 12 bytes later. A
        // longer header holds the masks itself.
        palOff += 12;
      } else {
        return false;
      }
    }
  } else {
    return false;
  }
  if (comp != 0 && comp != 3 && comp != 6) return false;  // compressed bitmaps are not read
  // A negative height marks rows stored top first; its size is the row count.
  bool topDown = h < 0;
  if (h == INT32_MIN) return false;  // no height, and its negation overflows
  if (topDown) h = -h;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  if (static_cast<size_t>(w) * h > kMaxPixels) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Sixteen-bit pixels without masks of their own are 5-5-5, with the top bit unused.
  if (bpp == 16 && comp == 0) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; }
  bool useMasks = bpp == 16 || (bpp == 32 && comp != 0);

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // Zero means a full palette, such as 16 entries at 4 bits. A smaller one is allowed, and pixel
    // indices past its end come out black.
    size_t count = clrUsed ? clrUsed : (1u << bpp);
    if (count > 256) count = 256;
    // The offset is tested first so the subtraction cannot wrap, and dividing the space left
    // avoids a product that could overflow.
    if (palOff > n || (n - palOff) / palEntry < count) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = d + palOff + i * palEntry;
      palette.push_back(0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0]);
    }
  }
  // Rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
  // 12 bytes.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  // Proves that all h rows lie inside the file, which is why the pixel loops below read without
  // further tests.
  if (pixOff > n || (n - pixOff) / stride < static_cast<size_t>(h)) return false;

  out->width = w;
  out->height = h;
  out->hasAlpha = useMasks && masks[3] != 0;
  out->pixels.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    // Output is top-down, so a bottom-up file is read from its last row: with h = 3, y = 0 takes
    // stored row 2.
    const uint8_t* row = d + pixOff + stride * (topDown ? y : h - 1 - y);
    uint32_t* dst = out->pixels.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0;
      switch (bpp) {
        case 1: case 4: case 8: {
          size_t bit = static_cast<size_t>(x) * bpp;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8, so byte
          // 1 is shifted by 4; x = 3 starts at bit 12 and is shifted by 0.
          uint32_t idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          c = idx < palette.size() ? palette[idx] : 0xFF000000u;
          break;
        }
        case 16: {
          uint32_t v = Le16(row + 2 * x);
          c = (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) | Channel(v, masks[2]);
          c |= masks[3] ? Channel(v, masks[3]) << 24 : 0xFF000000u;
          break;
        }
        case 24:
          c = 0xFF000000u | (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
          break;
        case 32: {
          const uint8_t* p = row + 4 * x;
          if (useMasks) {
            uint32_t v = Le32(p);
            c = (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) | Channel(v, masks[2]);
            c |= masks[3] ? Channel(v, masks[3]) << 24 : 0xFF000000u;
          } else {
            c = 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0];  // the fourth byte is unused
          }
          break;
        }
      }
      dst[x] = c;
    }
  }
  return true;
}

// The read position over bytes the caller owns. pos never passes size, so the subtraction in
// PngRead cannot wrap.
struct PngSource {
  const uint8_t* data;
  size_t size, pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t len) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (len > s->size - s->pos) png_error(png, "short file");
  std::memcpy(out, s->data + s->pos, len);
  s->pos += len;
}
void PngWarn(png_structp, png_const_charp) {}
// libpng does not allow an error handler to return, so this jumps to the setjmp of the function
// that made the struct.
void PngErr(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool DecodePng(const uint8_t* d, size_t n, Picture* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErr, PngWarn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource src{d, n, 0};
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  // Only plain data lives across the jump, so nothing leaks when libpng gives up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, PngRead);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int colorType = png_get_color_type(png, info);
  // Must be asked before png_read_update_info, after which the info describes the converted rows,
  // and those have an alpha byte for every picture.
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (static_cast<size_t>(w) * h > kMaxPixels) png_error(png, "too large");
  // Together these calls turn palette, grey, 16-bit and transparent-colour pictures into four
  // bytes per pixel, R, G, B, A, with 255 where the file has no alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffer and row pointers below count on exactly four bytes per pixel; any other row size
  // would make libpng write outside its row.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected layout");
  rgba.resize(static_cast<size_t>(w) * h * 4);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->hasAlpha = alpha;
  out->pixels.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < out->pixels.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    out->pixels[i] = (static_cast<uint32_t>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
  }
  return w > 0 && h > 0;
}

}  // namespace

bool DecodePicture(const uint8_t* data, size_t size, Picture* out) {
  *out = Picture();
  bool ok = false;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) ok = DecodePng(data, size, out);
  else if (size >= 2 && data[0] == 'B' && data[1] == 'M') ok = DecodeBmp(data, size, out);
  if (!ok) *out = Picture();
  return ok;
}

// Writes to a temporary file beside the target and renames it at the end, so a failure leaves an
// existing picture as it was.
bool WritePng(const std::string& nativePath, int width, int height, const uint32_t* argb, bool alpha) {
  if (width <= 0 || height <= 0) return false;
  std::string tmp = nativePath + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErr, PngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(static_cast<size_t>(width) * (alpha ? 4 : 3));
  volatile bool ok = false;  // read again after a longjmp out of libpng
  if (png && info) {
    if (setjmp(png_jmpbuf(png)) == 0) {
      png_init_io(png, f);
      png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                   PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_set_compression_level(png, 3);
      png_write_info(png, info);
      for (int y = 0; y < height; ++y) {
        const uint32_t* src = argb + static_cast<size_t>(y) * width;
        uint8_t* o = row.data();
        for (int x = 0; x < width; ++x) {
          uint32_t c = src[x];
          *o++ = (c >> 16) & 0xFF;
          *o++ = (c >> 8) & 0xFF;
          *o++ = c & 0xFF;
          if (alpha) *o++ = c >> 24;
        }
        png_write_row(png, row.data());
      }
      png_write_end(png, nullptr);
      ok = true;
    }
  }
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  // Buffered bytes may fail to reach the disk only at the close, so it comes before the rename and
  // can still cancel it.
  if (std::fclose(f) != 0) ok = false;
  if (ok) ok = std::rename(tmp.c_str(), nativePath.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace plat::gfx
