// The frame's calls into parts that live in other folders (the device, speech, the sound
// list, the music thread, the service library), one function each so the frame reads as a
// sequence of steps.
#pragma once
#include <string>

class CZuvGameDirectXNetBace;
class CTarvelDlg;

namespace frame_hooks {

// Display.
void CreateDevice(CZuvGameDirectXNetBace& window, int width, int height);
void ReleaseDevice();
bool DeviceReady();
void Clear(unsigned argb, float depth);
bool BeginScene();
void EndScene();
void SpriteBegin();
void SpriteEnd();
void Present();
bool BeginProbe();
bool EndProbe();

// Speech and sound.
void LoadSpeech();
void UnloadSpeech();
void StopSpeech();
void Speak(const std::string& text);
// A line still sounding or being made.
bool Speaking();
void BuildSoundCheckList();
void ApplySoundVolumes(const int (&stored)[50]);
void StoreSoundVolumes(int (&stored)[50]);

// Music thread.
void StartMusicThread();
void StopMusic();
void JoinMusicThread();

// Service library: asks for the user profile.
void EditUserInfo(CTarvelDlg& dlg);

// Tells older copies of the game to close (a run started by the lobby client).
void EndOtherInstances(CZuvGameDirectXNetBace& window);

}  // namespace frame_hooks
