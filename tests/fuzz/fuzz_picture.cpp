/*
 * Feeds bytes to the picture decoder and traps if a decoded picture's pixel count differs from
 * width times height; refused input is fine. Seeds are BMP files assembled byte by byte and one
 * PNG written by the platform's own writer and read back. The static registration at the end hands
 * the target, its seeds and its tokens to the shared driver before main runs.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_target.h"
#include "platform/graphics.h"

namespace {

int FuzzPicture(const uint8_t* data, size_t size) {
  plat::gfx::Picture pic;
  if (plat::gfx::DecodePicture(data, size, &pic) &&
      pic.pixels.size() != static_cast<size_t>(pic.width) * pic.height)
    __builtin_trap();
  return 0;
}

std::string Bmp(int bpp, int w, int h, int palette) {
  // BMP rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 9 bytes, stored as 12.
  int stride = ((w * bpp + 31) / 32) * 4;
  // Pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per palette
  // entry.
  int off = 54 + palette * 4;
  std::string f(off + stride * h, '\x5A');
  auto put = [&](size_t o, uint32_t v, int n) { for (int i = 0; i < n; ++i) f[o + i] = char(v >> (8 * i)); };
  f[0] = 'B'; f[1] = 'M';
  put(2, static_cast<uint32_t>(f.size()), 4); put(6, 0, 4); put(10, off, 4); put(14, 40, 4);
  put(18, w, 4); put(22, h, 4); put(26, 1, 2); put(28, bpp, 2); put(30, 0, 4); put(34, 0, 4);
  put(38, 0, 4); put(42, 0, 4); put(46, palette, 4); put(50, 0, 4);
  return f;
}
std::string Png() {
  plat::gfx::Picture p;
  std::vector<uint32_t> px = {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x00000000};
  // The process id keeps parallel runs from overwriting each other's file.
  const std::string path = "/tmp/tarvel_fuzz_seed_" + std::to_string(::getpid()) + ".png";
  plat::gfx::WritePng(path, 2, 2, px.data(), true);
  std::string s;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  std::remove(path.c_str());
  return s;
}

std::vector<std::string> PictureSeeds() { return {Bmp(24, 3, 2, 0), Bmp(8, 5, 3, 4), Bmp(1, 9, 2, 2), Bmp(32, 2, 2, 0), Png()}; }

const FuzzRegistration kPicture({"picture", FuzzPicture, PictureSeeds, {{"", ".bmp"}, {"", ".png"}},
                                 {"BM", "\x89PNG\r\n\x1a\n", "IHDR", "IDAT", "PLTE", "tRNS", "IEND"}});

}  // namespace
