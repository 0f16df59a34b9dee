// Graphics: one device shaped after the fixed-function 3D device the game was written for,
// on OpenGL 4.5 (compatibility profile) through SDL2. Real: a GL context on the game window,
// the back buffer shown scaled to the window's size. Headless: SDL's offscreen driver (EGL,
// Mesa llvmpipe) with a hidden window of its own; frames can be read back and `shot` writes
// TARVEL_FRAMES/<name>.png at the desktop size.
//
// Colours are 0xAARRGGBB on the device and 0x00BBGGRR on the 2D canvas. Matrices are
// left-handed row-vector ones (platform/math3d.h); projection depth runs 0..1.
//
// Resources (textures, meshes, fonts) do not belong to a device: they load without one
// (so a game without a device still knows its meshes) and draw on whichever device exists.
// The GL context is made at the first device creation and kept for the whole run, so a
// font or texture made before a device re-creation keeps drawing afterwards.
//
// Test switches read at device creation (headless runs and tests):
//   TARVEL_GL_FAIL=all        no graphics system at all (the create step fails)
//   TARVEL_GL_FAIL=1|device   every device type fails (hardware and reference)
//   TARVEL_GL_FAIL=hal        the hardware device fails, the reference device works
//   TARVEL_GL_FAIL=sprite     the sprite cannot be made
//   TARVEL_GL_FAIL=backbuffer the back buffer cannot be had
//   TARVEL_GL_CAPS=noalphage  the device claims no greater-or-equal alpha comparison
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math3d.h"
#include "platform/readers/picture.h"

namespace plat::gfx {

namespace detail {
struct SoftTarget;  // the graphics service's own
}  // namespace detail

using Color = uint32_t;     // 0xAARRGGBB
using GdiColor = uint32_t;  // 0x00BBGGRR

struct ColorValue { float r = 0, g = 0, b = 0, a = 0; };
struct Rect { int left = 0, top = 0, right = 0, bottom = 0; };

struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
};

// Only directional lights are offered: the game uses no other.
struct Light {
  ColorValue diffuse, specular, ambient;
  Vec3 direction;  // the way the light travels, in world space
  float range = 0;
};

enum class TransformType { World, View, Projection };

enum class RenderState { CullMode, Lighting, ZEnable, AlphaTestEnable, AlphaRef, AlphaFunc, Ambient };
enum : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum : uint32_t { CMP_NEVER = 1, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL,
                  CMP_GREATEREQUAL, CMP_ALWAYS };
// Bits of Caps::alphaCmpCaps.
enum : uint32_t { PCMPCAPS_NEVER = 0x1, PCMPCAPS_LESS = 0x2, PCMPCAPS_EQUAL = 0x4, PCMPCAPS_LESSEQUAL = 0x8,
                  PCMPCAPS_GREATER = 0x10, PCMPCAPS_NOTEQUAL = 0x20, PCMPCAPS_GREATEREQUAL = 0x40,
                  PCMPCAPS_ALWAYS = 0x80 };
struct Caps { uint32_t alphaCmpCaps = 0; };

// Texture stage 0 only. Arguments are fixed as the device's defaults: colour = texture op
// current (diffuse), alpha = texture.
enum class TextureStageState { ColorOp, AlphaOp };
enum : uint32_t { TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4,
                  TOP_BLENDTEXTUREALPHA = 13 };

enum : uint32_t { CLEAR_TARGET = 0x1, CLEAR_ZBUFFER = 0x2 };

