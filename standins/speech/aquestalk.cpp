// The speech library the game loads by name: a code page 932 text in, 8000 Hz 16-bit mono
// linear PCM out.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "standins/speech/speech_text.h"
#include "standins/speech/voice.h"

#define ZUV_EXPORT extern "C" __attribute__((visibility("default")))

// Returns `*pSize` bytes of 16-bit little-endian mono PCM at 8000 Hz, to be given back
// through AquesTalkFreeWave; null (and a size of 0) when there is nothing to say.
ZUV_EXPORT unsigned char* AquesTalkSynthe(const char* koe, int iSpeed, int* pSize) {
  if (pSize) *pSize = 0;
  if (!koe || !pSize) return nullptr;
  try {
    std::vector<int16_t> pcm = zuvspeech::Speak(zuvspeech::Cp932ToUtf8(koe), iSpeed);
    if (pcm.empty()) return nullptr;
    size_t bytes = pcm.size() * 2;
    if (bytes > static_cast<size_t>(INT32_MAX)) return nullptr;  // the size must fit its int
    auto* wave = static_cast<unsigned char*>(std::malloc(bytes));
    if (!wave) return nullptr;
    for (size_t i = 0; i < pcm.size(); ++i) {
      auto v = static_cast<uint16_t>(pcm[i]);
      wave[2 * i] = static_cast<unsigned char>(v & 0xFF);
      wave[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    *pSize = static_cast<int>(bytes);
    return wave;
  } catch (...) {
    return nullptr;
  }
}

ZUV_EXPORT void AquesTalkFreeWave(unsigned char* wav) { std::free(wav); }
