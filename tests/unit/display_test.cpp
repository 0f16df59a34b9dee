// The display engine on the offscreen device: frames are read back and looked at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/StaticMessage.h"
#include "display/ZuvDirectX.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/harness.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "platform/readers/xmesh.h"

namespace fs = std::filesystem;
using namespace plat::gfx;

namespace {

const int g_headless = [] {
  setenv("TARVEL_PLATFORM", "headless", 1);
  return 0;
}();

void WriteFile(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// A 24-bit bitmap, rows bottom-up; pixels given top-down as 0xRRGGBB.
std::string Bmp24(int w, int h, const std::vector<uint32_t>& px) {
  int stride = (w * 3 + 3) & ~3;
  std::string f(54 + stride * h, '\0');
  auto put32 = [&](size_t o, uint32_t v) { for (int i = 0; i < 4; ++i) f[o + i] = char(v >> (8 * i)); };
  f[0] = 'B'; f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54); put32(14, 40); put32(18, w); put32(22, h);
  f[26] = 1; f[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = px[y * w + x];
      size_t o = 54 + static_cast<size_t>(h - 1 - y) * stride + x * 3;
      f[o] = char(c & 0xFF); f[o + 1] = char((c >> 8) & 0xFF); f[o + 2] = char((c >> 16) & 0xFF);
    }
  return f;
}

// Two quads facing the camera at -z: the left one's normals face the light, the right
// one's face away from it.
const char* kTwoQuads = R"(xof 0303txt 0032
Material White { 1.0;1.0;1.0;1.0;; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh Quads {
    8;
    -2.5;-1.0;0.0;, -2.5;1.0;0.0;, -0.5;1.0;0.0;, -0.5;-1.0;0.0;,
     0.5;-1.0;0.0;,  0.5;1.0;0.0;,  2.5;1.0;0.0;,  2.5;-1.0;0.0;;
    2; 4;0,1,2,3;, 4;4,5,6,7;;
    MeshNormals { 2; 0.0;0.0;-1.0;, 0.0;0.0;1.0;; 2; 4;0,0,0,0;, 4;1,1,1,1;; }
    MeshMaterialList { 1; 2; 0,0;; { White } }
  }
}
)";

struct Boxes {
  std::vector<std::string> texts, said;
  Boxes() {
    plat::BoxPresenter p;
    p.open = [this](const std::string& t, const std::string&, unsigned) {
      texts.push_back(t);
      said.push_back(plat::OpenBoxSaid());
    };
    plat::SetBoxPresenter(p);
  }
  ~Boxes() { plat::SetBoxPresenter({}); }
};

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TARVEL_GL_FAIL");
    unsetenv("TARVEL_GL_CAPS");
    dir_ = fs::temp_directory_path() / ("tarvel_display_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    CZuvDirectX::ReleaseDevice();
    unsetenv("TARVEL_GL_FAIL");
    unsetenv("TARVEL_GL_CAPS");
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  int Create(int w = 320, int h = 240) {
    screen_.m_nBackBufferWidth = w;
    screen_.m_nBackBufferHeight = h;
    return CZuvDirectX::CreateDevice(this, &screen_);
  }
  uint32_t Px(const std::vector<uint32_t>& f, int x, int y) { return f[static_cast<size_t>(y) * 320 + x]; }
  static int Grey(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }

  fs::path dir_, old_;
  CZuvDirectX screen_;
  Boxes boxes_;
};

TEST_F(Display, CreatesTheDeviceAtTheWantedSizeOrTheWindowsSize) {
  ASSERT_EQ(Create(), 1);
  EXPECT_EQ(screen_.m_bDeviceReady, 1);
  ASSERT_TRUE(g_pD3D && g_pD3DDevice && g_pD3DSprite && g_pBackBuffer);
  EXPECT_EQ(g_pD3DDevice->BackBufferWidth(), 320);
  EXPECT_EQ(g_pD3DDevice->BackBufferHeight(), 240);
  EXPECT_EQ(g_pD3DDevice->GetRenderState(RenderState::AlphaTestEnable), 1u);
  EXPECT_EQ(g_pD3DDevice->GetRenderState(RenderState::AlphaRef), 1u);
  EXPECT_EQ(g_pD3DDevice->GetRenderState(RenderState::AlphaFunc), static_cast<uint32_t>(CMP_GREATEREQUAL));
  EXPECT_EQ(g_pD3DDevice->GetRenderState(RenderState::CullMode), static_cast<uint32_t>(CULL_CCW));
  EXPECT_TRUE(boxes_.texts.empty());
  CZuvDirectX::ReleaseDevice();
  CZuvDirectX::ReleaseDevice();  // twice is harmless
  EXPECT_FALSE(g_pD3D || g_pD3DDevice || g_pD3DSprite || g_pBackBuffer);

  CZuvDirectX later;  // wanted size -1: the window's client size
  ASSERT_EQ(CZuvDirectX::CreateDevice(this, &later), 1);
  plat::Size win = plat::WindowSize();
  EXPECT_EQ(g_pD3DDevice->BackBufferWidth(), win.cx);
  EXPECT_EQ(g_pD3DDevice->BackBufferHeight(), win.cy);
}

