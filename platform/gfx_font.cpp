// Fonts through FreeType. The faces the game names (its Western and its Japanese gothic
// faces) all stand as IPA Gothic, whose half-width characters are exactly half an em wide,
// so a requested average width maps straight onto the em's width.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/files.h"
#include "platform/gfx_internal.h"
#include "platform/platform.h"

namespace plat::gfx {

namespace {

// The function-local static runs FT_Init_FreeType once, on the first call. A failure is kept as
// null for the rest of the run, which SharedFace tests before opening a face.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// An environment override is returned as given, without trying to open it, so a bad path only
// shows up when SharedFace fails to open the face. Otherwise the first candidate that can be
// opened for reading is used.
const std::string& FacePath() {
  static const std::string path = [] {
    std::string env = Env("TARVEL_FONT");
    const char* candidates[] = {
        "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
        "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
        "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
        "/usr/share/fonts/truetype/ipafont-gothic/ipag.ttf",
    };
    if (!env.empty()) return env;
    for (const char* c : candidates)
      if (std::FILE* f = std::fopen(c, "rb")) {
        std::fclose(f);
        return std::string(c);
      }
    return std::string();
  }();
  return path;
}

// The height a face gets when the caller asks for none: that of the old default UI font.
constexpr int kDefaultCellHeight = 16;

// Every font is one size of the same face, so the face is opened once for the run and each
// font keeps only its own size: a face per font mapped the whole file again each time (a
// race holds fourteen fonts). The face's glyph slot is shared, so a glyph is loaded and
// copied out under the lock.
std::mutex g_faceLock;

// The first call settles the result for the whole run. If the face cannot be opened the null is
// remembered too, and every later CreateFont returns null without trying again.
FT_Face SharedFace() {
  static FT_Face face = [] {
    FT_Face f = nullptr;
    if (Library() && !FacePath().empty() && FT_New_Face(Library(), FacePath().c_str(), 0, &f) != 0) f = nullptr;
    return f;
  }();
  return face;
}

}  // namespace

// The lead byte gives the length and the top bits, and each continuation byte adds six more. For
// E3 81 82, cp goes 3, then 3*64+1 = 193, then 193*64+2 = 12354, which is U+3042.
std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { out.push_back(0xFFFD); ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // A sequence that is cut short or broken costs only its lead byte, so decoding resumes at
      // the very next byte: E3 41 gives U+FFFD followed by 'A'.
      if (i + k >= n || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) { out.push_back(0xFFFD); ++i; continue; }
    out.push_back(cp);
    i += 1 + extra;
  }
  return out;
}

