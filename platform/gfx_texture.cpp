// Textures: texels kept on the CPU until their first use sends them to GL.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "platform/gfx_internal.h"

namespace plat::gfx {

namespace detail {

void DeleteTexture(unsigned name) {
  GLuint n = name;
  glDeleteTextures(1, &n);
}

// Leaves the texture bound to GL_TEXTURE_2D, creating its GL name on first use and uploading only
// when texels changed since the last bind. The context must already be current: nothing here makes
// it so.
void BindTextureGl(Texture* t) {
  auto& im = t->impl();
  if (!im.gl) {
    GLuint n = 0;
    glGenTextures(1, &n);
    im.gl = n;
    im.dirty = true;
  }
  glBindTexture(GL_TEXTURE_2D, im.gl);
  if (im.dirty) {
    // Rows are packed with no gap, so a row length left over from another upload would skew the
    // picture.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Only level 0 is ever uploaded; without this cap a mipmapping filter would find the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // BGRA with the REV types reads each texel as one packed integer, 0xAARRGGBB or its 16-bit
    // form, so no conversion is needed. X8R8G8B8 is stored as GL_RGB8, which drops the top byte
    // and samples as opaque.
    switch (im.format) {
      case Format::A1R5G5B5:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5_A1, im.width, im.height, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
                     im.texels.data());
        break;
      case Format::X8R8G8B8:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, im.width, im.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     im.texels.data());
        break;
      default:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, im.width, im.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     im.texels.data());
        break;
    }
    im.dirty = false;
    // Nothing reads a texture's pixels but a later Lock (the sign's text), which reads them
    // back: the game's pictures need not be held twice.
    std::vector<uint8_t>().swap(im.texels);
    // Tells Lock that the memory copy is gone and must be fetched from GL first.
    im.dropped = true;
  }
}

// The texels of a texture whose memory copy was freed, from its GPU copy.
void ReadBackTexels(Texture::Impl& im) {
  im.texels.assign(static_cast<size_t>(im.width) * im.height * im.BytesPerTexel(), 0);
  // Cleared even when the read below is skipped: the zeroed texels then become the memory copy,
  // and a second Lock will not overwrite edits made since.
  im.dropped = false;
  if (!im.gl || !ContextAlive()) return;
  MakeCurrent();
  glBindTexture(GL_TEXTURE_2D, im.gl);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (im.format == Format::A1R5G5B5)
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, im.texels.data());
  else
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, im.texels.data());
  // Back to GL's default, so other pixel reads are unaffected.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

}  // namespace detail

namespace {
// Smallest power of two not below v, capped at 16384: 100 gives 128, 128 stays 128, zero or less
// gives 1.
int NextPow2(int v) {
  int p = 1;
  while (p < v && p < (1 << 14)) p <<= 1;
  return p;
}
}  // namespace

bool LoadPicture(const std::string& path, Picture* out) {
  auto bytes = ReadFileBytes(path, 128u << 20);
  if (!bytes) return false;
  return DecodePicture(bytes->data(), bytes->size(), out);
}

Texture::Texture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  width_ = impl_->width;
  height_ = impl_->height;
  format_ = impl_->format;
  // A source size not set beforehand falls back to the texture's own.
  if (!impl_->srcWidth) {
    impl_->srcWidth = width_;
    impl_->srcHeight = height_;
  }
}

int Texture::SourceWidth() const { return impl_->srcWidth; }
int Texture::SourceHeight() const { return impl_->srcHeight; }

Texture::~Texture() {
  // A texture may outlive the GL context; its name is then gone already and no GL call may be
  // made.
  if (impl_->gl && detail::ContextAlive()) {
    detail::MakeCurrent();
    detail::DeleteTexture(impl_->gl);
  }
}

// The pointer holds until the first bind after Unlock, which frees the memory copy. The pitch has
// no padding: 128 texels of 2 bytes give 256.
void* Texture::Lock(int* pitch) {
  if (pitch) *pitch = impl_->width * impl_->BytesPerTexel();
  if (impl_->dropped) detail::ReadBackTexels(*impl_);
  return impl_->texels.data();
}

// Makes no GL call, so it works without a context; the next bind uploads the whole level again.
void Texture::Unlock() {
  impl_->dirty = true;
  impl_->serial = detail::NextSerial();
}

std::unique_ptr<Texture> CreateTexture(int width, int height, Format format) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto im = std::make_unique<Texture::Impl>();
  im->width = width;
  im->height = height;
  im->format = format == Format::Unknown ? Format::A8R8G8B8 : format;
  im->texels.assign(static_cast<size_t>(width) * height * im->BytesPerTexel(), 0);
  return std::unique_ptr<Texture>(new Texture(std::move(im)));
}

