// Sound: the sound player every 3D object, screen, commentary and the speech wrapper embed,
// the sound file reader, the volumes and the speech wrapper. Built on platform/audio.h.
//
// CSoundPlay owns 101 numbered slots (0..100). Device 0 plays positional sound (3D, heard
// through g_pListener), device 1 plain stereo sound with pan. Slot 0 can serve as the phrase
// buffer that recorded clips are appended into; slot 100 takes synthesised speech.
// Every slot number is bounded: an index outside 0..100 does nothing and reports failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/audio.h"


constexpr int kSoundSlots = 101;
constexpr int PhraseBuffer = 0;
constexpr int SpeechSlot = 100;
// A speech cut off fades out over this many ms instead of stepping to silence.
constexpr int kSpeechFadeMs = 5;

// The two devices: 0 positional, 1 stereo. Both stand for the one audio device of the
// platform; an entry is set once that kind was opened on a window.
extern plat::AudioDevice* g_pDirectSound[2];
// The 3D listener, made on the first 3D load; null until then.
extern plat::AudioListener* g_pListener;
// The frequency the first SetFrequency of the run read from its buffer; 0 until then.
extern uint32_t g_dwBaseFrequency;

// Whether the file exists as given, upper-cased or lower-cased.
bool FileExistsAnyCase(const std::string& name);

class CSoundPlay {
 public:
  CSoundPlay();
  virtual ~CSoundPlay();
  CSoundPlay(const CSoundPlay&) = delete;
  CSoundPlay& operator=(const CSoundPlay&) = delete;

  // Opens the device of m_nDevice. 1 when it is there; 0 without a window or without a
  // sound device (every later play then fails quietly).
  int OpenDevice(const void* hWnd);

  // Loads `file` (or, when empty, the file registered under `slot`) into the slot.
  // S_OK when a wave is in the slot; E_FAIL otherwise (".mid" files are not supported).
  HRESULT LoadSound(const std::string& file, int slot, int trim);
  // 1 when the slot is playing, 0 without a device or when nothing could be loaded.
  int Play(int slot, int loop, int reload);
  void SetVolume(int slot, int volume);
  void SetFrequency(int slot, uint32_t hz);
  // 0 without a listener or on the stereo device; else moves the listener and returns 1.
  // The velocity is the listener's own, in the units of SetVelocity; still unless given.
  int SetListener(float x, float y, float z, float fx, float fy, float fz, float vx = 0, float vy = 0, float vz = 0);
  int FindKey(unsigned key) const;
  // The registered file of `key`, read and trimmed; empty when there is none.
  std::vector<uint8_t> ReadTrimmedWav(unsigned key, size_t& length);

  // The phrase buffer in slot 0.
  HRESULT ClearPhraseBuffer();
  // Copies the clip of `slot` into slot 0 at the write position (appending) or at its start.
  // A clip longer than the room left is cut at the end of slot 0.
  HRESULT AppendClip(int slot, int append);
  // The keys of the clips in the phrase buffer since it was last cleared, in the order heard.
  const std::vector<unsigned>& PhraseClips() const { return m_arPhraseClips; }
  // Where each of those clips ends, in ms from the phrase's start.
  const std::vector<int>& PhraseClipEnds() const { return m_arPhraseClipEnds; }
  // The phrase assembled so far: the bytes up to the write position.
  std::vector<uint8_t> PhraseSamples() const;
  // Puts a phrase kept from PhraseSamples back into the phrase buffer, with its clips.
  HRESULT RestorePhrase(const std::vector<uint8_t>& samples, const std::vector<unsigned>& clips,
                        const std::vector<int>& clipEnds = {});
  // The phrase's length in ms, from its write position.
  int PhraseMs() const;
  // Plays raw 8000 Hz 16-bit mono samples once in SpeechSlot, cutting off what sounds there.
  HRESULT PlayPcmInSpeechSlot(const void* data, size_t size);
  int PumpQueue();

  // What the owners do on a slot's buffer; all bounded and traced.
  void StopSlot(int slot);
  // Lets the slot's buffer go, silencing it (not traced: StopSlot says the stop); the next
  // play loads the file again.
  void FreeSlot(int slot);
  void SetPan(int slot, int pan);
  unsigned GetStatus(int slot) const;       // plat::SOUND_STATUS_* bits; 0 when empty
  void SetCurrentPosition(int slot, size_t byte);
  int SetPosition(int slot, float x, float y, float z);  // 0 without a 3D buffer
  int SetVelocity(int slot, float x, float y, float z);  // 0 without a 3D buffer; not traced
  int GetVolume(int slot) const;
  bool HasBuffer(int slot) const;
  bool Has3DBuffer(int slot) const;
  // Registers `file` under `key` (the slot it loads into); the value is carried, not read.
  void AddFile(unsigned key, const std::string& file, unsigned value);

  int m_nDevice = 0;
  // The distance law of this player's positional slots, set as each loads: full level up to
  // the first, falling as 1/d to the second, and no quieter beyond it. A nearer sound is
  // louder over all the distances a race hears things at.
  float m_fMinDistance = 5.0f, m_fMaxDistance = 400.0f;
  // The phrase buffer's changes are heard only from its next play: a phrase can be put
  // together while the last one still sounds (the commentary sets it).
  bool m_bHoldPhrase = false;
  std::vector<unsigned> m_QueueSlots, m_QueueFlags;
  int m_nLastSlot = -1;
  int m_bMidi = 0;
  std::string m_strFolder;
  std::vector<std::string> m_strFiles;
  std::vector<unsigned> m_nKeys;
  std::vector<unsigned> m_nValues;

  // Per slot. Prefer the slot operations above: they bound the index and trace.
  plat::SoundBuffer m_pDSBuffer[kSoundSlots];
  bool m_pDS3DBuffer[kSoundSlots] = {};
  size_t m_dwBufferBytes[kSoundSlots] = {};
  size_t m_dwWriteOffset[kSoundSlots] = {};

 private:
  static bool ValidSlot(int slot) { return slot >= 0 && slot < kSoundSlots; }
  bool DeviceExists() const;
  const std::string& SlotFile(int slot) const;
  std::string m_strSlotFile[kSoundSlots];   // what each slot holds, for the trace
  float m_fLastPos[kSoundSlots][3];         // the position traced last
  std::vector<unsigned> m_arPhraseClips;
  std::vector<int> m_arPhraseClipEnds;
  size_t m_dwPhraseUsed = 0;  // the phrase buffer's bytes that may not be silence
};