TEST_F(Display, CreationFailuresShowTheirPassesAndMessages) {
  struct Case {
    const char* mode;
    int result;
    const char* box;  // empty: none
    int pauses;
    const char* last;
  } cases[] = {
      {"all", E_FAIL, "Direct3Dの作成に失敗しました", 0, "fail system"},
      {"1", E_FAIL, "DIRECT3Dデバイスの作成に失敗しました", 3, "fail ref sw"},
      {"hal", 1, "", 3, "ok ref hw 320x240"},
      {"sprite", E_FAIL, "DIRECT3DデバイスSpriteの作成に失敗しました", 0, "ok hal hw 320x240"},
      {"backbuffer", E_FAIL, "GetBackBufferの作成に失敗しました", 0, "ok hal hw 320x240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    setenv("TARVEL_GL_FAIL", c.mode, 1);
    boxes_.texts.clear();
    screen_.m_bDeviceReady = 0;
    EXPECT_EQ(Create(), c.result);
    EXPECT_EQ(screen_.m_bDeviceReady, c.result == 1 ? 1 : 0);
    if (*c.box) {
      ASSERT_EQ(boxes_.texts.size(), 1u);
      EXPECT_EQ(boxes_.texts[0], c.box);
    } else {
      EXPECT_TRUE(boxes_.texts.empty());
    }
    const auto& log = CreationLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "pause 100"), c.pauses);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.last);
    if (c.pauses == 3) {  // each pass tries both kinds of vertex processing before its pause
      std::vector<std::string> pass = {"fail hal hw", "fail hal sw", "pause 100"};
      EXPECT_TRUE(std::equal(pass.begin(), pass.end(), log.begin()));
    }
    // Whatever exists is released; drawing without it is skipped.
    CMaterial m;
    m.Draw();
    CZuvDirectX::ReleaseDevice();
  }
}

TEST_F(Display, LitMeshIsShadedByTheLight) {
  ASSERT_EQ(Create(), 1);
  WriteFile(dir_ / "model" / "quads.x", kTwoQuads);
  CMaterial m;
  ASSERT_EQ(m.LoadMesh("model", "quads.x", ""), 1);
  EXPECT_EQ(m.m_dwMaterials, 1u);
  m.m_vPos = {0, 0, 0};
  m.SetCamera(0, 0, -40, 0, 0, 0);
  g_pD3DDevice->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  ASSERT_EQ(g_pD3DDevice->BeginScene(), 1);
  m.Draw();
  g_pD3DDevice->EndScene();
  auto f = g_pD3DDevice->ReadFrame();
  // The light runs along (0, -1, 1): a face toward -z gets cos 45 degrees of it.
  int lit = Grey(Px(f, 103, 120)), away = Grey(Px(f, 217, 120));
  EXPECT_NEAR(lit, 180, 12);
  EXPECT_LT(away, 10);
  EXPECT_EQ(Px(f, 160, 120), 0xFF000000u);  // the gap between them
  // Seen from behind both faces are culled.
  m.SetCamera(0, 0, 40, 0, 0, 0);
  g_pD3DDevice->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  m.Draw();
  f = g_pD3DDevice->ReadFrame();
  EXPECT_EQ(Px(f, 103, 120), 0xFF000000u);
  EXPECT_EQ(Px(f, 217, 120), 0xFF000000u);
}

// Draws wholly beyond one side of the view are not given to the rasteriser; any other draw,
// even one whose every corner lies outside the view, still shows.
TEST_F(Display, OnlyDrawsBeyondOneSideOfTheViewAreLeftOut) {
  ASSERT_EQ(Create(), 1);
  Device& d = *g_pD3DDevice;
  struct V { float x, y, z; uint32_t colour; };
  auto lit = [](const std::vector<uint32_t>& f) {
    size_t n = 0;
    for (uint32_t c : f) n += (c & 0xFFFFFF) != 0;
    return n;
  };
  // The camera at the origin looks along +z, 90 degrees up and down.
  d.SetTransform(TransformType::View, plat::LookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}));
  d.SetTransform(TransformType::Projection, plat::PerspectiveFovLH(1.5707964f, 320.0f / 240.0f, 1.0f, 100.0f));
  d.SetTransform(TransformType::World, plat::Matrix::Identity());
  d.SetRenderState(RenderState::Lighting, 0);
  d.SetRenderState(RenderState::CullMode, CULL_NONE);
  d.SetTexture(0, nullptr);
  d.SetFVF(FVF_XYZ | FVF_DIFFUSE);
  struct Case {
    const char* what;
    V v[3];
    bool shows;
  } cases[] = {
      {"ahead", {{-1, -1, 5, ~0u}, {1, -1, 5, ~0u}, {0, 1, 5, ~0u}}, true},
      {"beyond the left edge", {{-30, -1, 5, ~0u}, {-20, -1, 5, ~0u}, {-25, 1, 5, ~0u}}, false},
      {"behind the camera", {{-1, -1, -5, ~0u}, {1, -1, -5, ~0u}, {0, 1, -5, ~0u}}, false},
      {"past the far plane", {{-1, -1, 200, ~0u}, {1, -1, 200, ~0u}, {0, 1, 200, ~0u}}, false},
      {"corners outside on three sides, across the middle", {{-40, -40, 5, ~0u}, {40, -40, 5, ~0u}, {0, 40, 5, ~0u}}, true},
      {"reaching from behind the camera", {{-1, -1, -5, ~0u}, {1, -1, 5, ~0u}, {0, 1, 5, ~0u}}, true},
  };
  for (const Case& c : cases) {
    d.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, c.v, sizeof(V));
    EXPECT_EQ(lit(d.ReadFrame()) > 0, c.shows) << c.what;
  }
  // A mesh whose box has corners outside on every side is drawn: the left quad seen from so
  // near that it fills the view.
  WriteFile(dir_ / "model" / "quads.x", kTwoQuads);
  CMaterial m;
  ASSERT_EQ(m.LoadMesh("model", "quads.x", ""), 1);
  m.m_vPos = {0, 0, 0};
  m.SetCamera(-1.5f, 0, -1.5f, -1.5f, 0, 0);
  d.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  m.Draw();
  EXPECT_EQ(lit(d.ReadFrame()), 320u * 240u);
  m.SetCamera(-1.5f, 0, -1.5f, -1.5f, 0, -3.0f);  // turned away: the quads lie behind
  d.Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  m.Draw();
  EXPECT_EQ(lit(d.ReadFrame()), 0u);
}

