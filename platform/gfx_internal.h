// Shared between the graphics service's own files; the game never includes it.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/graphics.h"

namespace plat::gfx::detail {

// Glyphs as FreeType renders them: 8-bit coverage.
struct Glyph {
  int width = 0, height = 0, left = 0, top = 0, advance = 0;
  std::vector<uint8_t> cov;
  bool valid = false;
};

struct LaidLine {
  std::u32string text;
  int width = 0;
};

// Lines of text fitted into `maxWidth` (word break) or as written; tabs count as spaces.
void LayoutText(Font& font, const std::u32string& text, int maxWidth, bool wordBreak, bool singleLine,
                std::vector<LaidLine>* lines);

// The laid-out text placed in `rc` by `format` as one coverage image whose top-left lies at
// (x, y). `gdi`: vertical alignment only on single lines.
struct TextImage {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> cov;
  std::vector<Rect> boxes;  // each line's cell
};
void RasterText(Font& font, const std::vector<LaidLine>& lines, const Rect& rc, unsigned format, bool gdi,
                TextImage* out);
// Lays out, measures (DT_CALCRECT) or rasterises; returns the text height.
int PrepareText(Font& font, const std::string& utf8, Rect* rc, unsigned format, bool gdi, TextImage* out);

// The GL context and what is made once on it.
bool EnsureContext(std::string* why);
bool ContextAlive();
void MakeCurrent();

// The CPU texels of a texture and its GL name, sent on first use and after each unlock.
void BindTextureGl(Texture* t);
// A texture's texels as 0xAARRGGBB for drawing on the CPU (read back from its GPU copy when
// freed, and kept while its texels stay as they are), or null when there are none.
const uint32_t* SoftTexels(Texture* t);
// A picture's rectangle (w x h texels from (u, v) of the texture) placed on the frame with its
// corner at (x, y): a point (dx, dy) from the corner falls at (ux dx + vx dy, uy dx + vy dy)
// in the rectangle.
struct SoftQuad {
  const uint32_t* texels = nullptr;
  int texWidth = 0, texHeight = 0;
  float u = 0, v = 0, w = 0, h = 0;
  float x = 0, y = 0, ux = 0, uy = 0, vx = 0, vy = 0;
  uint32_t color = 0xFFFFFFFFu;
  bool alphaTest = false;
  uint32_t alphaFunc = 0, alphaRef = 0;
};
// Draws the rectangle into the target's pixels that lie inside `within` as the sprites draw it
// through GL: each pixel whose centre it covers sampled with bilinear filtering (clamped to
// the edges, 8 bits of weight), times the colour, kept where it passes the alpha test.
void DrawSoftQuad(const SoftQuad& q, const Rect& within, SoftTarget& t);
// Fills the texels of a texture freed after its upload from the GPU copy (Lock calls it).
void ReadBackTexels(Texture::Impl& im);
void DeleteTexture(unsigned name);

// A headless frame no shot will take, or a window nobody can see: its draws change state
// only, not pixels.
bool PixelsUnseen();
// While a frame is probed its draws are noted and recorded, not drawn.
bool Probing();
void SetProbing(bool on);
inline bool SkipPixels() { return Probing() || PixelsUnseen(); }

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
uint64_t Unrepeatable();

// A frame changed in a small place may be composed on the CPU instead (the software
// rasteriser wakes all its threads for each frame it is given): the damage's pixels, top row
// first, as 0xAARRGGBB.
struct SoftTarget {
  Rect area;
  uint32_t* px = nullptr;  // area's width per row
  int Width() const { return area.right - area.left; }
};

Rect Union(const Rect& a, const Rect& b);
Rect Intersection(const Rect& a, const Rect& b);

// GL state shared by the device's draws (gfx_state.cpp).
void ColorToFloats(uint32_t c, float out[4]);
unsigned CmpToGl(uint32_t f);
// Stage 0 through the combiner: arg1 = texture, arg2 = the lit or vertex colour.
void SetCombiner(uint32_t colorOp, uint32_t alphaOp);
// Sampler objects keep the 3D pass's and the 2D passes' filtering apart.
unsigned Sampler(bool linear);

// A number of its own for each texture picture and font: a frame's draws are told apart by
// what they show, and an address may be reused by something else.
inline uint64_t NextSerial() {
  static std::atomic<uint64_t> n{0};
  return ++n;
}

}  // namespace plat::gfx::detail