// Vertex layout of DrawPrimitiveUP, in this order within a vertex.
enum : uint32_t { FVF_XYZ = 0x002, FVF_NORMAL = 0x010, FVF_DIFFUSE = 0x040, FVF_TEX1 = 0x100 };
enum class PrimitiveType { TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

enum class DeviceType { Hal = 1, Ref = 2 };
enum : uint32_t { CREATE_SOFTWARE_VERTEXPROCESSING = 0x20, CREATE_HARDWARE_VERTEXPROCESSING = 0x40 };

struct PresentParameters {
  int backBufferWidth = 0;   // 0: the window's client size
  int backBufferHeight = 0;
  bool windowed = true;
  bool autoDepthStencil = true;  // a 16-bit depth buffer
  bool lockableBackBuffer = true;
};

enum class Format { Unknown, A8R8G8B8, X8R8G8B8, A1R5G5B5 };
enum class Filter { None, Point, Linear };

class Device;
class Texture;
class Font;
class Canvas;

// ---------------------------------------------------------------- pictures and textures

// A picture file (platform/readers/picture.h), `path` as the game gives it.
bool LoadPicture(const std::string& path, Picture* out);

class Texture {
 public:
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  int Width() const { return width_; }
  int Height() const { return height_; }
  Format GetFormat() const { return format_; }
  // The picture's own size before it was made a power of two.
  int SourceWidth() const;
  int SourceHeight() const;
  // Level 0 as 16- or 32-bit texels; `pitch` in bytes. Unlock sends it to the GPU.
  void* Lock(int* pitch);
  void Unlock();
  // internals
  struct Impl;
  explicit Texture(std::unique_ptr<Impl> impl);
  Impl& impl() { return *impl_; }
 private:
  std::unique_ptr<Impl> impl_;
  int width_ = 0, height_ = 0;
  Format format_ = Format::Unknown;
};

// From a file (BMP or PNG). width/height 0 take the file's size rounded up to powers of two;
// Filter::None pads the picture into the top-left corner, any other filter stretches it.
// A non-zero colour key turns texels of exactly that colour into transparent black; with
// Format::Unknown the format is 32-bit with alpha when the file or the key needs one,
// else 32-bit without. Null when the file cannot be read or decoded.
std::unique_ptr<Texture> CreateTextureFromFileEx(const std::string& path, int width, int height, Format format,
                                                 Filter filter, Color colorKey);
inline std::unique_ptr<Texture> CreateTextureFromFile(const std::string& path) {
  return CreateTextureFromFileEx(path, 0, 0, Format::Unknown, Filter::Linear, 0);
}
std::unique_ptr<Texture> CreateTexture(int width, int height, Format format);

// ---------------------------------------------------------------- meshes

struct MeshMaterial {
  Material material;
  std::string textureFile;  // as written in the file; empty when none
};

struct MeshVertex {
  Vec3 pos;
  Vec3 normal;
  float u = 0, v = 0;
};

class Mesh {
 public:
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
  // Draws the faces of one material on the current device.
  void DrawSubset(uint32_t subset);
  uint32_t NumVertices() const { return static_cast<uint32_t>(vertices_.size()); }
  uint32_t NumFaces() const { return static_cast<uint32_t>(indices_.size() / 3); }
  uint32_t NumSubsets() const { return static_cast<uint32_t>(subsetStart_.size()); }
  // Vertex access for bounding boxes: positions are the first member of each vertex.
  const MeshVertex* Vertices() const { return vertices_.data(); }
  static constexpr size_t kStride = sizeof(MeshVertex);
  bool HasNormals() const { return hasNormals_; }
  // The nearest face hit by the ray from `orig` along `dir` (not normalised): distance in
  // units of |dir|, u/v barycentric. False when nothing is hit.
  bool Intersect(const Vec3& orig, const Vec3& dir, uint32_t* face, float* u, float* v, float* dist) const;
  // internals
  struct Gpu;
  Mesh(std::vector<MeshVertex> vertices, std::vector<uint32_t> indices, std::vector<uint32_t> subsetStart,
       std::vector<uint32_t> subsetCount, bool hasNormals);
 private:
  std::vector<MeshVertex> vertices_;
  std::vector<uint32_t> indices_;      // sorted by subset
  std::vector<uint32_t> subsetStart_;  // first index of each subset
  std::vector<uint32_t> subsetCount_;  // index count of each subset
  bool hasNormals_ = false;
  std::unique_ptr<Gpu> gpu_;
  void DrawOn(Device& device, uint32_t subset);  // whatever the probe
};

// The text form of `.x` (platform/readers/xmesh.h), frames' transforms applied, every mesh of the
// file merged into one with one subset per material. Null when the file is missing or bad.
std::unique_ptr<Mesh> LoadMeshFromX(const std::string& path, std::vector<MeshMaterial>* materials);
// A box centred on the origin (the collision box's own mesh).
std::unique_ptr<Mesh> CreateBoxMesh(float width, float height, float depth);

// ---------------------------------------------------------------- fonts

// A face through FreeType. Every face the game names is served by IPA Gothic.
// height > 0: cell height (ascent + descent) in pixels; height < 0: character (em) height;
// height 0: the default height for the width. width > 0: the average (half-width)
// character width, so glyphs may be stretched; 0: natural proportions.
struct FontDesc {
  int height = 0;
  int width = 0;
  int weight = 400;
  bool italic = false;
  std::string face;
};

struct GlyphBitmap {
  int width = 0, height = 0;  // black box
  int originX = 0;            // left of the black box from the pen position
  int originY = 0;            // top of the black box above the base line
  int advance = 0;            // cell advance
  std::vector<uint8_t> grey;  // width * height, 0..16 as 17 grey levels
};

enum : unsigned { DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                  DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100,
                  DT_CALCRECT = 0x400 };

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  int Ascent() const;
  int Height() const;  // cell height: ascent + descent
  // One character (Unicode) as a 17-level grey bitmap; false when the face has none.
  bool Glyph(uint32_t codepoint, GlyphBitmap* out);
  // Draws UTF-8 text on the current device (blended, outside any sprite state), or with
  // DT_CALCRECT only measures it into `rc`. Returns the text's height. With no device the
  // text is measured but not drawn.
  int DrawText(const std::string& utf8, Rect* rc, unsigned format, Color color);
  // internals
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  Impl& impl() { return *impl_; }
 private:
  std::unique_ptr<Impl> impl_;
  // Draws, the layout looked up in or added to the strings kept under `key`.
  int DrawOn(Device& device, const std::string& utf8, const std::string& key, Rect* rc, unsigned format, Color color);
};