TEST_F(Display, ColourKeyedTexelIsNotDrawn) {
  // Top-left texel pure red (the pictures' key), the others green.
  WriteFile(dir_ / "pic" / "board.bmp", Bmp24(2, 2, {0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00}));
  struct Case { const char* caps; uint32_t keyed; } cases[] = {
      {"", 0xFF0000FFu},           // the blue clear colour shows through
      {"noalphage", 0xFF000000u},  // no alpha test: the keyed texel is black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    setenv("TARVEL_GL_CAPS", c.caps, 1);
    ASSERT_EQ(Create(), 1);
    CMaterial board;
    ASSERT_EQ(board.LoadBoard("pic", "board.bmp", 0xFFFF0000), 1);
    g_pD3DDevice->Clear(CLEAR_TARGET, 0xFF0000FF, 1.0f);
    g_pD3DSprite->Begin(0);
    g_pD3DSprite->SetTransform(plat::Scaling(50, 50, 1));
    g_pD3DSprite->Draw(board.m_pBoardTexture.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
    g_pD3DSprite->End();
    auto f = g_pD3DDevice->ReadFrame();
    EXPECT_EQ(Px(f, 10, 10), c.keyed);
    EXPECT_EQ(Px(f, 75, 25) & 0xFFFFFF00u, 0xFF00FF00u);  // green
    CZuvDirectX::ReleaseDevice();
  }
}

TEST_F(Display, BoardsShowTheirTextureUnderTheRacesBlendAndASpritePassRestoresState) {
  WriteFile(dir_ / "pic" / "board.bmp", Bmp24(2, 2, {0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00}));
  ASSERT_EQ(Create(), 1);
  CMaterial board, cam;
  ASSERT_EQ(board.LoadBoard("pic", "board.bmp", 0xFFFF0000), 1);
  // A board 4 x 4 units across facing the camera; texture row 0 at the top.
  const float q[4][5] = {{-2, 2, 0, 0, 0}, {2, 2, 0, 1, 0}, {2, -2, 0, 1, 1}, {-2, -2, 0, 0, 1}};
  for (int i = 0; i < 4; ++i) board.m_Quad[i] = {q[i][0], q[i][1], q[i][2], q[i][3], q[i][4]};
  cam.SetCamera(0, 0, -40, 0, 0, 0);
  auto frame = [&] {
    g_pD3DDevice->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FF, 1.0f);
    board.Draw();
    return g_pD3DDevice->ReadFrame();
  };
  // Lit without normals and modulated, a board is black where it is not keyed.
  auto f = frame();
  EXPECT_EQ(Px(f, 200, 160), 0xFF000000u);
  EXPECT_EQ(Px(f, 120, 80), 0xFF0000FFu);
  // The race's blend by texture alpha shows the texture itself.
  g_pD3DSprite->Begin(0);
  g_pD3DDevice->SetTextureStageState(0, TextureStageState::ColorOp, TOP_MODULATE);
  g_pD3DSprite->End();
  g_pD3DDevice->SetTextureStageState(0, TextureStageState::ColorOp, TOP_BLENDTEXTUREALPHA);
  g_pD3DSprite->Begin(0);
  g_pD3DDevice->SetTextureStageState(0, TextureStageState::ColorOp, TOP_MODULATE);  // undone at End
  g_pD3DSprite->End();
  EXPECT_EQ(g_pD3DDevice->GetTextureStageState(0, TextureStageState::ColorOp), TOP_BLENDTEXTUREALPHA);
  f = frame();
  EXPECT_EQ(Px(f, 200, 160) & 0xFFFFFF00u, 0xFF00FF00u);
  EXPECT_EQ(Px(f, 120, 80), 0xFF0000FFu);
}

// A sprite pass drawn before the 3D scene stays in front of it, as the race's heads-up display
// does: sprites lie at the nearest depth (its keyed texels write nothing).
TEST_F(Display, SpritesDrawnBeforeTheSceneStayInFrontOfIt) {
  WriteFile(dir_ / "pic" / "board.bmp", Bmp24(2, 2, {0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00}));
  ASSERT_EQ(Create(), 1);
  CMaterial hud, board, cam;
  ASSERT_EQ(hud.LoadBoard("pic", "board.bmp", 0xFFFF0000), 1);
  ASSERT_EQ(board.LoadBoard("pic", "board.bmp", 0xFFFF0000), 1);
  // A board far larger than the view, right in front of the camera.
  const float q[4][5] = {{-50, 50, 0, 0.5f, 0.5f}, {50, 50, 0, 1, 0.5f}, {50, -50, 0, 1, 1}, {-50, -50, 0, 0.5f, 1}};
  for (int i = 0; i < 4; ++i) board.m_Quad[i] = {q[i][0], q[i][1], q[i][2], q[i][3], q[i][4]};
  cam.SetCamera(0, 0, -40, 0, 0, 0);
  g_pD3DDevice->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF0000FF, 1.0f);
  g_pD3DSprite->Begin(0);
  g_pD3DSprite->SetTransform(plat::Scaling(50, 50, 1));
  g_pD3DSprite->Draw(hud.m_pBoardTexture.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
  g_pD3DSprite->End();
  board.Draw();
  auto f = g_pD3DDevice->ReadFrame();
  EXPECT_EQ(Px(f, 75, 25) & 0xFFFFFF00u, 0xFF00FF00u);  // the sprite's green texel is still there
  EXPECT_NE(Px(f, 10, 10), 0xFF0000FFu);                // its keyed texel let the board through
  EXPECT_NE(Px(f, 200, 160), 0xFF0000FFu);              // and the board covers the rest
}

