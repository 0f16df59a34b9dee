// The sound file reader: RIFF WAVE files of mono linear PCM, 8 or 16 bits (".zwv"). A bad file
// shows its message in a plain box and gives nothing; the reader never reads past the file's
// data nor trusts its chunk sizes for an allocation.
#pragma once
#include <cstddef>
#include <cstdint>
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
// The silence trimming of clips: returns the [begin, begin + length) range that is kept.
void TrimSilence(const uint8_t* data, size_t size, int bits, size_t& begin, size_t& length);

// Shows one of the sound code's messages: a plain box with the caption given. Tests may put a
// hook in the box's place (null to go back).
void ShowSoundMessage(const std::string& text, const std::string& caption = "");
void SetSoundMessageHook(std::function<void(const std::string& text)> hook);
