#include "app/FrameHooks.h"

#include <cstdio>
#include <set>
#include <string>

#include "app/DialogBase.h"
#include "platform/trace.h"
#include "sound/AquesTalk.h"
#include "sound/WavPlayThread.h"

namespace frame_hooks {

void NotBuilt(const char* what) {
  static std::set<std::string> told;
  if (!told.insert(what).second) return;
  plat::Trace("log").Str("text", std::string(what) + ": not built yet").Emit();
}

void CreateDevice(CZuvGameDirectXNetBace&, int, int) { NotBuilt("CreateDevice"); }
void ReleaseDevice() {}
bool DeviceReady() { return false; }
void Clear(unsigned, float) {}
bool BeginScene() { return false; }
void EndScene() {}
void SpriteBegin() {}
void SpriteEnd() {}
void Present() {}

void LoadSpeech() { NotBuilt("LoadEngine"); }
void UnloadSpeech() {}
void StopSpeech() { g_AquesTalkDll.StopSpeech(); }
void BuildSoundCheckList() { NotBuilt("BuildSoundCheckList"); }
void ApplySoundVolumes(const int (&)[50]) { NotBuilt("g_nSoundVol"); }
void StoreSoundVolumes(int (&)[50]) {}

void StartMusicThread() { NotBuilt("g_WavPlayThread"); }
void StopMusic() { g_WavPlayThread.Stop(); }
void JoinMusicThread() {}

void EditUserInfo(CTarvelDlg&) { NotBuilt("EditUserInfo"); }

void OnOtherMessage(CZuvGameDirectXNetBace&, const plat::Message&) {}
void EndOtherInstances(CZuvGameDirectXNetBace&) { NotBuilt("EndOtherInstances"); }

}  // namespace frame_hooks