// Null when FreeType or the face cannot be had.
std::unique_ptr<Font> CreateFont(const FontDesc& desc);
// A font of `tenths` tenths of a point at 96 dots per inch.
std::unique_ptr<Font> CreatePointFont(int tenths, const std::string& face);

// ---------------------------------------------------------------- 2D canvas

// 2D painting: a pen and a brush selected,
// rectangles, text with word break, stretched pictures. Pixels the canvas paints replace
// what lies beneath when the canvas is composited.
class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SelectPen(int width, GdiColor color);
  void SelectNullPen();
  void SelectBrush(GdiColor color);
  void SelectNullBrush();
  void SelectFont(Font* font);  // null: a default face
  Font* SelectedFont() const { return font_; }
  void SetTextColor(GdiColor c) { textColor_ = c; }
  void SetBkColor(GdiColor c) { bkColor_ = c; }
  void SetBkMode(bool opaque) { bkOpaque_ = opaque; }
  void Rectangle(int left, int top, int right, int bottom);
  void FillRect(const Rect& rc, GdiColor color);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // UTF-8 text in the rectangle; returns the text's height. DT_CALCRECT only measures.
  int DrawText(const std::string& utf8, Rect* rc, unsigned format);
  // The whole picture stretched onto the destination (nearest texel).
  void StretchPicture(int x, int y, int cx, int cy, const Picture& pic);
  // Blank again; `keepRows`: the rows just painted stay allocated for the next painting.
  void Clear(bool keepRows = true);
  // Blank again, handing over the rows held (`*top` the first, `Width()` texels each).
  std::vector<uint32_t> TakeRows(int* top);
  // 0xAARRGGBB texels; alpha 0 where nothing was painted. The rows of the dirty rectangle
  // are held one after another, `Width()` texels each; RowPixels is null for a row not held.
  const uint32_t* RowPixels(int y) const;
  uint32_t PixelAt(int x, int y) const;
  bool Dirty() const { return dirty_; }
  const Rect& DirtyRect() const { return dirtyRect_; }
 private:
  void Put(int x, int y, uint32_t argb);
  void Fill(int l, int t, int r, int b, uint32_t argb);
  void Touch(int l, int t, int r, int b);
  // Only a band of rows is held: those painted (the race paints a panel, not the frame).
  void Hold(int top, int bottom);  // rows top..bottom-1 join the band, blank
  uint32_t* Row(int y);            // a row of the band
  int width_, height_;
  std::vector<uint32_t> pixels_;   // rows bandTop_ .. bandTop_ + bandRows_ - 1
  int bandTop_ = 0, bandRows_ = 0;
  bool penOn_ = true, brushOn_ = true, bkOpaque_ = true;
  int penWidth_ = 1;
  GdiColor penColor_ = 0, brushColor_ = 0xFFFFFF, textColor_ = 0, bkColor_ = 0xFFFFFF;
  Font* font_ = nullptr;
  std::unique_ptr<Font> defaultFont_;
  int curX_ = 0, curY_ = 0;
  bool dirty_ = false;
  Rect dirtyRect_;
};

// ---------------------------------------------------------------- device, sprite, back buffer

// The back buffer as a surface: a canvas for 2D painting, composited onto the frame when
// it is given back.
class Surface {
 public:
  explicit Surface(Device* device) : device_(device) {}
  int Width() const;
  int Height() const;
  Canvas* GetDC();      // null without a device
  void ReleaseDC(Canvas* canvas);
  // A painting that stays the same over many frames (a text panel): given back with a key
  // that changes whenever anything painted would, it is kept on the device, and Repeat lays
  // it over the frame again without painting it anew. Repeat is false when the painting
  // under `key` is not kept: the caller paints it and gives it back with ReleaseKept.
  // Repeat is also true, with nothing laid, when this frame's pixels are not drawn at all.
  bool Repeat(uint64_t key);
  void ReleaseKept(Canvas* canvas, uint64_t key);
 private:
  Device* device_;
};

