// Speech: every synthesised line goes through g_AquesTalkDll, which loads the speech library
// "ZuvAquesTalk2.dll" once, synthesises a text into an 8000 Hz 16-bit mono wave and plays it
// in SpeechSlot of its own stereo player. A new text cuts off the one sounding. Without the
// library every call does nothing.
#pragma once
#include <mutex>
#include <string>

#include "platform/library.h"
#include "sound/SoundPlay.h"

class CZuvAquesTalkDll2 {
 public:
  // The library's synthesis call, for tests that stand in for the library.
  using SyntheFn = unsigned char* (*)(const char* cp932, int speed, int* size);
  using FreeFn = void (*)(unsigned char*);

  CZuvAquesTalkDll2() = default;
  virtual ~CZuvAquesTalkDll2();
  CZuvAquesTalkDll2(const CZuvAquesTalkDll2&) = delete;
  CZuvAquesTalkDll2& operator=(const CZuvAquesTalkDll2&) = delete;

  // Loads the library (a missing one is not reported), puts the player on the stereo device
  // and opens it on m_hWnd when that is set.
  void LoadEngine();
  // Gives a pending wave back and unloads the library.
  void UnloadEngine();
  bool IsLoaded() const;
  // 1 when the wave was received and is playing; 0 when there was nothing to say, no wave,
  // or it could not be played.
  int Speak(const std::string& textUtf8);
  void StopSpeech();
  // A line still sounding.
  bool IsSpeaking() const;
  // The wave and its size in bytes, or null. The text is UTF-8.
  unsigned char* Synthesize(const std::string& textUtf8, int& size);
  void FreeWave(unsigned char* wave);
  // Sets SpeechSlot's volume and records it in m_nSlotVolume[100], when the slot holds a buffer.
  void SetSpeechVolume(int volume);
  // The text as it reaches the library (UTF-8), after the replacements; empty when nothing to say.
  static std::string PrepareText(const std::string& textUtf8);

  // Tests: use these in place of the library's exports (null to go back).
  void SetSynthesizerForTest(SyntheFn synthe, FreeFn freeWave);

  CSoundPlay m_Sound;
  const void* m_hWnd = nullptr;
  unsigned char* m_pWave = nullptr;
  int m_nSpeed = 100;
  plat::Library m_hDll;

 private:
  SyntheFn Synthe() const;
  FreeFn Free() const;
  mutable std::recursive_mutex m_Lock;
  SyntheFn m_testSynthe = nullptr;
  FreeFn m_testFree = nullptr;
};

extern CZuvAquesTalkDll2 g_AquesTalkDll;