TEST_F(Display, TimedTextLineHasItsOutline) {
  ASSERT_EQ(Create(), 1);
  auto countBlackAndWhite = [&](int outline) {
    CDispMessage line;
    line.m_nSize = 40;
    line.m_bOutline = outline;
    line.m_nX = 20;
    line.m_nY = 20;
    EXPECT_EQ(line.CreateFont(), 1);
    EXPECT_EQ(line.SetMessage("Hi", 2), 1);
    g_pD3DDevice->Clear(CLEAR_TARGET, 0xFF0000FF, 1.0f);
    line.Draw();
    auto f = g_pD3DDevice->ReadFrame();
    int black = 0, white = 0;
    for (uint32_t p : f) {
      black += p == 0xFF000000u;
      white += p == 0xFFFFFFFFu;
    }
    return std::make_pair(black, white);
  };
  auto plain = countBlackAndWhite(0);
  auto outlined = countBlackAndWhite(1);
  EXPECT_GT(plain.second, 50);
  EXPECT_EQ(plain.first, 0);
  EXPECT_GT(outlined.first, 50);
  EXPECT_GT(outlined.second, 20);

  CDispMessage empty;
  empty.m_bOutline = 1;
  empty.CreateFont();
  g_pD3DDevice->Clear(CLEAR_TARGET, 0xFF0000FF, 1.0f);
  empty.Draw();
  auto f = g_pD3DDevice->ReadFrame();
  EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](uint32_t p) { return p == 0xFF0000FFu; }));
}

TEST_F(Display, TimedTextLineKeepsItsTextForItsTime) {
  CDispMessage line;
  int64_t now = plat::CalendarTime();
  EXPECT_EQ(line.SetMessage("a", 2), 1);  // a new line always takes it
  struct Case { int64_t setAgo; int duration, seconds, taken; } cases[] = {
      {1, 2, 2, 0}, {2, 2, 2, 1}, {0, 2, -1, 1}, {0, 0, 5, 1}, {0, -1, 3, 1},
  };
  for (const Case& c : cases) {
    line.m_strText = "old";
    line.m_tSet = now - c.setAgo;
    line.m_nDuration = c.duration;
    EXPECT_EQ(line.SetMessage("new", c.seconds), c.taken);
    EXPECT_EQ(line.m_strText, c.taken ? "new" : "old");
  }
  EXPECT_EQ(line.SetMessageNow("now", 9), 1);
  EXPECT_EQ(line.m_strText, "now");
  // Size 8 takes the face's default height; size 40 gets height 40.
  line.m_nSize = 8;
  ASSERT_EQ(line.CreateFont(), 1);
  EXPECT_GT(line.m_pFont->Height(), 8);
  line.m_nSize = 40;
  ASSERT_EQ(line.CreateFont(), 1);
  EXPECT_EQ(line.m_pFont->Height(), 40);
}

TEST_F(Display, TextPanelMarksTheSelectedLineRed) {
  ASSERT_EQ(Create(), 1);
  auto panelFrame = [&](CStaticMessage& p) {
    g_pD3DDevice->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
    p.Draw(10, 10, 310, 210);
    return g_pD3DDevice->ReadFrame();
  };
  auto countIn = [&](const std::vector<uint32_t>& f, int y0, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 320; ++x) n += Px(f, x, y) == colour;
    return n;
  };
  const uint32_t red = 0xFFFF0000u, teal = 0xFF008080u, yellow = 0xFFFFFF80u;
  CStaticMessage p;
  p.m_nLines = 5;  // 200 pixels: 40 a line
  for (int i = 0; i < 5; ++i) p.m_strLine[i] = "Line " + std::to_string(i);
  p.m_nSelected = 2;
  auto f = panelFrame(p);
  EXPECT_EQ(Px(f, 100, 205), yellow);  // the fill
  EXPECT_EQ(Px(f, 10, 100), teal);     // the frame
  EXPECT_EQ(Px(f, 5, 100), 0xFF000000u);
  EXPECT_EQ(countIn(f, 0, 90, red), 0);
  EXPECT_GT(countIn(f, 90, 130, red), 30);  // line 2 starts 80 below the top
  EXPECT_EQ(countIn(f, 130, 240, red), 0);
  EXPECT_GT(countIn(f, 12, 50, teal), 38 * 4 + 30);  // text beside the frame's edges

  p.m_nSelected = -1;
  f = panelFrame(p);
  EXPECT_EQ(countIn(f, 0, 240, red), 0);

  p.m_nLines = 0;  // frame and fill, no text
  f = panelFrame(p);
  EXPECT_EQ(Px(f, 100, 130), yellow);
  EXPECT_EQ(countIn(f, 12, 200, teal), 188 * 4);  // the two side edges only

  // A display time hides the panel for good once it has passed.
  CStaticMessage timed;
  timed.SetText("x");
  timed.m_nShowTime = 5000;
  timed.m_dwShowTick = plat::GetTickCount() - 5001;
  timed.m_strPicture = "no\\such.bmp";
  f = panelFrame(timed);
  EXPECT_EQ(timed.m_bHidden, 1);
  EXPECT_EQ(Px(f, 100, 130), 0xFF000000u);
}

