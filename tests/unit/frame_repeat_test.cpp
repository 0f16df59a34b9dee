// A frame that repeats the last one is not drawn again, and one that changes in places is
// drawn there only; either way the back buffer ends as a whole redraw would leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "display/ZuvDirectX.h"
#include "platform/gfx_internal.h"
#include "platform/graphics.h"

using namespace plat::gfx;

namespace {

constexpr int kSize = 64;

class FrameRepeat : public ::testing::Test {
 public:
  void SetUp() override {
    screen_.m_nBackBufferWidth = kSize;
    screen_.m_nBackBufferHeight = kSize;
    ASSERT_EQ(CZuvDirectX::CreateDevice(this, &screen_), 1);
    red_ = Solid(0xFFFF0000u);
    blue_ = Solid(0xFF0000FFu);
    FontDesc d;
    d.height = 12;
    font_ = CreateFont(d);
  }
  void TearDown() override {
    red_.reset();
    blue_.reset();
    font_.reset();
    CZuvDirectX::ReleaseDevice();
  }
  static std::unique_ptr<Texture> Solid(uint32_t argb) {
    auto t = CreateTexture(8, 8, Format::A8R8G8B8);
    int pitch = 0;
    auto* px = static_cast<uint32_t*>(t->Lock(&pitch));
    for (int i = 0; i < 64; ++i) px[i] = argb;
    t->Unlock();
    return t;
  }
  // The draws of one frame between a clear and the scene's end.
  void Scene(const std::function<void()>& draws) {
    g_pD3DDevice->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f);
    g_pD3DDevice->BeginScene();
    g_pD3DSprite->Begin(0);
    draws();
    g_pD3DSprite->End();
    g_pD3DDevice->EndScene();
  }
  // One frame as the game's frame draws it, once; true when the frame was drawn.
  bool Frame(const std::function<void()>& draws) {
    const bool probed = g_pD3DDevice->BeginProbe();
    Scene(draws);
    const bool drawn = probed ? g_pD3DDevice->EndProbe() : true;
    g_pD3DDevice->Present();
    return drawn;
  }
  // A painting kept under one key whatever its colour (0x00BBGGRR): a frame that lies about
  // it shows where the device drew, since the key says nothing there changed.
  void Panel(uint32_t gdi) { Paint({0, 0, kSize, kSize}, gdi, 77); }
  // A painting of one rectangle, kept under `key`, or an ordinary one when the key is 0.
  void Paint(const Rect& r, uint32_t gdi, uint64_t key) {
    auto surface = g_pD3DDevice->GetBackBuffer();
    Canvas* dc = surface->GetDC();
    ASSERT_NE(dc, nullptr);
    dc->FillRect(r, gdi);
    if (key) surface->ReleaseKept(dc, key);
    else surface->ReleaseDC(dc);
  }
  // What a whole redraw of the same frame leaves.
  std::vector<uint32_t> Whole(const std::function<void()>& draws) {
    Scene(draws);
    g_pD3DDevice->Present();
    return g_pD3DDevice->ReadFrame();
  }
  void Sprite(Texture* t, float x, float y) {
    plat::Vec3 at{x, y, 0};
    g_pD3DSprite->Draw(t, nullptr, nullptr, &at, 0xFFFFFFFFu);
  }
  void Text(const char* s, uint32_t colour) {
    Rect r{2, 40, 60, 56};
    font_->DrawText(s, &r, DT_LEFT | DT_TOP, colour);
  }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * kSize + x]; }

  CZuvDirectX screen_;
  std::unique_ptr<Texture> red_, blue_;
  std::unique_ptr<Font> font_;
};

TEST_F(FrameRepeat, AFrameLikeTheLastIsNotDrawnAgainAndTheBackBufferKeepsIt) {
  auto frame = [&] {
    Sprite(red_.get(), 4, 4);
    Text("ab", 0xFFFFFFFFu);
  };
  EXPECT_TRUE(Frame(frame));  // nothing to compare with yet
  const auto first = g_pD3DDevice->ReadFrame();
  EXPECT_FALSE(Frame(frame));
  EXPECT_FALSE(Frame(frame));
  EXPECT_EQ(g_pD3DDevice->ReadFrame(), first);
}

