// A texture's pixels live on the GPU once sent: a later Lock reads them back, so writing into
// a texture that was drawn (the sign's text) still starts from what it showed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/ZuvDirectX.h"
#include "platform/graphics.h"

using namespace plat::gfx;

namespace {

class TextureMemory : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    screen_.m_nBackBufferWidth = 64;
    screen_.m_nBackBufferHeight = 64;
    ASSERT_EQ(CZuvDirectX::CreateDevice(this, &screen_), 1);
  }
  void TearDown() override { CZuvDirectX::ReleaseDevice(); }
  // Draws the texture once, which sends it to the GPU.
  static void Show(Texture& t) {
    g_pD3DDevice->BeginScene();
    g_pD3DSprite->Begin(0);
    g_pD3DSprite->Draw(&t, nullptr, nullptr, nullptr, 0xFFFFFFFF);
    g_pD3DSprite->End();
    g_pD3DDevice->EndScene();
  }
  CZuvDirectX screen_;
};

TEST_P(TextureMemory, LockAfterDrawingReadsBackWhatWasSent) {
  auto t = CreateTexture(8, 4, GetParam());
  ASSERT_TRUE(t);
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(t->Lock(&pitch));
  std::vector<uint8_t> sent(static_cast<size_t>(pitch) * 4);
  // Opaque texels only: the 16-bit format keeps one alpha bit.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 37 + 11) | 0x80;
  // The format without alpha reads back as opaque.
  if (GetParam() == Format::X8R8G8B8)
    for (size_t i = 3; i < sent.size(); i += 4) sent[i] = 0xFF;
  std::memcpy(bits, sent.data(), sent.size());
  t->Unlock();
  Show(*t);
  bits = static_cast<uint8_t*>(t->Lock(&pitch));
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + sent.size()), sent);
  // A change made after the read-back is what the next draw sends and the next Lock sees.
  bits[0] ^= 0x0F;
  sent[0] ^= 0x0F;
  t->Unlock();
  Show(*t);
  bits = static_cast<uint8_t*>(t->Lock(&pitch));
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + sent.size()), sent);
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureMemory,
                         ::testing::Values(Format::A8R8G8B8, Format::X8R8G8B8, Format::A1R5G5B5));

}  // namespace
