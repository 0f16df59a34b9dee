// Fuzz target for the sound file reader: any bytes, trimmed or not, must give a clean result
// or nothing, never a read past the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sound/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool trim : {false, true}) {
    std::string message;
    auto w = ParseWave(data, size, trim, &message);
    if (w) {
      // What comes out came from the input (plus at most one byte of padding).
      if (w->samples.size() > size + 1) std::abort();
      if (w->format.nChannels != 1 || (w->format.wBitsPerSample != 8 && w->format.wBitsPerSample != 16)) std::abort();
      if (!message.empty()) std::abort();
    }
  }
  return 0;
}
