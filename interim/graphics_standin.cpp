// Graphics objects never exist without the graphics service; only their destructors and the
// sprite calls the screens make need a body.
#include "platform/graphics.h"

#define WEAK __attribute__((weak))

namespace plat::gfx {
// Never made here: the objects that hold them only exist with the graphics service.
struct Texture::Impl {};
struct Mesh::Gpu {};
struct Font::Impl {};
struct Device::Impl {};
struct Device::State {};
WEAK Texture::~Texture() {}
WEAK Mesh::~Mesh() {}
WEAK Font::~Font() {}
WEAK Device::~Device() {}
WEAK Sprite::~Sprite() {}
WEAK Direct3D::~Direct3D() {}
WEAK void Sprite::Begin(uint32_t) {}
WEAK void Sprite::End() {}
WEAK void Sprite::SetTransform(const Matrix& m) { transform_ = m; }
WEAK void Sprite::Draw(Texture*, const Rect*, const Vec3*, const Vec3*, Color) {}
}  // namespace plat::gfx