TEST_F(Display, PanelsOfChangingSizesAreEachDrawnWholeWhereTheyLie) {
  ASSERT_EQ(Create(), 1);
  // Larger, smaller, the same size elsewhere, then larger again: what is painted is sent at
  // its own size each time, and nothing of the panel before it stays.
  const Rect cases[] = {{10, 10, 310, 210}, {50, 50, 100, 80}, {200, 150, 250, 180}, {0, 100, 320, 240}};
  CStaticMessage p;
  p.m_nLines = 0;
  p.m_nPenWidth = 1;  // a frame inside the rectangle, not across its edge
  for (const Rect& r : cases) {
    g_pD3DDevice->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
    p.Draw(r.left, r.top, r.right, r.bottom);
    auto f = g_pD3DDevice->ReadFrame();
    int inside = 0, outside = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        (in ? inside : outside) += Px(f, x, y) != 0xFF000000u;
      }
    EXPECT_EQ(inside, (r.right - r.left) * (r.bottom - r.top)) << r.left << "," << r.top;
    EXPECT_EQ(outside, 0) << r.left << "," << r.top;
    // The frame on all four edges, the fill inside it.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (auto [x, y] : {std::pair{r.left, cy}, {r.right - 1, cy}, {cx, r.top}, {cx, r.bottom - 1}})
      EXPECT_EQ(Px(f, x, y), 0xFF008080u) << x << "," << y;
    EXPECT_EQ(Px(f, cx, cy), 0xFFFFFF80u);
    EXPECT_EQ(Px(f, r.right - 2, r.bottom - 2), 0xFFFFFF80u);
  }
}

TEST_F(Display, AnUnchangedPanelIsLaidAgainAndAnyChangeOrOtherPaintingShowsAnew) {
  ASSERT_EQ(Create(), 1);
  auto frame = [&](CStaticMessage& p, const Rect& r) {
    g_pD3DDevice->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
    p.Draw(r.left, r.top, r.right, r.bottom);
    return g_pD3DDevice->ReadFrame();
  };
  const Rect at{10, 10, 310, 120}, elsewhere{10, 120, 310, 230};
  CStaticMessage p, other;
  p.SetText("Line one");
  other.SetText("Another panel");
  const auto first = frame(p, at);
  // Each step against the frame a panel painted from scratch shows for the same content.
  struct Step {
    const char* what;
    std::function<void()> change;
    Rect where;
  };
  const Step steps[] = {
      {"unchanged", [] {}, at},
      {"new text", [&] { p.SetText("Line two"); }, at},
      {"moved", [] {}, elsewhere},
      {"selected", [&] { p.m_nSelected = 0; }, elsewhere},
      {"colour", [&] { p.m_crBack = 0x00FF00; }, elsewhere},
      {"after another panel", [&] { frame(other, at); }, elsewhere},
  };
  for (const Step& s : steps) {
    s.change();
    const auto got = frame(p, s.where);
    CStaticMessage fresh;
    fresh.m_strLine[0] = p.m_strLine[0];
    fresh.m_nSelected = p.m_nSelected;
    fresh.m_crBack = p.m_crBack;
    EXPECT_EQ(got, frame(fresh, s.where)) << s.what;
    EXPECT_EQ(got == first, &s == &steps[0]) << s.what;
    // Drawn again unchanged, the frame is the same.
    EXPECT_EQ(frame(p, s.where), got) << s.what;
  }
  CStaticMessage again;
  again.SetText("Line one");
  EXPECT_EQ(frame(again, at), first);
}

