// The sound file reader: RIFF WAVE files of mono linear PCM, 8 or 16 bits (".zwv"). A bad file
// shows its message in a plain box and gives nothing; the reader never reads past the file's
// data nor trusts its chunk sizes for an allocation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

struct WaveData {
  WAVEFORMATEX format;
  std::vector<uint8_t> samples;
};

// Largest sound file the reader takes.
constexpr size_t kMaxWaveFileBytes = 64u << 20;

// Reads the file (a game path, resolved); with `trim`, leading and trailing silence is cut.
// On a bad file shows its message and returns nothing.
std::optional<WaveData> ReadWaveFile(const std::string& path, bool trim);
// The same on bytes in memory. When `message` is given, the message is put there in place
// of a box (tests and the fuzz target).
std::optional<WaveData> ParseWave(const uint8_t* data, size_t size, bool trim, std::string* message);
// A sound file read a piece at a time (the music): its format and where its samples lie, found
// from the chunk headers alone. It takes exactly the files ParseWave takes, with the same
// messages, and gives the same samples.
class WaveFileStream {
 public:
  // False, with the reader's message in `message` (empty when the file is not there or holds
  // less than a chunk), when the file is not a sound the game plays.
  bool Open(const std::string& path, std::string* message);
  void Close();
  bool IsOpen() const { return m_pFile != nullptr; }
  const WAVEFORMATEX& Format() const { return m_Format; }
  size_t DataBytes() const { return m_nDataBytes; }
  // Up to n sample bytes from `offset` within the samples; the bytes read.
  size_t Read(size_t offset, void* out, size_t n);
  WaveFileStream() = default;
  ~WaveFileStream() { Close(); }
  WaveFileStream(const WaveFileStream&) = delete;
  WaveFileStream& operator=(const WaveFileStream&) = delete;

 private:
  bool ReadAt(size_t offset, void* out, size_t n);
  std::FILE* m_pFile = nullptr;
  WAVEFORMATEX m_Format;
  size_t m_nDataOffset = 0, m_nDataBytes = 0;
};

// The silence trimming of clips: returns the [begin, begin + length) range that is kept.
void TrimSilence(const uint8_t* data, size_t size, int bits, size_t& begin, size_t& length);

// Shows one of the sound code's messages: a plain box with the caption given. Tests may put a
// hook in the box's place (null to go back).
void ShowSoundMessage(const std::string& text, const std::string& caption = "");
void SetSoundMessageHook(std::function<void(const std::string& text)> hook);
