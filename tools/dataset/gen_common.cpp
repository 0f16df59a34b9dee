/*
 * Turns in-memory samples, pixels and text into files, creating the target's folders first and
 * returning false when the file can't be written. The WAV and BMP writers build the whole file as
 * little-endian bytes in one vector and hand it to WriteBytes, while PNG rows stream through
 * libpng into an open file. Lines are drawn as rows of discs, and discs and glyphs go through
 * Image::Set, which drops pixels outside the picture. A Font whose face failed to load draws
 * nothing and returns 0.
 */
#include "gen_common.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace gen {

// A path without a folder part succeeds untouched, and a folder that already exists is no error.
bool MakeParents(const std::string& path) {
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  return !ec;
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
  MakeParents(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // Closing comes first in the test so the file is closed even after a short write; a failed final
  // flush also counts as failure.
  return std::fclose(f) == 0 && ok;
}

namespace {
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
bool WriteWavBytes(const std::string& path, const uint8_t* data, size_t bytes, int rate, int bits) {
  std::vector<uint8_t> b;
  b.reserve(bytes + 44);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The size leaves out the 8 bytes of RIFF and itself: 36 covers WAVE, the fmt chunk and the data
  // header. Three 8-bit samples give 36 + 3 + 1 = 40, but the data chunk's own length stays 3
  // without the pad byte.
  Put32(b, uint32_t(36 + bytes + (bytes & 1)));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);  // linear PCM
  Put16(b, 1);  // mono
  Put32(b, uint32_t(rate));
  Put32(b, uint32_t(rate * bits / 8));
  Put16(b, uint16_t(bits / 8));
  Put16(b, uint16_t(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, uint32_t(bytes));
  b.insert(b.end(), data, data + bytes);
  if (bytes & 1) b.push_back(0);  // chunks are word aligned
  return WriteBytes(path, b.data(), b.size());
}
}  // namespace

bool WriteWav16(const std::string& path, const std::vector<int16_t>& s, int rate) {
  std::vector<uint8_t> d(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    d[2 * i] = uint8_t(uint16_t(s[i]));
    d[2 * i + 1] = uint8_t(uint16_t(s[i]) >> 8);
  }
  return WriteWavBytes(path, d.data(), d.size(), rate, 16);
}

bool WriteWav8(const std::string& path, const std::vector<uint8_t>& s, int rate) {
  return WriteWavBytes(path, s.data(), s.size(), rate, 8);
}

bool WriteWavFloat(const std::string& path, const std::vector<float>& s, int rate, int bits) {
  // 8-bit WAV samples are unsigned around 128, so -1, 0 and 1 become 1, 128 and 255. Any other
  // value of bits writes 16-bit samples.
  if (bits == 8) {
    std::vector<uint8_t> d(s.size());
    for (size_t i = 0; i < s.size(); ++i)
      d[i] = uint8_t(std::lround(128.0f + 127.0f * std::clamp(s[i], -1.0f, 1.0f)));
    return WriteWav8(path, d, rate);
  }
  std::vector<int16_t> d(s.size());
  for (size_t i = 0; i < s.size(); ++i) d[i] = int16_t(std::lround(32767.0f * std::clamp(s[i], -1.0f, 1.0f)));
  return WriteWav16(path, d, rate);
}

void Image::Blend(int x, int y, Rgba c, float a) {
  if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
  a = std::min(a, 1.0f);
  Rgba& p = at(x, y);
  p.r = uint8_t(p.r + (c.r - p.r) * a + 0.5f);
  p.g = uint8_t(p.g + (c.g - p.g) * a + 0.5f);
  p.b = uint8_t(p.b + (c.b - p.b) * a + 0.5f);
  // Alpha can rise but not fall: opaque c at coverage 0.5 lifts a transparent pixel to 127 and
  // leaves an opaque one at 255.
  p.a = std::max(p.a, uint8_t(c.a * a));
}

// x1 and y1 are exclusive, and the loop bounds clip the rectangle because at() checks nothing.
void Image::FillRect(int x0, int y0, int x1, int y1, Rgba c) {
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x) at(x, y) = c;
}

// Hard edges on purpose: a blended edge against the key colour would leave pink fringes.
void Image::FillCircle(float cx, float cy, float r, Rgba c) {
  // The box is one pixel wider on each side because int() truncates; the test on pixel centres
  // decides what is filled.
  for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
    for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      if (dx * dx + dy * dy <= r * r) Set(x, y, c);
    }
}

void Image::Line(float x0, float y0, float x1, float y1, float width, Rgba c) {
  float len = std::hypot(x1 - x0, y1 - y0);
  // About two discs per pixel of length leave no gaps. The minimum of 1 keeps a zero-length line
  // from dividing by zero and still draws a dot.
  int steps = std::max(1, int(len * 2));
  for (int i = 0; i <= steps; ++i) {
    float t = float(i) / steps;
    FillCircle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c);
  }
}