TEST(Canvas, PaintsKeptAcrossTheFrameWhicheverRowsComeFirstAndBlankAfterClear) {
  Canvas c(320, 240);
  // Below first, then above, then between: what was painted before stays.
  c.FillRect(Rect{200, 150, 250, 180}, 0x0000FF);
  c.FillRect(Rect{10, 10, 60, 40}, 0x00FF00);
  c.FillRect(Rect{0, 100, 320, 101}, 0xFF0000);
  struct Case { int x, y; uint32_t argb; } cases[] = {
      {200, 150, 0xFFFF0000u}, {249, 179, 0xFFFF0000u}, {10, 10, 0xFF00FF00u}, {59, 39, 0xFF00FF00u},
      {0, 100, 0xFF0000FFu}, {319, 100, 0xFF0000FFu}, {100, 70, 0}, {250, 179, 0}, {5, 239, 0}, {-1, 10, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(c.PixelAt(k.x, k.y), k.argb) << k.x << "," << k.y;
  EXPECT_EQ(c.DirtyRect().top, 10);
  EXPECT_EQ(c.DirtyRect().bottom, 180);
  ASSERT_NE(c.RowPixels(10), nullptr);
  EXPECT_EQ(c.RowPixels(179) - c.RowPixels(10), 169 * 320);  // one block, as the upload reads it
  c.Clear();
  for (const Case& k : cases) EXPECT_EQ(c.PixelAt(k.x, k.y), 0u) << k.x << "," << k.y;
  c.FillRect(Rect{0, 230, 10, 240}, 0xFFFFFF);
  EXPECT_EQ(c.PixelAt(9, 239), 0xFFFFFFFFu);
  EXPECT_EQ(c.PixelAt(10, 150), 0u);
}

TEST_F(Display, ShotWritesTheFrameAtTheDesktopSize) {
  ASSERT_EQ(Create(), 1);
  setenv("TARVEL_FRAMES", (dir_ / "frames").c_str(), 1);
  g_pD3DDevice->Clear(CLEAR_TARGET, 0xFF00FF00, 1.0f);
  g_pD3DDevice->Present();
  plat::detail::RunShot("../escape/one");
  unsetenv("TARVEL_FRAMES");
  fs::path png = dir_ / "frames" / "___escape_one.png";
  ASSERT_TRUE(fs::exists(png));
  Picture pic;
  ASSERT_TRUE(LoadPicture(png.string(), &pic));
  plat::Size desk = plat::DesktopSize();
  EXPECT_EQ(pic.width, desk.cx);
  EXPECT_EQ(pic.height, desk.cy);
  EXPECT_EQ(pic.pixels[pic.pixels.size() / 2], 0xFF00FF00u);
}

TEST_F(Display, MeshTextureNamesFollowTheirRules) {
  const char* mesh = R"(xof 0303txt 0032
Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 2; 3;0,1,2;, 3;0,2,1;;
  MeshMaterialList { 2; 2; 0,1;;
    Material { 1;0;0;1;; 8; 0;0;0;; 0;0;0;; TextureFilename { "wood.bmp"; } }
    Material { 0;1;0;1;; 8; 0;0;0;; 0;0;0;; } } }
)";
  WriteFile(dir_ / "m.x", mesh);
  for (const char* f : {"wood.bmp", "kwood.bmp", "sign.bmp"})
    WriteFile(dir_ / "material" / f, Bmp24(1, 1, {0x123456}));
  struct Case { const char* name; bool tex0, tex1; } cases[] = {
      {"", true, false}, {"k", true, false}, {"sign.bmp", true, true}, {"x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.texts.clear();
    CMaterial m;
    ASSERT_EQ(m.LoadMesh("", "m.x", c.name), 1);
    ASSERT_EQ(m.m_dwMaterials, 2u);
    EXPECT_EQ(m.m_pMaterials[0].ambient.r, 1.0f);  // ambient follows diffuse
    EXPECT_EQ(m.m_ppTextures[0] != nullptr, c.tex0);
    EXPECT_EQ(m.m_ppTextures[1] != nullptr, c.tex1);
    // "x" asks for "xwood.bmp", which is missing: one message; the untextured material asks nothing.
    EXPECT_EQ(boxes_.texts.size(), c.tex0 ? 0u : 1u);
  }
  boxes_.texts.clear();
  CMaterial m;
  ASSERT_EQ(m.LoadMesh("", "m.x", ""), 1);
  EXPECT_EQ(m.LoadMesh("", "missing.x", ""), E_FAIL);
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "ファイルの作成に失敗しました");
  EXPECT_EQ(boxes_.said.back(), boxes_.texts[0]);  // a box without words of its own says its text
  EXPECT_EQ(m.m_nMode, 2);  // the object stays as it was
  EXPECT_TRUE(m.m_pMesh);
  EXPECT_EQ(m.LoadTexture("pic", "none.bmp"), E_FAIL);
  EXPECT_EQ(boxes_.texts.back(), "pic\\none.bmpテクスチャの作成に失敗しました");
  EXPECT_EQ(boxes_.said.back(), "画像noneのテクスチャの作成に失敗しました");
  EXPECT_EQ(m.LoadBoard("pic", "none.bmp", 0xFFFF0000), E_FAIL);
  EXPECT_EQ(boxes_.texts.size(), 2u);  // boards fail silently
}

TEST_F(Display, ObjectsStartWithIdentityMatricesAndHiddenDrawsStillPlaceThem) {
  CMaterial m;
  for (const plat::Matrix* mx : {&m.m_mWorld, &m.m_mRotation, &m.m_mView, &m.m_mProj})
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(mx->m[i][j], i == j ? 1.0f : 0.0f);
  WriteFile(dir_ / "q.x", kTwoQuads);
  ASSERT_EQ(m.LoadMesh("", "q.x", ""), 1);
  m.m_bHide = 1;
  m.m_vPos = {5, 0, 7};
  m.m_fHeading = 1.0f;
  m.Draw();  // no device: the matrices are still set
  EXPECT_FLOAT_EQ(m.m_mWorld.m[3][0], 5);
  EXPECT_FLOAT_EQ(m.m_mWorld.m[3][2], 7);
  EXPECT_FLOAT_EQ(m.m_mRotation.m[0][0], std::cos(1.0f));
}