// Results are cached by code point, failures included: a glyph that cannot be loaded is stored
// with zero size and advance and is not tried again. A miss takes g_faceLock, which is not
// recursive, so the caller must not hold it.
const detail::Glyph& Font::Impl::Get(uint32_t cp) {
  auto it = glyphs.find(cp);
  if (it != glyphs.end()) return it->second;
  detail::Glyph g;
  FT_Face f = static_cast<FT_Face>(face);
  std::lock_guard lock(g_faceLock);
  // The face is shared, so another font's size may be the active one. Without activating this
  // font's size first, the glyph would be rendered at the wrong scale.
  if (f && FT_Activate_Size(static_cast<FT_Size>(size)) == 0 && FT_Load_Char(f, cp, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot s = f->glyph;
    g.width = static_cast<int>(s->bitmap.width);
    g.height = static_cast<int>(s->bitmap.rows);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    // The advance is in 26.6 fixed point, and adding 32 rounds to the nearest pixel: 8.5 px is
    // 544, and (544 + 32) >> 6 = 9.
    g.advance = static_cast<int>((s->advance.x + 32) >> 6);
    // FT_Load_Char succeeds for a character the face lacks by rendering the missing-glyph shape.
    // So this flag is worked out separately: Font::Glyph refuses such a glyph, while RasterText
    // still draws it.
    g.valid = FT_Get_Char_Index(f, cp) != 0;
    g.cov.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
      const uint8_t* row = s->bitmap.buffer + static_cast<ptrdiff_t>(y) * s->bitmap.pitch;
      if (s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // One-bit rows keep the leftmost pixel in the highest bit: x = 10 reads byte 1, shifted
        // right by 5.
        for (int x = 0; x < g.width; ++x) g.cov[y * g.width + x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      } else {
        std::copy(row, row + g.width, g.cov.begin() + static_cast<ptrdiff_t>(y) * g.width);
      }
    }
  }
  return glyphs.emplace(cp, std::move(g)).first->second;
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Font::~Font() {
  // Texture names mean something only while the context lives, and it must be current before they
  // are deleted.
  if (detail::ContextAlive()) {
    detail::MakeCurrent();
    for (auto& c : impl_->strings)
      if (c.tex) detail::DeleteTexture(c.tex);
  }
  if (impl_->size) {
    // Releasing a size changes the shared face's own list of sizes, hence the lock. The face
    // itself stays open for the other fonts.
    std::lock_guard lock(g_faceLock);
    FT_Done_Size(static_cast<FT_Size>(impl_->size));
  }
}

int Font::Ascent() const { return impl_->ascent; }
int Font::Height() const { return impl_->ascent + impl_->descent; }

bool Font::Glyph(uint32_t cp, GlyphBitmap* out) {
  const detail::Glyph& g = impl_->Get(cp);
  if (!g.valid) return false;
  out->width = g.width;
  out->height = g.height;
  out->originX = g.left;
  out->originY = g.top;
  out->advance = g.advance;
  out->grey.resize(g.cov.size());
  // Coverage 0..255 becomes 17 grey levels, 0..16, rounded: 128 gives 2175 / 255 = 8, and 255
  // gives 4207 / 255 = 16.
  for (size_t i = 0; i < g.cov.size(); ++i) out->grey[i] = static_cast<uint8_t>((g.cov[i] * 16 + 127) / 255);
  return true;
}

std::unique_ptr<Font> CreateFont(const FontDesc& desc) {
  std::lock_guard lock(g_faceLock);
  FT_Face face = SharedFace();
  FT_Size size = nullptr;
  if (!face || FT_New_Size(face, &size) != 0) return nullptr;
  if (FT_Activate_Size(size) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  auto impl = std::make_unique<Font::Impl>();
  impl->face = face;
  impl->size = size;
  // Cell height (ascender to descender) per unit of em height. At a ratio of 1.25, a requested
  // cell of 20 px needs an em of 16 px.
  double cellPerEm = face->units_per_EM > 0
                         ? static_cast<double>(face->ascender - face->descender) / face->units_per_EM
                         : 1.0;
  if (cellPerEm <= 0.1) cellPerEm = 1.0;
  int emH;
  // A positive height is the whole cell, a negative one the em itself. With only a width given,
  // the em is twice that width, since half-width characters fill half of it.
  if (desc.height > 0) emH = static_cast<int>(std::lround(desc.height / cellPerEm));
  else if (desc.height < 0) emH = -desc.height;
  else if (desc.width > 0) emH = 2 * desc.width;
  else emH = static_cast<int>(std::lround(kDefaultCellHeight / cellPerEm));
  emH = std::clamp(emH, 1, 2048);
  int emW = desc.width > 0 ? std::clamp(2 * desc.width, 1, 4096) : emH;
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emW), static_cast<FT_UInt>(emH)) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  impl->emW = emW;
  impl->emH = emH;
  // Both metrics are rounded up to whole pixels so that no part of a row is lost: 897 / 64 is just
  // over 14 and becomes 15. FreeType's descender is negative below the baseline, hence the sign
  // change.
  impl->ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  impl->descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  if (desc.height > 0) {  // the cell is what the caller asked for
    // The descent absorbs the rounding difference and the baseline stays put: for a height of 20
    // with ascent 15 and descent 4, the descent becomes 5.
    int extra = desc.height - (impl->ascent + impl->descent);
    impl->descent = std::max(0, impl->descent + extra);
  }
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

std::unique_ptr<Font> CreatePointFont(int tenths, const std::string& face) {
  FontDesc d;
  // Tenths of a point at 96 dpi, negated so that CreateFont takes it as an em height: 90 is 9 pt,
  // giving -12.
  d.height = -static_cast<int>(std::lround(tenths / 10.0 * 96.0 / 72.0));
  d.face = face;
  return CreateFont(d);
}

namespace detail {

void LayoutText(Font& font, const std::u32string& text, int maxWidth, bool wordBreak, bool singleLine,
                std::vector<LaidLine>* lines) {
  auto& impl = font.impl();
  lines->clear();
  LaidLine cur;
  auto adv = [&](char32_t c) { return impl.Get(c == U'\t' ? U' ' : c).advance; };
  auto flush = [&] {
    lines->push_back(std::move(cur));
    cur = LaidLine();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == U'\r') continue;
    if (c == U'\n') {
      if (!singleLine) flush();
      continue;
    }
    int a = adv(c);
    // A space may run past the edge without causing a break, and a character wider than maxWidth
    // still gets a line, because an empty line is never broken.
    if (wordBreak && !singleLine && maxWidth > 0 && !cur.text.empty() && cur.width + a > maxWidth && c != U' ') {
      // Breaks at the last space, which is dropped, and carries the unfinished word down. With 10
      // px characters and maxWidth 40, "ab cd" overflows at 'd': "ab" is flushed and "c" starts
      // the next line. With no word to carry, the line breaks right before the current character,
      // as text without spaces needs.
      size_t sp = cur.text.find_last_of(U' ');
      if (sp != std::u32string::npos && sp + 1 < cur.text.size()) {
        std::u32string rest = cur.text.substr(sp + 1);
        cur.text.erase(sp);
        cur.width = 0;
        for (char32_t k : cur.text) cur.width += adv(k);
        flush();
        cur.text = rest;
        for (char32_t k : rest) cur.width += adv(k);
      } else {
        flush();
      }
    }
    // Spaces that would open any line after the first are skipped, but those leading the first
    // line are kept.
    if (c == U' ' && wordBreak && !singleLine && cur.text.empty() && !lines->empty()) continue;
    cur.text.push_back(c);
    cur.width += a;
  }
  // The last line is flushed even when empty, so empty text still yields one line and measures one
  // line high.
  flush();
}

void RasterText(Font& font, const std::vector<LaidLine>& lines, const Rect& rc, unsigned format, bool gdi,
                TextImage* out) {
  auto& impl = font.impl();
  int lh = impl.ascent + impl.descent;
  int total = lh * static_cast<int>(lines.size());
  int top = rc.top;
  bool single = (format & DT_SINGLELINE) || lines.size() <= 1;
  if (!gdi || (format & DT_SINGLELINE)) {
    if (format & DT_VCENTER) top = rc.top + (rc.bottom - rc.top - total) / 2;
    else if (format & DT_BOTTOM) top = rc.bottom - total;
  }
  (void)single;
  // First pass: the extent of every glyph's black box.
  struct Place { const Glyph* g; int x, y; };
  // Holding pointers into the glyph cache is sound because unordered_map elements do not move when
  // later Get calls add more.
  std::vector<Place> places;
  std::vector<Rect> boxes;
  int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (size_t l = 0; l < lines.size(); ++l) {
    const LaidLine& line = lines[l];
    int x = rc.left;
    if (format & DT_CENTER) x = rc.left + (rc.right - rc.left - line.width) / 2;
    else if (format & DT_RIGHT) x = rc.right - line.width;
    int base = top + static_cast<int>(l) * lh + impl.ascent;
    if (line.width > 0) boxes.push_back(Rect{x, base - impl.ascent, x + line.width, base - impl.ascent + lh});
    for (char32_t c : line.text) {
      const Glyph& g = impl.Get(c == U'\t' ? U' ' : c);
      if (g.width > 0 && g.height > 0) {
        Place p{&g, x + g.left, base - g.top};
        places.push_back(p);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x + g.width);
        maxY = std::max(maxY, p.y + g.height);
      }
      x += g.advance;
    }
  }
  *out = TextImage();
  out->boxes = std::move(boxes);
  // Text of spaces alone leaves an image of zero size, though its line boxes have already been
  // handed over.
  if (places.empty()) return;
  out->x = minX;
  out->y = minY;
  out->w = maxX - minX;
  out->h = maxY - minY;
  out->cov.assign(static_cast<size_t>(out->w) * out->h, 0);
  for (const Place& p : places) {
    for (int y = 0; y < p.g->height; ++y) {
      uint8_t* dst = out->cov.data() + static_cast<size_t>(p.y - minY + y) * out->w + (p.x - minX);
      const uint8_t* src = p.g->cov.data() + static_cast<size_t>(y) * p.g->width;
      // Where glyph boxes overlap the stronger coverage wins, so one glyph's blank margin cannot
      // erase its neighbour, and the sum cannot overflow a byte.
      for (int x = 0; x < p.g->width; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
}

int PrepareText(Font& font, const std::string& utf8, Rect* rc, unsigned format, bool gdi, TextImage* out) {
  std::u32string text = DecodeUtf8(utf8);
  std::vector<LaidLine> lines;
  bool wb = (format & DT_WORDBREAK) != 0;
  LayoutText(font, text, rc->right - rc->left, wb, (format & DT_SINGLELINE) != 0, &lines);
  int lh = font.Height();
  int total = lh * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (auto& l : lines) widest = std::max(widest, l.width);
    // With word break the rectangle only ever widens: at a width of 100, a widest line of 80
    // leaves it alone and one of 120 stretches it. Without word break it takes the widest line's
    // width exactly.
    if (!wb || widest > rc->right - rc->left) rc->right = rc->left + widest;
    rc->bottom = rc->top + total;
    return total;
  }
  if (out) RasterText(font, lines, *rc, format, gdi, out);
  return total;
}

}  // namespace detail

}  // namespace plat::gfx
