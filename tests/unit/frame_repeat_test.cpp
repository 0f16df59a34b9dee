// A frame that repeats the last one is not drawn again, and one that changes in places is
// drawn there only; either way the back buffer ends as a whole redraw would leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "display/ZuvDirectX.h"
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