// A model drawn at many places material by material (the race's trees) shows the same frame
// as one drawn whole at each place in turn, and is left at the last place.
TEST_F(Display, AModelDrawnAtManyPlacesMaterialByMaterialShowsAsDrawnOneByOne) {
  ASSERT_EQ(Create(), 1);
  // Two quads a little apart in depth, each in a texture of its own. The places overlap on
  // the screen, one behind another, so that each place's parts cover those of the places
  // behind it; they do not cut through each other (where two depths tie, the later draw wins,
  // and the order of draws is what changes).
  const char* mesh = R"(xof 0303txt 0032
Mesh M { 8;
    -1.5;-1.0;0.0;, -1.5;1.0;0.0;, 0.5;1.0;0.0;, 0.5;-1.0;0.0;,
    -0.5;-0.5;0.3;, -0.5;1.5;0.3;, 1.5;1.5;0.3;, 1.5;-0.5;0.3;;
  2; 4;0,1,2,3;, 4;4,5,6,7;;
  MeshNormals { 1; 0.0;0.0;-1.0;; 2; 4;0,0,0,0;, 4;0,0,0,0;; }
  MeshTextureCoords { 8; 0;1;, 0;0;, 1;0;, 1;1;, 0;1;, 0;0;, 1;0;, 1;1;; }
  MeshMaterialList { 2; 2; 0,1;;
    Material { 1;1;1;1;; 8; 0;0;0;; 0;0;0;; TextureFilename { "bark.bmp"; } }
    Material { 1;1;1;1;; 8; 0;0;0;; 0;0;0;; TextureFilename { "leaf.bmp"; } } } }
)";
  WriteFile(dir_ / "m.x", mesh);
  WriteFile(dir_ / "material" / "bark.bmp", Bmp24(2, 2, {0x804020, 0x603010, 0x603010, 0x804020}));
  WriteFile(dir_ / "material" / "leaf.bmp", Bmp24(2, 2, {0x20A020, 0x108010, 0x108010, 0x20A020}));
  std::vector<RoadPiece> pieces(5);
  for (size_t i = 0; i < pieces.size(); ++i) {
    pieces[i].x = -2.0f + static_cast<float>(i);
    pieces[i].y = 0.2f * static_cast<float>(i % 2);
    pieces[i].z = 2.0f * static_cast<float>(i % 3);
    pieces[i].fHeading = 0.2f * static_cast<float>(i);
  }
  std::vector<const RoadPiece*> places;
  for (const RoadPiece& p : pieces) places.push_back(&p);
  auto frame = [&](bool together) {
    CMaterial m;
    EXPECT_EQ(m.LoadMesh("", "m.x", ""), 1);
    m.SetCamera(0, 0, -40, 0, 0, 0);
    g_pD3DDevice->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    if (together) {
      m.DrawAt(places);
    } else {
      for (const RoadPiece* p : places) {
        m.SetRoadPiece(*p);
        m.Draw();
      }
    }
    EXPECT_FLOAT_EQ(m.m_mWorld.m[3][0], pieces.back().x);
    EXPECT_FLOAT_EQ(m.m_mWorld.m[3][2], pieces.back().z);
    EXPECT_FLOAT_EQ(m.m_mRotation.m[0][0], std::cos(pieces.back().fHeading));
    return g_pD3DDevice->ReadFrame();
  };
  const auto oneByOne = frame(false), together = frame(true);
  size_t differ = 0;
  for (size_t i = 0; i < together.size(); ++i) differ += together[i] != oneByOne[i];
  EXPECT_EQ(differ, 0u);
  size_t bark = 0, leaf = 0;
  for (uint32_t c : together) {
    bark += ((c >> 16) & 0xFF) > ((c >> 8) & 0xFF);
    leaf += ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF) + 0x20;
  }
  EXPECT_GT(bark, 500u);
  EXPECT_GT(leaf, 500u);
  // Hidden, the model is still placed, as a hidden Draw() places it.
  CMaterial hidden;
  ASSERT_EQ(hidden.LoadMesh("", "m.x", ""), 1);
  hidden.m_bHide = 1;
  hidden.DrawAt(places);
  EXPECT_FLOAT_EQ(hidden.m_mWorld.m[3][0], pieces.back().x);
}

TEST_F(Display, TextIntoTexturesNeedsThirtyTwoBitTexelsAndBreaksEveryThreeCharacters) {
  const char* mesh = R"(xof 0303txt 0032
Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;
  MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "s.bmp"; } } } }
)";
  WriteFile(dir_ / "m.x", mesh);
  WriteFile(dir_ / "material" / "s.bmp", Bmp24(256, 256, std::vector<uint32_t>(256 * 256, 0)));
  CMaterial m;
  ASSERT_EQ(m.LoadMesh("", "m.x", ""), 1);
  ASSERT_TRUE(m.m_ppTextures[0]);
  m.DrawTextToTextures("AあいうB", 40, 10, 5, 0xFFFFFFFF);
  int pitch = 0;
  auto* texels = static_cast<uint32_t*>(m.m_ppTextures[0]->Lock(&pitch));
  int firstLine = 0, secondLine = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      if (texels[y * (pitch / 4) + x] != 0xFFFFFFFFu) continue;
      (y < 5 + 40 ? firstLine : secondLine)++;
    }
  m.m_ppTextures[0]->Unlock();
  EXPECT_GT(firstLine, 100);
  EXPECT_GT(secondLine, 50);  // "うB" on a second line

  // A 16-bit texture is left alone.
  auto t16 = CreateTexture(64, 64, Format::A1R5G5B5);
  m.m_ppTextures[0] = std::move(t16);
  m.DrawTextToTextures("ABC", 40, 0, 0, 0xFFFFFFFF);
  auto* b16 = static_cast<uint16_t*>(m.m_ppTextures[0]->Lock(&pitch));
  EXPECT_TRUE(std::all_of(b16, b16 + 64 * 64, [](uint16_t v) { return v == 0; }));
  m.m_ppTextures[0]->Unlock();
}

