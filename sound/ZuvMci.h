// The wave-out player of the music thread: reads a whole RIFF WAVE file into memory and
// streams it through the audio service's streaming voice in two blocks that take turns, one
// refilled each time the device reports it played. The device's messages go to the queue of
// the thread that owns the player, which hands them back through OnWaveMessage.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/thread_queue.h"
#include "sound/WaveFile.h"

// The device's messages. wParam: the device (stream serial) they come from; lParam: the block.
constexpr uint32_t MM_WOM_OPEN = 0x3BB;
constexpr uint32_t MM_WOM_CLOSE = 0x3BC;
constexpr uint32_t MM_WOM_DONE = 0x3BD;
inline bool IsWaveOutMessage(uint32_t m) { return m >= MM_WOM_OPEN && m <= MM_WOM_DONE; }

class CZuvMci {
 public:
  CZuvMci() = default;
  virtual ~CZuvMci();
  CZuvMci(const CZuvMci&) = delete;
  CZuvMci& operator=(const CZuvMci&) = delete;

  // 1 when the whole file was read; 0 (and no message) otherwise, keeping what was loaded.
  int LoadWave(const std::string& file);
  // Opens the device with the file's format, paused; it starts on its open message.
  int OpenOut();
  void Close();
  // 1 for the device's close message, 0 otherwise. Messages of a device closed since are
  // ignored.
  int OnWaveMessage(uint32_t message, uintptr_t device, intptr_t header);
  void SetPosition(size_t offset);
  size_t GetPosition();
  // Hundredths of a decibel, kept for the next opening too.
  void SetVolume(int hundredthsDb);
  // Where the device's messages go (the music thread's queue); null drops them.
  void SetCallbackTarget(plat::ThreadQueue* queue) { m_pCallbackTarget = queue; }
  bool IsOpen() const { return m_nMode == 1 && static_cast<bool>(m_hWaveOut); }

  // Set by the window's thread; read at the next block done.
  std::atomic<int> m_bStopRequest{0};

  WAVEFORMATEX m_Format;
  size_t m_dwBufferLength = 0;
  size_t m_dwDataLength = 0;
  size_t m_dwLoopStart = 0, m_dwLoopEnd = 0;
  int m_nMode = 0;  // 0 closed, 1 output
  int m_bEndReached = 0;
  int m_nBufferIndex = 0;

 private:
  void WriteBlock(size_t n);
  // Bytes to send next: the block length, or what is left when that reaches the end.
  long long NextLength(bool& last);

  std::mutex m_csPosition;
  size_t m_dwPosition = 0;
  plat::AudioStream m_hWaveOut;
  std::vector<uint8_t> m_Block[2];
  int m_nVolume = 0;
  std::vector<uint8_t> m_Samples;
  plat::ThreadQueue* m_pCallbackTarget = nullptr;
};
