// Picture files: Windows bitmaps and PNG, decoded from bytes, and PNG written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::gfx {

// A decoded picture, 0xAARRGGBB, rows top-down.
struct Picture {
  int width = 0, height = 0;
  bool hasAlpha = false;  // the file carried an alpha channel
  std::vector<uint32_t> pixels;
};
// BMP (1/4/8/16/24/32 bits, uncompressed or with bit fields) or PNG, told apart by their content
// whatever the file's extension. Malformed input fails cleanly.
bool DecodePicture(const uint8_t* data, size_t size, Picture* out);
// A PNG of a 0xAARRGGBB picture (alpha kept when `alpha`, else opaque).
bool WritePng(const std::string& nativePath, int width, int height, const uint32_t* argb, bool alpha);

}  // namespace plat::gfx