// Each change: the frame is drawn again, and ends as a whole redraw would leave it; and it is
// drawn around the change only (a kept painting that changes under the same key shows where
// it drew).
TEST_F(FrameRepeat, AChangeIsDrawnWhereItIsAndEndsAsAWholeRedraw) {
  struct Case {
    const char* what;
    std::function<void(FrameRepeat&)> before, after;
  };
  const Case cases[] = {
      {"a sprite moves",
       [](FrameRepeat& f) {
         f.Sprite(f.red_.get(), 4, 4);
         f.Sprite(f.blue_.get(), 40, 4);
       },
       [](FrameRepeat& f) {
         f.Sprite(f.red_.get(), 14, 4);
         f.Sprite(f.blue_.get(), 40, 4);
       }},
      {"a text changes colour",
       [](FrameRepeat& f) {
         f.Sprite(f.red_.get(), 4, 4);
         f.Text("ab", 0xFFFFFFFFu);
       },
       [](FrameRepeat& f) {
         f.Sprite(f.red_.get(), 4, 4);
         f.Text("ab", 0xFFFFFF00u);
       }},
      {"a texture's picture changes",
       [](FrameRepeat& f) {
         f.Sprite(f.red_.get(), 4, 4);
         f.Sprite(f.blue_.get(), 40, 30);
       },
       [](FrameRepeat& f) {
         int pitch = 0;
         auto* px = static_cast<uint32_t*>(f.blue_->Lock(&pitch));
         if (px[0] != 0xFF00FF00u) {
           for (int i = 0; i < 64; ++i) px[i] = 0xFF00FF00u;
           f.blue_->Unlock();
         }
         f.Sprite(f.red_.get(), 4, 4);
         f.Sprite(f.blue_.get(), 40, 30);
       }},
  };
  constexpr uint32_t kGrey = 0xFF808080u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto before = [&] { c.before(*this); };
    auto after = [&] { c.after(*this); };
    blue_ = Solid(0xFF0000FFu);
    ASSERT_TRUE(Frame(before));
    const auto shown = g_pD3DDevice->ReadFrame();
    ASSERT_FALSE(Frame(before));
    ASSERT_TRUE(Frame(after));
    const auto changed = g_pD3DDevice->ReadFrame();
    EXPECT_NE(changed, shown);
    EXPECT_EQ(changed, Whole(after));

    blue_ = Solid(0xFF0000FFu);
    auto panelled = [&](uint32_t gdi, const std::function<void()>& draws) {
      return [this, gdi, draws] {
        Panel(gdi);
        draws();
      };
    };
    Whole(before);
    ASSERT_TRUE(Frame(panelled(0x0000FF, before)));
    ASSERT_FALSE(Frame(panelled(0x0000FF, before)));
    ASSERT_TRUE(Frame(panelled(0x808080, after)));
    const auto marked = g_pD3DDevice->ReadFrame();
    EXPECT_GT(std::count(marked.begin(), marked.end(), kGrey), 0) << "drawn around the change";
    EXPECT_EQ(At(marked, 0, kSize - 1), 0xFFFF0000u) << "not far from it";
  }
}

TEST_F(FrameRepeat, AFrameWithA3DDrawIsAlwaysDrawnWhole) {
  struct V {
    float x, y, z;
  };
  const V tri[3] = {{-1, -1, 0.5f}, {1, -1, 0.5f}, {0, 1, 0.5f}};
  auto frame = [&] {
    g_pD3DDevice->SetFVF(FVF_XYZ);
    g_pD3DDevice->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(V));
  };
  EXPECT_TRUE(Frame(frame));
  EXPECT_TRUE(Frame(frame));
  // The painting's key says it did not change: only a whole redraw shows its new colour.
  EXPECT_TRUE(Frame([&] {
    Panel(0x0000FF);
    frame();
  }));
  EXPECT_TRUE(Frame([&] {
    Panel(0x808080);
    frame();
  }));
  EXPECT_EQ(At(g_pD3DDevice->ReadFrame(), 0, kSize - 1) & 0xFFFFFF, 0x808080u) << "the whole frame was drawn";
}

