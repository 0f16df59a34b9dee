#include "app/FrameHooks.h"

#include <string>

#include "app/DialogBase.h"
#include "app/TarvelDlg.h"
#include "display/ZuvDirectX.h"
#include "platform/ipc.h"
#include "sound/AquesTalk.h"
#include "sound/SoundCheckList.h"
#include "sound/SoundVolume.h"
#include "sound/WavPlayThread.h"

namespace frame_hooks {

void CreateDevice(CZuvGameDirectXNetBace& window, int width, int height) {
  CZuvDirectX& page = window.m_DXMenu;
  if (width > 0) {
    page.m_nBackBufferWidth = width;
    page.m_nBackBufferHeight = height;
  }
  CZuvDirectX::CreateDevice(&window, &page);
  page.m_hWnd = &window;
}
void ReleaseDevice() { CZuvDirectX::ReleaseDevice(); }
bool DeviceReady() { return g_pD3DDevice && g_pD3DSprite; }
void Clear(unsigned argb, float depth) {
  g_pD3DDevice->Clear(plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, argb, depth);
}
bool BeginScene() { return g_pD3DDevice->BeginScene() == 1; }
void EndScene() { g_pD3DDevice->EndScene(); }
void SpriteBegin() { g_pD3DSprite->Begin(0); }
void SpriteEnd() { g_pD3DSprite->End(); }
void Present() { g_pD3DDevice->Present(); }
bool BeginProbe() { return g_pD3DDevice->BeginProbe(); }
bool EndProbe() { return g_pD3DDevice->EndProbe(); }

void LoadSpeech() {
  g_AquesTalkDll.m_hWnd = g_pMainDlg;  // the main window is the handle of the one game window
  g_AquesTalkDll.LoadEngine();
}
void UnloadSpeech() { g_AquesTalkDll.UnloadEngine(); }
void StopSpeech() { g_AquesTalkDll.StopSpeech(); }
void Speak(const std::string& text) { g_AquesTalkDll.Speak(text); }
bool Speaking() { return g_AquesTalkDll.IsSpeaking(); }
void BuildSoundCheckList() { ::BuildSoundCheckList(g_SoundVolume); }
void ApplySoundVolumes(const int (&stored)[50]) { LoadSoundVolumes(stored); }
void StoreSoundVolumes(int (&stored)[50]) {
  for (int i = 0; i < 50; ++i) stored[i] = g_nSoundVol[i];
}

void StartMusicThread() { g_WavPlayThread.CreateThread(); }
void StopMusic() { g_WavPlayThread.Stop(); }
// The thread finishes what was asked of it and ends before the audio device closes.
void JoinMusicThread() { g_WavPlayThread.Join(); }

void EditUserInfo(CTarvelDlg& dlg) { dlg.EditUserInfo(); }

void EndOtherInstances(CZuvGameDirectXNetBace& window) {
  // Every other window of the session is told to end; only a game answers the message.
  for (uint32_t other : plat::ipc::ListWindows())
    if (other != window.m_Lobby.m_hOwnWnd)
      plat::ipc::PostRegisteredMessage(other, window.m_Lobby.m_hOwnWnd, "G_MESSAGE_ID_APL_END");
}

}  // namespace frame_hooks