TEST(XMesh, FramesMaterialsAndSubsets) {
  const std::string text = R"(xof 0303txt 0032
template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; [...] }
// a comment
Frame Outer {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }
  Frame Inner {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1;; }
    Mesh Q {
      4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
      2; 3;0,1,2;, 4;0,1,2,3;;
      MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
      MeshMaterialList { 2; 2; 1,0;;
        Material Red { 1;0;0;0.5;; 12.5; 0.1;0.2;0.3;; 0;0;1;; TextureFilename { "car.png"; } }
        Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } }
    }
  }
}
)";
  plat::xmesh::XModel m;
  std::string err;
  ASSERT_TRUE(plat::xmesh::ParseXText(text.data(), text.size(), &m, &err)) << err;
  ASSERT_EQ(m.materials.size(), 2u);
  EXPECT_EQ(m.materials[0].textureFile, "car.png");
  EXPECT_FLOAT_EQ(m.materials[0].diffuse[3], 0.5f);
  EXPECT_FLOAT_EQ(m.materials[0].power, 12.5f);
  EXPECT_FLOAT_EQ(m.materials[0].specular[2], 0.3f);
  EXPECT_FLOAT_EQ(m.materials[0].emissive[2], 1.0f);
  EXPECT_EQ(m.materials[1].textureFile, "");
  ASSERT_EQ(m.faceMaterial.size(), 3u);  // a triangle and a quad split in two
  EXPECT_EQ(m.faceMaterial[0], 1u);
  EXPECT_EQ(m.faceMaterial[1], 0u);
  EXPECT_EQ(m.faceMaterial[2], 0u);
  EXPECT_TRUE(m.hasUVs);
  EXPECT_FALSE(m.hasNormals);
  // Both frames' translations are applied.
  EXPECT_FLOAT_EQ(m.positions[m.indices[0]].x, 10.0f);
  EXPECT_FLOAT_EQ(m.positions[m.indices[0]].y, 5.0f);

  std::vector<plat::gfx::MeshMaterial> mats;
  fs::path p = fs::temp_directory_path() / ("xmesh_" + std::to_string(getpid()) + ".x");
  WriteFile(p, text);
  auto mesh = plat::gfx::LoadMeshFromX(p.string(), &mats);
  fs::remove(p);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->NumSubsets(), 2u);
  EXPECT_EQ(mesh->NumFaces(), 3u);
  uint32_t face;
  float u, v, dist;
  // A ray through the quad from z = -1 toward +z hits it at distance 1 in |dir| units.
  EXPECT_TRUE(mesh->Intersect({10.5f, 5.5f, -1}, {0, 0, 1}, &face, &u, &v, &dist));
  EXPECT_FLOAT_EQ(dist, 1.0f);
  EXPECT_FALSE(mesh->Intersect({20, 20, -1}, {0, 0, 1}, &face, &u, &v, &dist));
}

TEST(XMesh, MalformedFilesFailCleanly) {
  const std::string good = "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
  const std::string bad[] = {
      "",
      "xof 0303bin 0032 binary",
      "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;; 1; 3;0,1,2;; }",          // too few vertices
      "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }",   // index out of range
      "xof 0303txt 0032\nMesh M { 99999999999; }",
      "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;",    // unclosed
      "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,5;; } }",
      "xof 0303txt 0032\n" + std::string(200, '{'),
  };
  plat::xmesh::XModel m;
  std::string err;
  EXPECT_TRUE(plat::xmesh::ParseXText(good.data(), good.size(), &m, &err)) << err;
  for (const auto& b : bad) {
    EXPECT_FALSE(plat::xmesh::ParseXText(b.data(), b.size(), &m, &err)) << b;
    EXPECT_TRUE(m.indices.empty());
  }
  // Face materials that name no material fall to the first one (found by fuzzing: -2 was
  // converted to an unsigned number).
  const std::string badMaterials =
      "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
      "MeshMaterialList { 1; 1; -2;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }";
  plat::xmesh::XModel withBad;
  ASSERT_TRUE(plat::xmesh::ParseXText(badMaterials.data(), badMaterials.size(), &withBad, &err)) << err;
  ASSERT_EQ(withBad.faceMaterial.size(), 1u);
  EXPECT_EQ(withBad.faceMaterial[0], 0u);
}

TEST(Pictures, BitmapsAndPngsByContent) {
  std::string bmp = Bmp24(3, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112});
  Picture pic;
  ASSERT_TRUE(DecodePicture(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &pic));
  EXPECT_EQ(pic.width, 3);
  EXPECT_EQ(pic.height, 2);
  EXPECT_EQ(pic.pixels[0], 0xFF010203u);  // top-left, though stored bottom-up
  EXPECT_EQ(pic.pixels[5], 0xFF101112u);
  // A PNG written under a ".bmp" name is still read.
  fs::path p = fs::temp_directory_path() / ("pic_" + std::to_string(getpid()) + ".bmp");
  ASSERT_TRUE(WritePng(p.string(), 3, 2, pic.pixels.data(), false));
  Picture back;
  ASSERT_TRUE(LoadPicture(p.string(), &back));
  fs::remove(p);
  EXPECT_EQ(back.pixels, pic.pixels);
  // Truncations and lies in the header fail without reading past the end.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{40}, size_t{60}, bmp.size() - 1}) {
    EXPECT_FALSE(DecodePicture(reinterpret_cast<const uint8_t*>(bmp.data()), cut, &pic)) << cut;
  }
  std::string huge = bmp;
  huge[18] = '\xFF'; huge[19] = '\xFF'; huge[20] = '\x00'; huge[21] = '\x01';
  EXPECT_FALSE(DecodePicture(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), &pic));
  // Sizes become powers of two: padded without a filter, stretched with one.
  WriteFile(fs::temp_directory_path() / "pow2.bmp", Bmp24(3, 5, std::vector<uint32_t>(15, 0x00FF00)));
  auto padded = CreateTextureFromFileEx((fs::temp_directory_path() / "pow2.bmp").string(), 0, 0, Format::Unknown,
                                        Filter::None, 0);
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->Width(), 4);
  EXPECT_EQ(padded->Height(), 8);
  EXPECT_EQ(padded->SourceWidth(), 3);
  int pitch;
  auto* t = static_cast<uint32_t*>(padded->Lock(&pitch));
  EXPECT_EQ(t[0], 0xFF00FF00u);
  EXPECT_EQ(t[3], 0u);  // padding
  padded->Unlock();
  fs::remove(fs::temp_directory_path() / "pow2.bmp");
}

}  // namespace