// A change in a small place is composed on the CPU, not given to the software rasteriser
// (which wakes all its threads for each frame): a colour-keyed picture, placed as the menus
// place theirs, moving over the frame looks as GL draws it, and the back buffer holds it. A
// change that reaches a text goes to GL.
TEST_F(FrameRepeat, ASmallChangeIsComposedOnTheCpuAsGlDrawsIt) {
  // Smooth colours and a keyed-out corner, as the menus' cars have.
  auto car = CreateTexture(32, 16, Format::A8R8G8B8);
  int pitch = 0;
  auto* px = static_cast<uint32_t*>(car->Lock(&pitch));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      px[y * 32 + x] = (x < 6 && y < 5 ? 0u : 0xFF000000u) | uint32_t(x * 8) << 16 | uint32_t(y * 16) << 8 |
                       uint32_t(255 - x * 7);
  car->Unlock();
  // The same in 16 bits, one of alpha, as colour-keyed pictures are loaded.
  auto car16 = CreateTexture(32, 16, Format::A1R5G5B5);
  auto* px16 = static_cast<uint16_t*>(car16->Lock(&pitch));
  for (int i = 0; i < 32 * 16; ++i) {
    const uint32_t p = px[i];
    px16[i] = uint16_t((p >> 31) << 15 | ((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F));
  }
  car16->Unlock();
  struct Case {
    const char* what;
    Texture* picture;
    float scale, turn;
    uint32_t colour;
    bool touched;  // its texels written again since GL last drew it
  };
  const Case cases[] = {
      {"scaled and moved", car.get(), 0.7f, 0.0f, 0xFFFFFFFFu, false},
      {"in 16 bits", car16.get(), 0.7f, 0.0f, 0xFFFFFFFFu, false},
      {"in 16 bits, written since drawn", car16.get(), 0.7f, 0.0f, 0xFFFFFFFFu, true},
      {"written since drawn", car.get(), 0.7f, 0.0f, 0xFFFFFFFFu, true},
      {"tinted", car.get(), 1.0f, 0.0f, 0x80FF8040u, false},
      {"turned", car.get(), 0.9f, 0.5f, 0xFFFFFFFFu, false},
  };
  auto& dev = g_pD3DDevice->impl();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::Matrix m = plat::Matrix::Identity();
    m.m[0][0] = m.m[1][1] = c.scale * std::cos(c.turn);
    m.m[0][1] = c.scale * std::sin(c.turn);
    m.m[1][0] = -m.m[0][1];
    m.m[3][1] = 10;
    auto at = [&](float x) {
      return [this, &m, &c, x] {
        g_pD3DSprite->SetTransform(m);
        plat::Vec3 p{x, 20, 0};
        g_pD3DSprite->Draw(c.picture, nullptr, nullptr, &p, c.colour);
        g_pD3DSprite->SetTransform(plat::Matrix::Identity());
        Sprite(red_.get(), 52, 52);
      };
    };
    Whole(at(4));
    ASSERT_TRUE(Frame(at(4)));
    const uint64_t soft = dev.softFrames;
    if (c.touched) {
      c.picture->Lock(&pitch);
      c.picture->Unlock();
    }
    ASSERT_TRUE(Frame(at(14)));
    EXPECT_EQ(dev.softFrames, soft + 1) << "composed on the CPU";
    const auto composed = g_pD3DDevice->ReadFrame(), drawn = Whole(at(14));
    int worst = 0, apart = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      int most = 0;
      for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int((composed[i] >> shift) & 0xFF) - int((drawn[i] >> shift) & 0xFF)));
      worst = std::max(worst, most);
      apart += most > 1;
    }
    EXPECT_EQ(apart, 0) << "pixels apart by more than 1 of 255; the most " << worst;
    EXPECT_EQ(At(composed, 53, 53), 0xFFFF0000u);
  }
  // A text in the damage: the change goes to GL, and ends as a whole redraw would.
  auto texted = [&](float x) {
    return [this, &car, x] {
      Sprite(car.get(), x, 36);
      Text("ab", 0xFFFFFFFFu);
    };
  };
  Whole(texted(2));
  ASSERT_TRUE(Frame(texted(2)));
  const uint64_t soft = dev.softFrames;
  ASSERT_TRUE(Frame(texted(6)));
  EXPECT_EQ(dev.softFrames, soft);
  EXPECT_EQ(g_pD3DDevice->ReadFrame(), Whole(texted(6)));
}