std::unique_ptr<Texture> CreateTextureFromFileEx(const std::string& path, int width, int height, Format format,
                                                 Filter filter, Color colorKey) {
  Picture pic;
  if (!LoadPicture(path, &pic)) return nullptr;
  // Keyed before any stretching, since blended texels would no longer equal the key. The
  // comparison includes the alpha byte.
  if (colorKey != 0)
    for (auto& p : pic.pixels)
      if (p == colorKey) p = 0;
  if (format == Format::Unknown) format = (pic.hasAlpha || colorKey != 0) ? Format::A8R8G8B8 : Format::X8R8G8B8;
  int tw = NextPow2(width > 0 ? width : pic.width), th = NextPow2(height > 0 ? height : pic.height);
  auto tex = CreateTexture(tw, th, format);
  if (!tex) return nullptr;
  std::vector<uint32_t> img(static_cast<size_t>(tw) * th, 0);
  // Copies row by row, cropping whatever exceeds the texture; the rest stays transparent black.
  if (filter == Filter::None || (tw == pic.width && th == pic.height)) {
    for (int y = 0; y < std::min(th, pic.height); ++y)
      std::copy_n(pic.pixels.begin() + static_cast<ptrdiff_t>(y) * pic.width, std::min(tw, pic.width),
                  img.begin() + static_cast<ptrdiff_t>(y) * tw);
  } else if (filter == Filter::Point) {
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x)
        img[static_cast<size_t>(y) * tw + x] =
            pic.pixels[static_cast<size_t>(y * pic.height / th) * pic.width + (x * pic.width / tw)];
  } else {  // bilinear, per channel
    for (int y = 0; y < th; ++y) {
      // Maps texel centres to texel centres and clamps at the borders. Stretching 3 rows to 4, row
      // 1 gives 0.625, a mix of source rows 0 and 1, while row 3 gives 2.125 and uses row 2 twice.
      float fy = std::max(0.0f, (y + 0.5f) * pic.height / th - 0.5f);
      int y0 = std::min(static_cast<int>(fy), pic.height - 1), y1 = std::min(y0 + 1, pic.height - 1);
      float wy = fy - y0;
      for (int x = 0; x < tw; ++x) {
        float fx = std::max(0.0f, (x + 0.5f) * pic.width / tw - 0.5f);
        int x0 = std::min(static_cast<int>(fx), pic.width - 1), x1 = std::min(x0 + 1, pic.width - 1);
        float wx = fx - x0;
        uint32_t c[4] = {pic.pixels[static_cast<size_t>(y0) * pic.width + x0],
                         pic.pixels[static_cast<size_t>(y0) * pic.width + x1],
                         pic.pixels[static_cast<size_t>(y1) * pic.width + x0],
                         pic.pixels[static_cast<size_t>(y1) * pic.width + x1]};
        uint32_t out = 0;
        // The weights sum to 1, so each channel stays within 0..255 and cannot spill into its
        // neighbour.
        for (int sh = 0; sh < 32; sh += 8) {
          float a = ((c[0] >> sh) & 0xFF) * (1 - wx) + ((c[1] >> sh) & 0xFF) * wx;
          float b = ((c[2] >> sh) & 0xFF) * (1 - wx) + ((c[3] >> sh) & 0xFF) * wx;
          out |= static_cast<uint32_t>(std::lround(a * (1 - wy) + b * wy)) << sh;
        }
        img[static_cast<size_t>(y) * tw + x] = out;
      }
    }
  }
  int pitch = 0;
  void* bits = tex->Lock(&pitch);
  if (format == Format::A1R5G5B5) {
    auto* d = static_cast<uint16_t*>(bits);
    for (size_t i = 0; i < img.size(); ++i) {
      uint32_t c = img[i];
      // Alpha becomes one bit, set from 128 up, and each colour keeps its top five bits:
      // 0xFF804020 becomes 0xC104.
      d[i] = static_cast<uint16_t>(((c >> 24) >= 128 ? 0x8000 : 0) | (((c >> 19) & 0x1F) << 10) |
                                   (((c >> 11) & 0x1F) << 5) | ((c >> 3) & 0x1F));
    }
  } else {
    std::memcpy(bits, img.data(), img.size() * 4);
  }
  tex->Unlock();
  // Replaces the rounded size the constructor filled in: a 100x60 picture in a 128x64 texture
  // still reports 100x60.
  tex->impl().srcWidth = pic.width;
  tex->impl().srcHeight = pic.height;
  return tex;
}

}  // namespace plat::gfx
