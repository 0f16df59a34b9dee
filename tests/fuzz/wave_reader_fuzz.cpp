// Fuzz target for the sound file reader: any bytes, trimmed or not, must give a clean result
// or nothing, never a read past the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "sound/WaveFile.h"

namespace {

int FuzzWave(const uint8_t* data, size_t size) {
  for (bool trim : {false, true}) {
    // A fresh string for each pass keeps a message from the untrimmed parse from failing the check
    // on the trimmed one.
    std::string message;
    auto w = ParseWave(data, size, trim, &message);
    if (w) {
      // What comes out came from the input (plus at most one byte of padding).
      if (w->samples.size() > size + 1) std::abort();
      // An accepted file must be mono with 8 or 16 bits per sample; anything else has to be
      // refused by the reader.
      if (w->format.nChannels != 1 || (w->format.wBitsPerSample != 8 && w->format.wBitsPerSample != 16)) std::abort();
      // Success and an error message exclude each other. A refusal without a message is not
      // checked.
      if (!message.empty()) std::abort();
    }
  }
  return 0;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void PutId(std::vector<uint8_t>& v, const char* id) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

// Only fmtSize 16 and 18 give a format chunk whose declared length matches its bytes; 18 adds a
// zero word after the sixteen.
std::vector<uint8_t> Seed(uint16_t bits, uint16_t fmtSize, bool list, size_t samples) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  PutId(body, "fmt ");
  Put32(body, fmtSize);
  Put16(body, 1);
  Put16(body, 1);
  Put32(body, 22050);
  // Bytes per second for one channel: 44100 at 16 bits, 22050 at 8.
  Put32(body, 22050u * bits / 8);
  Put16(body, bits / 8);
  Put16(body, bits);
  if (fmtSize == 18) Put16(body, 0);
  if (list) {
    PutId(body, "LIST");
    // Five declared and six written, because the pad byte after an odd chunk is not counted.
    Put32(body, 5);
    for (int i = 0; i < 6; ++i) body.push_back('x');
  }
  PutId(body, "data");
  size_t bytes = samples * bits / 8;
  Put32(body, static_cast<uint32_t>(bytes));
  for (size_t i = 0; i < bytes; ++i) body.push_back(static_cast<uint8_t>(i * 37));
  // The data chunk follows the same rule: 33 bytes gain one pad byte, 80 gain none.
  if (bytes & 1) body.push_back(0);
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  Put32(out, static_cast<uint32_t>(body.size()));
  for (uint8_t b : body) out.push_back(b);
  return out;
}

std::vector<std::string> WaveSeeds() {
  std::vector<std::string> out;
  // Together these cover both sample widths, both format lengths, files with and without a LIST
  // chunk before the data, an odd data length that needs padding, and a data chunk of length 0.
  for (const auto& v : {Seed(16, 16, false, 40), Seed(16, 18, true, 41), Seed(8, 16, true, 33), Seed(8, 18, false, 0)})
    out.emplace_back(v.begin(), v.end());
  return out;
}

const FuzzRegistration kWave({"wave", FuzzWave, WaveSeeds, {{"sound", ".zwv"}, {"voice", ".zwv"}},
                              {"RIFF", "WAVE", "fmt ", "data", "LIST", "fact"}});

}  // namespace