// The frame is drawn once: what the device replays is each draw as it was made, though the
// caller reuses its vertices and changes the state once the draw has returned.
TEST_F(FrameRepeat, AReplayedDrawIsTheDrawAsItWasMade) {
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  auto frame = [&] {
    V tri[3] = {{-1, -1, 0.5f, 0xFFFFFFFFu}, {1, -1, 0.5f, 0xFFFFFFFFu}, {-1, 1, 0.5f, 0xFFFFFFFFu}};
    g_pD3DDevice->SetTransform(TransformType::World, plat::Matrix::Identity());
    g_pD3DDevice->SetRenderState(RenderState::Lighting, 0);
    g_pD3DDevice->SetRenderState(RenderState::CullMode, CULL_NONE);
    g_pD3DDevice->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    g_pD3DDevice->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, sizeof(V));
    for (V& v : tri) v = {5, 5, 5, 0xFFFF0000u};
    plat::Matrix away = plat::Matrix::Identity();
    away.m[3][0] = 10;
    g_pD3DDevice->SetTransform(TransformType::World, away);
  };
  const auto whole = Whole(frame);
  EXPECT_EQ(At(whole, 2, kSize - 3), 0xFFFFFFFFu) << "the triangle is there to see";
  EXPECT_TRUE(Frame(frame));
  EXPECT_EQ(g_pD3DDevice->ReadFrame(), whole);
}

// A kept painting in part of the frame lands where it was painted, and leaves the canvas blank:
// the next painting shows nothing of it.
TEST_F(FrameRepeat, AKeptPaintingLandsInPlaceAndLeavesTheCanvasBlank) {
  const Rect panel{10, 20, 40, 36}, other{44, 4, 60, 12};
  auto kept = [&] { Paint(panel, 0x0000FF, 91); };
  const auto whole = Whole(kept);
  EXPECT_EQ(At(whole, 10, 20), 0xFFFF0000u);
  EXPECT_EQ(At(whole, 39, 35), 0xFFFF0000u);
  EXPECT_EQ(At(whole, 9, 20), 0xFF000000u);
  EXPECT_EQ(At(whole, 10, 36), 0xFF000000u);
  for (int i = 0; i < 2; ++i) {
    Whole([] {});
    EXPECT_TRUE(Frame([&] { Paint(panel, 0x0000FF, 91 + i); }));
    EXPECT_EQ(g_pD3DDevice->ReadFrame(), whole);
  }
  auto plain = [&] { Paint(other, 0x00FF00, 0); };
  const auto expected = Whole(plain);
  EXPECT_EQ(At(expected, 20, 25), 0xFF000000u);
  Whole([] {});
  EXPECT_TRUE(Frame([&] { Paint(panel, 0x0000FF, 93); }));
  EXPECT_TRUE(Frame(plain));
  EXPECT_EQ(g_pD3DDevice->ReadFrame(), expected) << "nothing of the kept painting";
}

}  // namespace
