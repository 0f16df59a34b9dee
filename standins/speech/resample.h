// Sample-rate conversion for the voice: a windowed-sinc (Kaiser) low-pass interpolator, so
// nothing above the new Nyquist frequency folds back into the speech band.
#pragma once
#include <cstdint>
#include <vector>

namespace zuvspeech {

class Resampler {
 public:
  Resampler(int inRate, int outRate);
  // Converts a whole signal, times `gain`; the output has about in.size() * outRate / inRate
  // samples, held to the 16-bit range.
  std::vector<int16_t> Process(const std::vector<int16_t>& in, float gain = 1.0f) const;
  int InRate() const { return inRate_; }
  int OutRate() const { return outRate_; }

 private:
  int inRate_, outRate_;
  long long up_ = 1, down_ = 1;  // the ratio outRate : inRate in lowest terms
  int half_ = 0;                 // taps on each side of the centre
  std::vector<float> table_;     // up_ phases of 2 * half_ taps each
};

// The level of a line while it speaks, in dBFS: the RMS of its 20 ms frames (from the
// first sample) that reach -50 dBFS; -inf when none does.
double SpeechLevel(const std::vector<int16_t>& s, int rate);

// Brings a line to -20 dBFS by SpeechLevel, the level the game's mix was set for. A gain
// changes which quiet frames count, and the one chosen holds for the frames it counts.
void LevelSpeech(std::vector<int16_t>& s, int rate);

}  // namespace zuvspeech
