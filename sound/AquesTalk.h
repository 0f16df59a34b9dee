// Speech: every synthesised line goes through g_AquesTalkDll, which loads the speech library
// "ZuvAquesTalk2.dll" once, synthesises a text into an 8000 Hz 16-bit mono wave and plays it
// in SpeechSlot of its own stereo player. A new text cuts off the one sounding. Without the
// library every call does nothing.
//
// Once the engine is loaded, synthesis runs on a worker thread of its own, so that a line
// costs the game tick nothing; the line plays as soon as its wave is ready. Headless, Speak
// waits for the worker, so a line starts at the virtual time it was asked for.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/library.h"
#include "platform/thread_queue.h"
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
  // 1 when the wave was received and is playing (with the worker: when it is being made);
  // 0 when there was nothing to say, no wave, or it could not be played.
  int Speak(const std::string& textUtf8);
  void StopSpeech();
  // A line still sounding, or still being made.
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
  // Synthesises and plays `text` unless a later line or a stop came in between.
  int SpeakNow(const std::string& text, unsigned generation);
  void Work();
  mutable std::recursive_mutex m_Lock;  // the library's calls
  // The line asked for and the speech slot, shared with the worker.
  struct Job {
    unsigned generation = 0;
    std::string text;
  };
  mutable std::recursive_mutex m_JobLock;
  std::optional<Job> m_Job;
  bool m_bMaking = false;     // the worker synthesises a line
  unsigned m_nGeneration = 0; // counts lines and stops: a wave made for an older one is dropped
  std::pair<unsigned, int> m_LastDone{0, 0};  // the last line the worker finished, and Speak's result
  plat::ThreadQueue m_Queue;
  std::thread m_Worker;
  SyntheFn m_testSynthe = nullptr;
  FreeFn m_testFree = nullptr;
};

extern CZuvAquesTalkDll2 g_AquesTalkDll;