class Device {
 public:
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  int BackBufferWidth() const { return bbWidth_; }
  int BackBufferHeight() const { return bbHeight_; }

  void Clear(uint32_t flags, Color color, float z);
  int BeginScene();  // 1, or 0 when already in a scene
  void EndScene();
  void Present();

  // A frame that only repeats the last one is neither drawn nor shown again, and one that
  // changes in places is drawn and shown there only. The caller draws its frame once between
  // BeginProbe and EndProbe: the draws are noted and recorded, not drawn. EndProbe compares
  // them with the frame shown last and, when anything changed, replays them inside what
  // changed; it says whether it drew. Present follows in either case. BeginProbe is false
  // (the draws are drawn as they come) when this frame's pixels are not drawn anyway.
  bool BeginProbe();
  bool EndProbe();

  void SetTransform(TransformType t, const Matrix& m);
  const Matrix& GetTransform(TransformType t) const;
  void SetLight(int index, const Light& light);  // index 0 only
  void LightEnable(int index, bool on);
  void SetMaterial(const Material& m);
  void SetRenderState(RenderState s, uint32_t value);
  uint32_t GetRenderState(RenderState s) const;
  void SetTexture(int stage, Texture* texture);  // null unbinds
  void SetTextureStageState(int stage, TextureStageState s, uint32_t value);
  uint32_t GetTextureStageState(int stage, TextureStageState s) const;
  void GetDeviceCaps(Caps* caps) const;
  void SetFVF(uint32_t fvf);
  void DrawPrimitiveUP(PrimitiveType type, int primitiveCount, const void* vertices, int stride);

  std::unique_ptr<Surface> GetBackBuffer();  // null when the back buffer cannot be had

  // The back buffer as 0xFFRRGGBB texels, rows top-down.
  std::vector<uint32_t> ReadFrame() const;

  // internals
  struct State;
  struct Impl;
  Device(int width, int height);
  Impl& impl() { return *impl_; }
 private:
  int bbWidth_, bbHeight_;
  std::unique_ptr<Impl> impl_;
};

// Pictures drawn in back-buffer pixels. Draw calls queue until End or Flush; Begin saves the
// device state and sets its own (no lighting, depth or culling, texture times colour, the
// device's alpha test kept), End restores it.
class Sprite {
 public:
  explicit Sprite(Device* device);
  ~Sprite();
  void Begin(uint32_t flags);
  void End();
  void Flush();
  void SetTransform(const Matrix& m);
  const Matrix& GetTransform() const { return transform_; }
  // src null: the whole texture; center null: (0,0,0); position null: (0,0,0).
  void Draw(Texture* texture, const Rect* src, const Vec3* center, const Vec3* position, Color color);
  bool InPass() const { return inPass_; }
 private:
  struct Item { Texture* tex; Rect src; Vec3 center, pos; Color color; Matrix m; };
  static bool DrawSoft(const std::vector<Item>& items, const Device::State& st, detail::SoftTarget& t);
  Device* device_;
  Matrix transform_;
  bool inPass_ = false;
  std::vector<Item> queue_;
  std::unique_ptr<Device::State> saved_;
};

// The graphics system: the root object that makes the device.
class Direct3D {
 public:
  ~Direct3D();
  // Null with a reason when this device type / vertex processing cannot be made.
  std::unique_ptr<Device> CreateDevice(DeviceType type, void* focusWindow, uint32_t behaviorFlags,
                                       const PresentParameters& pp);
  std::unique_ptr<Sprite> CreateSprite(Device* device);
};

// Null when no graphics system can be had (or TARVEL_GL_FAIL=all).
std::unique_ptr<Direct3D> Direct3DCreate();

// The device that exists now, or null: fonts and meshes draw through it.
Device* CurrentDevice();

// What device creation tried, for the trace and tests: "create hal hw", "fail hal hw",
// "pause 100", "ok ref sw" ... Cleared by Direct3DCreate.
const std::vector<std::string>& CreationLog();
void LogCreation(const std::string& line);

// UTF-8 to code points; a malformed byte stands as U+FFFD and decoding goes on.
std::u32string DecodeUtf8(const std::string& utf8);

}  // namespace plat::gfx
