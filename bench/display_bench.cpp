// One frame of the race's size on the offscreen device: 200 textured meshes of 500
// triangles, 20 sprites and a text panel at 1280 x 1024. The goal is under 10 ms a frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/StaticMessage.h"
#include "display/ZuvDirectX.h"
#include "platform/graphics.h"

namespace fs = std::filesystem;
using namespace plat::gfx;

namespace {

// The offscreen device: chosen before anything asks which backend runs.
const int g_headless = [] {
  // The last argument 0 keeps a value already set in the environment, so another backend can still
  // be chosen from the shell.
  setenv("TARVEL_PLATFORM", "headless", 0);
  return 0;
}();

// A strip of 250 quads (500 triangles) bent into a ring, with normals and texture coordinates.
std::string RingMesh() {
  // Vertices are written in pairs around the ring, the even index at y = -1 and the odd one at y =
  // 1. The pair at i = n repeats the position of pair 0, giving 502 vertices, so that the last
  // quad can end at texture u = 1 instead of running back to 0.
  std::ostringstream o;
  const int n = 250;
  o << "xof 0303txt 0032\nMesh Ring {\n" << 2 * (n + 1) << ";\n";
  for (int i = 0; i <= n; ++i) {
    double a = 2 * M_PI * i / n;
    for (int k = 0; k < 2; ++k)
      o << std::cos(a) << ";" << (k ? 1.0 : -1.0) << ";" << std::sin(a) << (i == n && k == 1 ? ";;\n" : ";,\n");
  }
  o << n << ";\n";
  // Quad i joins pair i to pair i + 1 in order around its edge: quad 0 is 0,1,3,2. The closing
  // quad, 249, uses 498,499,501,500, so no index has to wrap.
  for (int i = 0; i < n; ++i)
    o << "4;" << 2 * i << "," << 2 * i + 1 << "," << 2 * i + 3 << "," << 2 * i + 2 << (i == n - 1 ? ";;\n" : ";,\n");
  // The normals point inwards, towards the ring's axis, and share the vertex numbering, so the
  // same face list is written again.
  o << "MeshNormals {\n" << 2 * (n + 1) << ";\n";
  for (int i = 0; i <= n; ++i) {
    double a = 2 * M_PI * i / n;
    for (int k = 0; k < 2; ++k)
      o << -std::cos(a) << ";0;" << -std::sin(a) << (i == n && k == 1 ? ";;\n" : ";,\n");
  }
  o << n << ";\n";
  for (int i = 0; i < n; ++i)
    o << "4;" << 2 * i << "," << 2 * i + 1 << "," << 2 * i + 3 << "," << 2 * i + 2 << (i == n - 1 ? ";;\n" : ";,\n");
  o << "}\nMeshTextureCoords {\n" << 2 * (n + 1) << ";\n";
  for (int i = 0; i <= n; ++i)
    for (int k = 0; k < 2; ++k) o << double(i) / n << ";" << k << (i == n && k == 1 ? ";;\n" : ";,\n");
  o << "}\nMeshMaterialList { 1; " << n << ";";
  for (int i = 0; i < n; ++i) o << "0" << (i == n - 1 ? ";;" : ",");
  o << "\nMaterial { 0.8;0.8;0.8;1.0;; 5.0; 0;0;0;; 0;0;0;; TextureFilename { \"ring.png\"; } } }\n}\n";
  return o.str();
}

// Builds what a frame needs once, so that Frame only draws. The constructor returns early when the
// device, a mesh or the sprite fails; ok then stays false and the destructor still cleans up.
struct Scene {
  fs::path dir;
  CZuvDirectX screen;
  std::vector<std::unique_ptr<CMaterial>> meshes;
  std::unique_ptr<CMaterial> sprite;
  CStaticMessage panel;
  CDispMessage line;
  CMaterial camera;
  bool ok = false;

  Scene() {
    dir = fs::temp_directory_path() / ("tarvel_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "material");
    fs::current_path(dir);
    std::ofstream(dir / "ring.x") << RingMesh();
    std::vector<uint32_t> px(128 * 128);
    // 1024 pixels are 8 rows of 128, so the two quotients change every 8 columns and every 8 rows:
    // a checkerboard of 8 x 8 squares.
    for (int i = 0; i < 128 * 128; ++i) px[i] = ((i / 8 + i / 1024) % 2) ? 0xFFFFFFFF : 0xFF3060C0;
    WritePng((dir / "material" / "ring.png").string(), 128, 128, px.data(), false);
    WritePng((dir / "icon.png").string(), 128, 128, px.data(), false);
    screen.m_nBackBufferWidth = 1280;
    screen.m_nBackBufferHeight = 1024;
    if (CZuvDirectX::CreateDevice(&screen, &screen) != 1) return;
    for (int i = 0; i < 200; ++i) {
      auto m = std::make_unique<CMaterial>();
      if (m->LoadMesh(dir.string(), "ring.x", "") != 1) return;
      // A grid of 20 columns and 10 rows about the origin: x runs from -57 to 57 and y from -22 to
      // 23.
      m->m_vPos = {static_cast<float>((i % 20) * 6 - 57), static_cast<float>((i / 20) * 5 - 22), 0};
      m->m_fHeading = 0.1f * i;
      meshes.push_back(std::move(m));
    }
    sprite = std::make_unique<CMaterial>();
    if (sprite->LoadBoard(dir.string(), "icon.png", 0xFFFF0000) != 1) return;
    panel.m_nLines = 5;
    for (int i = 0; i < 5; ++i) panel.m_strLine[i] = "ライン " + std::to_string(i) + " 次のカーブは右です";
    panel.m_nSelected = 1;
    panel.m_pFont = CreatePointFont(500, "ＭＳ ゴシック");
    line.m_nSize = 50;
    line.m_bOutline = 1;
    line.CreateFont();
    line.SetMessage("1:23.45", 0);
    camera.SetCamera(0, 0, -600, 0, 0, 0);
    ok = true;
  }
  ~Scene() {
    meshes.clear();
    CZuvDirectX::ReleaseDevice();
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The meshes come first, then the sprites and the panel inside one sprite batch, and the
  // outlined line after that batch has ended.
  void Frame() {
    Device* d = g_pD3DDevice.get();
    d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    d->BeginScene();
    camera.SetCamera(0, 0, -600, 0, 0, 0);
    for (auto& m : meshes) m->Draw();
    g_pD3DSprite->Begin(0);
    for (int i = 0; i < 20; ++i) {
      // The 20 sprites stand in one row, x from 40 to 1180, and share one texture.
      g_pD3DSprite->SetTransform(plat::Translation(40.0f + 60 * i, 40.0f, 0));
      g_pD3DSprite->Draw(sprite->m_pBoardTexture.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
    }
    panel.Draw(5, 700, 1275, 1020);
    g_pD3DSprite->End();
    line.Draw();
    d->EndScene();
    d->Present();
  }
};

// The scene is built before the timed loop, so creating the device and loading files stay out of
// the figure.
void BM_RaceSizedFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.ok) {
    state.SkipWithError("no offscreen device");
    return;
  }
  scene.Frame();  // first use sends the meshes and textures to the GPU
  for (auto _ : state) scene.Frame();
  state.SetLabel("1280x1024, 200 meshes x 500 triangles, 20 sprites, text panel");
}
BENCHMARK(BM_RaceSizedFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
