/*
 * Creates and releases the graphics system, the device, and the sprite and back buffer that depend
 * on it. CreateDevice fills the four globals in order of dependence and stops with a message box
 * at the first failure, leaving what it has already made in place. ReleaseDevice clears them in
 * reverse and can run after such a partial start.
 */
#include "display/ZuvDirectX.h"

#include <string>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/platform.h"

using namespace plat::gfx;

// Declared in order of dependence: static objects are destroyed in reverse, so at exit the back
// buffer and sprite go before the device.
std::unique_ptr<Direct3D> g_pD3D;
std::unique_ptr<Device> g_pD3DDevice;
std::unique_ptr<Sprite> g_pD3DSprite;
std::unique_ptr<Surface> g_pBackBuffer;

namespace {
int Fail(const char* text) {
  plat::MessageBox(text, plat::ProgramName(), plat::MB_OK);
  return E_FAIL;
}
constexpr int kPasses = 3;
constexpr uint32_t kPassPauseMs = 100;
}  // namespace

CZuvDirectX::CZuvDirectX() : m_nStartSec(plat::GetTickCount() / 1000) {}

int CZuvDirectX::CreateDevice(HWND window, CZuvDirectX* screen) {
  g_pD3D = Direct3DCreate();
  if (!g_pD3D) return Fail("Direct3Dの作成に失敗しました");

  PresentParameters pp;
  // The width alone decides whether the screen's size is used; otherwise the defaults of
  // PresentParameters stand.
  if (screen && screen->m_nBackBufferWidth > 0) {
    pp.backBufferWidth = screen->m_nBackBufferWidth;
    pp.backBufferHeight = screen->m_nBackBufferHeight;
  }
  // A machine whose hardware device is busy may free it a moment later: three passes.
  for (int pass = 0; pass < kPasses && !g_pD3DDevice; ++pass) {
    // Hardware vertex processing is tried before software in each pass, so a busy machine gets six
    // attempts and 300 ms of pauses before the slow reference device is tried.
    g_pD3DDevice = g_pD3D->CreateDevice(DeviceType::Hal, window, CREATE_HARDWARE_VERTEXPROCESSING, pp);
    if (!g_pD3DDevice)
      g_pD3DDevice = g_pD3D->CreateDevice(DeviceType::Hal, window, CREATE_SOFTWARE_VERTEXPROCESSING, pp);
    if (!g_pD3DDevice) {
      LogCreation("pause " + std::to_string(kPassPauseMs));
      plat::Sleep(kPassPauseMs);
    }
  }
  if (!g_pD3DDevice)
    g_pD3DDevice = g_pD3D->CreateDevice(DeviceType::Ref, window, CREATE_HARDWARE_VERTEXPROCESSING, pp);
  if (!g_pD3DDevice)
    g_pD3DDevice = g_pD3D->CreateDevice(DeviceType::Ref, window, CREATE_SOFTWARE_VERTEXPROCESSING, pp);
  if (!g_pD3DDevice) return Fail("DIRECT3Dデバイスの作成に失敗しました");

  Light light;
  light.diffuse = {1, 1, 1, 0};
  light.specular = {1, 1, 1, 0};
  light.direction = plat::Normalize(plat::Vec3{0, -1, 1});
  light.range = 20.0f;
  g_pD3DDevice->SetLight(0, light);
  g_pD3DDevice->LightEnable(0, true);

  g_pD3DDevice->SetRenderState(RenderState::CullMode, CULL_CCW);
  g_pD3DDevice->SetRenderState(RenderState::Lighting, 1);
  g_pD3DDevice->SetRenderState(RenderState::ZEnable, 1);

  Caps caps;
  g_pD3DDevice->GetDeviceCaps(&caps);
  // With reference 1, only alpha 0 fails the test, so colour-keyed texels leave neither colour nor
  // depth behind.
  if (caps.alphaCmpCaps & PCMPCAPS_GREATEREQUAL) {
    g_pD3DDevice->SetRenderState(RenderState::AlphaRef, 1);
    g_pD3DDevice->SetRenderState(RenderState::AlphaTestEnable, 1);
    g_pD3DDevice->SetRenderState(RenderState::AlphaFunc, CMP_GREATEREQUAL);
  }

  g_pD3DSprite = g_pD3D->CreateSprite(g_pD3DDevice.get());
  if (!g_pD3DSprite) return Fail("DIRECT3DデバイスSpriteの作成に失敗しました");
  g_pBackBuffer = g_pD3DDevice->GetBackBuffer();
  if (!g_pBackBuffer) return Fail("GetBackBufferの作成に失敗しました");

  // Set last, so the flag means that sprite and back buffer exist too.
  if (screen) screen->m_bDeviceReady = 1;
  return 1;
}

void CZuvDirectX::ReleaseDevice() {
  g_pBackBuffer.reset();
  g_pD3DSprite.reset();
  g_pD3DDevice.reset();
  g_pD3D.reset();
}