namespace plat::gfx {

struct Font::Impl {
  void* face = nullptr;  // FT_Face, shared by every font
  void* size = nullptr;  // FT_Size, this font's own
  uint64_t serial = detail::NextSerial();
  int emW = 16, emH = 16;
  int ascent = 0, descent = 0;
  std::unordered_map<uint32_t, detail::Glyph> glyphs;
  // Rendered strings for the device, most recent first.
  struct Cached {
    std::string key;
    unsigned tex = 0;
    int w = 0, h = 0;
    int dx = 0, dy = 0;  // the image's offset from the rectangle
    int total = 0;       // the text's height, as DrawText returns it
  };
  std::list<Cached> strings;
  // Strings measured (DT_CALCRECT), by the same key: the rectangle found, from the given
  // rectangle's top-left, and the height.
  struct Measured {
    Rect rect;
    int height = 0;
  };
  std::unordered_map<std::string, Measured> measured;
  const detail::Glyph& Get(uint32_t cp);
};

struct Texture::Impl {
  int width = 0, height = 0;
  int srcWidth = 0, srcHeight = 0;
  Format format = Format::A8R8G8B8;
  std::vector<uint8_t> texels;  // level 0, pitch width * bytes; empty once sent (see dropped)
  unsigned gl = 0;
  bool dirty = true;
  // The texels were freed after the upload: the GPU copy is the only one, read back by Lock.
  bool dropped = false;
  uint64_t serial = detail::NextSerial();  // renewed by each change of the texels
  // The texels as a frame composed on the CPU samples them, for the texels of `softSerial`.
  std::vector<uint32_t> soft;
  uint64_t softSerial = 0;
  int BytesPerTexel() const { return format == Format::A1R5G5B5 ? 2 : 4; }
};

struct Mesh::Gpu {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // the mesh's box, for the view test
  unsigned vbo = 0, ibo = 0;
};

struct Device::State {
  Matrix world, view, proj;
  Light light;
  bool lightOn = false;
  Material material;
  uint32_t cull = CULL_CCW, lighting = 1, zenable = 1, alphaTest = 0, alphaRef = 0, alphaFunc = CMP_ALWAYS,
           ambient = 0;
  Texture* texture = nullptr;
  uint32_t colorOp = TOP_MODULATE, alphaOp = TOP_SELECTARG1;
  uint32_t fvf = 0;
};

struct Device::Impl {
  State st;
  State applied;              // what the GL context holds of st, when appliedValid
  bool appliedValid = false;  // any 2D draw or foreign GL use clears it
  unsigned appliedTex = 0;    // GL name bound by the last 3D draw (a freed texture's address may be reused)
  bool inScene = false;
  unsigned fbo = 0, colorTex = 0, depthRb = 0;
  bool noAlphaGe = false;
  // 2D canvas of the back buffer, handed out by the surface.
  std::unique_ptr<Canvas> canvas;
  bool canvasOut = false;
  unsigned canvasTex = 0;
  int canvasTexW = 0, canvasTexH = 0;  // the painted rectangle the canvas texture was made for
  // The painting the canvas texture holds when it was given back with a key (0: none).
  uint64_t keptKey = 0;
  Rect keptRect{};
  unsigned quadTex = 0;  // scratch for sprites' flat draws
  int width = 0, height = 0;  // of the back buffer

  // A frame that repeats the last one is not drawn again, and one that changes in places is
  // drawn there only. The frame's draws are first noted without drawing (probing), each as
  // what it shows and where; against the frame shown last they give the damage.
  struct Drawn {
    uint64_t what = 0;
    Rect where{};
  };
  std::vector<Drawn> drawn, shown;  // this frame's draws as noted; those of the frame shown
  bool probing = false;
  bool probed = false;     // this frame was compared with the last
  bool shownKnown = false; // the back buffer holds exactly what `shown` says
  bool unchanged = false;  // this frame repeats the last: nothing is drawn
  bool clipped = false;    // this frame is drawn inside `damage` only
  Rect damage{};
  unsigned repaintsSeen = 0;  // the window's repaint count when last shown whole
  bool wholeAgain = false;    // the next frame goes to the window whole too
  // The damage read back for the window, kept from frame to frame while small: a menu's
  // changing band is read a few times a second, and new memory would be faulted in and zeroed
  // each time.
  std::vector<uint32_t> readBack;
  // This frame was composed on the CPU into `readBack` (top row first): the window and the
  // back buffer are given it at Present.
  bool softDrawn = false;
  uint64_t softFrames = 0;  // frames composed so, for the tests
  Rect noted{};             // what the notes since the last recording cover
  bool notedAny = false;
  void Note(uint64_t what, const Rect& where) {
    drawn.push_back({what, where});
    noted = notedAny ? detail::Union(noted, where) : where;
    notedAny = true;
  }
  // A probed frame's draws are recorded as they are noted, each with the device state it
  // was made under, and replayed when the frame turns out to have changed: the game draws a
  // frame once. What a draw shows must be captured by its recording (vertices, a painting),
  // while what it names (a texture, a font, a mesh) lives at least until the frame ends.
  // A draw may also say how it is drawn on the CPU into a part of the frame (false: it
  // cannot be, and the frame goes to GL); `fills` marks a clear of the colour buffer. A draw
  // with no such form always sends its frame to GL.
  using SoftDraw = std::function<bool(const State&, detail::SoftTarget&)>;
  struct Recorded {
    State st;
    std::function<void()> draw;
    Rect where{};  // what its notes cover
    SoftDraw soft;
    bool fills = false;
  };
  std::vector<Recorded> recorded;
  void Record(std::function<void()> draw, SoftDraw soft = {}, bool fills = false) {
    recorded.push_back({st, std::move(draw), notedAny ? noted : Whole(), std::move(soft), fills});
    notedAny = false;
  }
  // Compares the noted draws with those shown: false when nothing needs drawing.
  bool Compare();
  void Replay();
  // Composes a clipped frame on the CPU, when each of its draws that reaches the damage can
  // be drawn so and the first of them clears it.
  bool ComposeSoft();
  Rect Whole() const;
  // Sets the scissor to `own` (null: none), inside the damage when the frame is clipped.
  void Scissor(const Rect* own);
  // Applies the whole state before a 3D draw.
  void Apply3D();
  // True when all `count` positions (the first three floats every `stride` bytes) lie beyond
  // one side of the view volume under the current world, view and projection: a draw of them
  // would leave no pixel, and the software rasteriser need not be given it.
  bool OutsideView(const void* positions, size_t count, size_t stride) const;
  // Sets pixel-space drawing for the sprite, fonts and the canvas.
  void Begin2D(bool blend);
  void NearestDepth();
  void End2D();
};

}  // namespace plat::gfx
