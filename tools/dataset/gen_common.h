// Small helpers shared by the data-set generators: output paths, RIFF WAVE files,
// RGBA images written as PNG or 24-bit BMP, and text drawn through FreeType.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gen {

// Creates the folders of path (like mkdir -p for its parent).
bool MakeParents(const std::string& path);
bool WriteBytes(const std::string& path, const void* data, size_t size);

// Mono linear PCM in the layout the game's reader expects: RIFF/WAVE, a 16-byte
// "fmt " chunk, then "data".
bool WriteWav16(const std::string& path, const std::vector<int16_t>& samples, int rate);
bool WriteWav8(const std::string& path, const std::vector<uint8_t>& samples, int rate);
// Floats in -1..1 are clipped and converted.
bool WriteWavFloat(const std::string& path, const std::vector<float>& s, int rate, int bits = 16);

struct Rgba {
  uint8_t r, g, b, a;
};
constexpr Rgba kKeyRed{255, 0, 0, 255};  // the pictures' colour key: pure red is transparent

struct Image {
  int w = 0, h = 0;
  std::vector<Rgba> px;
  Image() = default;
  Image(int w_, int h_, Rgba fill) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  Rgba& at(int x, int y) { return px[size_t(y) * w + x]; }
  void Set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = c;
  }
  // Blends c over the pixel with coverage a (0..1), keeping the pixel's alpha.
  void Blend(int x, int y, Rgba c, float a);
  void FillRect(int x0, int y0, int x1, int y1, Rgba c);
  void FillCircle(float cx, float cy, float r, Rgba c);
  void Line(float x0, float y0, float x1, float y1, float width, Rgba c);
  void FillPolygon(const std::vector<std::pair<float, float>>& pts, Rgba c);
};

bool WritePng(const std::string& path, const Image& img, bool alpha = false);
bool WriteBmp24(const std::string& path, const Image& img);

// Text through FreeType with the Japanese face; returns the advance in pixels.
class Font {
 public:
  explicit Font(const std::string& ttf);
  ~Font();
  bool ok() const { return face_ != nullptr; }
  int Draw(Image& img, const std::string& utf8, int x, int baseline, int pixels, Rgba c);
  int Measure(const std::string& utf8, int pixels);

 private:
  void* lib_ = nullptr;
  void* face_ = nullptr;
};

// A small deterministic generator so every build makes the same bytes.
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float Uniform() { return (Next() >> 8) * (1.0f / 16777216.0f); }  // 0..1
  float Signed() { return Uniform() * 2.0f - 1.0f; }                // -1..1
};

constexpr double kPi = 3.14159265358979323846;

}  // namespace gen
