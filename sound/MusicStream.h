// The music of the stereo player, read from its file a second at a time and queued on the
// audio service's streaming voice (centred, at full level on both channels, as the stereo
// player's centred buffer). A tune of minutes is never held whole; looping wraps inside a
// block, so the loop is seamless. Each played block is refilled where the service reports
// it (its poll thread, or the headless render), so what plays does not wait on another thread.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "sound/WaveFile.h"

class CMusicStream {
 public:
  CMusicStream() = default;
  ~CMusicStream();
  CMusicStream(const CMusicStream&) = delete;
  CMusicStream& operator=(const CMusicStream&) = delete;

  // Replaces what plays with `file`, once or looping, at `volume` (-1: full level). False,
  // with the reader's message, when the file is not a sound it takes; what played goes on.
  bool Play(const std::string& file, bool loop, int volume, std::string* message);
  void Stop();
  void SetVolume(int volume);
  bool IsOpen() const;

 private:
  static constexpr int kBlocks = 3;
  void OnDone(int serial);
  void QueueBlock();  // lock held

  mutable std::mutex m_Lock;
  WaveFileStream m_File;
  plat::AudioStream m_Stream;
  std::vector<uint8_t> m_Block;
  size_t m_nPos = 0;
  int m_nNextBlock = 0;
  bool m_bLoop = false;
  int m_nSerial = 0;
};