// Fills by the even-odd rule: each row's centre line is cut with every edge, and the sorted
// crossings are filled in pairs. The half-open edge test counts a shared corner once and skips
// horizontal edges, which would divide by zero.
void Image::FillPolygon(const std::vector<std::pair<float, float>>& pts, Rgba c) {
  if (pts.size() < 3) return;
  float ymin = pts[0].second, ymax = ymin;
  for (auto& p : pts) ymin = std::min(ymin, p.second), ymax = std::max(ymax, p.second);
  for (int y = std::max(0, int(ymin)); y <= std::min(h - 1, int(ymax)); ++y) {
    float yc = y + 0.5f;
    std::vector<float> xs;
    for (size_t i = 0; i < pts.size(); ++i) {
      auto a = pts[i], b = pts[(i + 1) % pts.size()];
      if ((a.second <= yc && b.second > yc) || (b.second <= yc && a.second > yc))
        xs.push_back(a.first + (yc - a.second) / (b.second - a.second) * (b.first - a.first));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = std::max(0, int(xs[i] + 0.5f)); x < std::min(w, int(xs[i + 1] + 0.5f)); ++x) at(x, y) = c;
  }
}

bool WritePng(const std::string& path, const Image& img, bool alpha) {
  MakeParents(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so one branch cleans up after failed
  // creation and later write errors alike.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 3);  // the build's time matters more than a few bytes
  png_set_IHDR(png, info, img.w, img.h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(img.w) * 4);
  for (int y = 0; y < img.h; ++y) {
    size_t k = 0;
    for (int x = 0; x < img.w; ++x) {
      const Rgba& p = img.px[size_t(y) * img.w + x];
      row[k++] = p.r;
      row[k++] = p.g;
      row[k++] = p.b;
      if (alpha) row[k++] = p.a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool WriteBmp24(const std::string& path, const Image& img) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
  int stride = (img.w * 3 + 3) & ~3;
  std::vector<uint8_t> b;
  uint32_t size = 54 + uint32_t(stride) * img.h;
  b.reserve(size);
  b.push_back('B');
  b.push_back('M');
  Put32(b, size);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, uint32_t(img.w));
  Put32(b, uint32_t(img.h));
  Put16(b, 1);
  Put16(b, 24);
  // Zeros in the remaining header fields mean uncompressed data and no palette.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int y = img.h - 1; y >= 0; --y) {  // bottom row first
    for (int x = 0; x < img.w; ++x) {
      const Rgba& p = img.px[size_t(y) * img.w + x];
      b.push_back(p.b);
      b.push_back(p.g);
      b.push_back(p.r);
    }
    for (int k = img.w * 3; k < stride; ++k) b.push_back(0);
  }
  return WriteBytes(path, b.data(), b.size());
}

namespace {
// Expects well-formed UTF-8, since nothing is validated. The lead byte gives the length and top
// bits, and each following byte adds six: E3 81 82 becomes 0x3042.
std::vector<uint32_t> Utf8Codepoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    uint32_t cp;
    int n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}
}  // namespace

Font::Font(const std::string& ttf) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return;
  // Stored before the face is opened, so the destructor frees the library even if the face fails.
  lib_ = lib;
  FT_Face face;
  if (FT_New_Face(lib, ttf.c_str(), 0, &face)) return;
  face_ = face;
}

Font::~Font() {
  // The face belongs to the library, so it must go first.
  if (face_) FT_Done_Face(FT_Face(face_));
  if (lib_) FT_Done_FreeType(FT_Library(lib_));
}

int Font::Draw(Image& img, const std::string& utf8, int x, int baseline, int pixels, Rgba c) {
  if (!face_) return 0;
  FT_Face face = FT_Face(face_);
  FT_Set_Pixel_Sizes(face, 0, pixels);
  int pen = x;
  for (uint32_t cp : Utf8Codepoints(utf8)) {
    // A character that fails to load is skipped without moving the pen.
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = face->glyph;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        uint8_t v = g->bitmap.buffer[r * g->bitmap.pitch + col];
        // Threshold rather than blend, so no edge pixel mixes with the key colour.
        if (v >= 110) img.Set(pen + g->bitmap_left + int(col), baseline - g->bitmap_top + int(r), c);
      }
    // Advances are in 1/64 pixel: 640 moves the pen by 10.
    pen += int(g->advance.x >> 6);
  }
  return pen - x;
}

// Sums whole-pixel advances as Draw does, but without rendering the glyphs.
int Font::Measure(const std::string& utf8, int pixels) {
  if (!face_) return 0;
  FT_Face face = FT_Face(face_);
  FT_Set_Pixel_Sizes(face, 0, pixels);
  int w = 0;
  for (uint32_t cp : Utf8Codepoints(utf8))
    if (!FT_Load_Char(face, cp, FT_LOAD_DEFAULT)) w += int(face->glyph->advance.x >> 6);
  return w;
}

}  // namespace gen
