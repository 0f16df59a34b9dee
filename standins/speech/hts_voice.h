// The nitech voice spoken in this process from Open JTalk's labels, at 8000 Hz. The voice
// is made for 48000 Hz; spoken there it costs six times the samples, too slow for a menu.
// Its spectrum is carried over to 8000 Hz frame by frame instead (at a lower rate as it is,
// the whole spectrum would come out squeezed into the lower band).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuvspeech {

class HtsVoice {
 public:
  // Loads the engine library and the voice; Loaded() says whether that worked.
  explicit HtsVoice(const std::string& voicePath);
  // A second engine on the voice `loaded` holds: the model is shared, read only, and only
  // what one line's synthesis needs is its own. `loaded` must outlive it and must not have
  // spoken yet.
  static std::unique_ptr<HtsVoice> SharingModelOf(const HtsVoice& loaded);
  ~HtsVoice();
  HtsVoice(const HtsVoice&) = delete;
  HtsVoice& operator=(const HtsVoice&) = delete;

  bool Loaded() const { return engine_ != nullptr; }
  // Speaks the full-context labels at `rate` (1 normal): 8000 Hz samples, empty on failure.
  std::vector<int16_t> Speak(const std::vector<std::string>& labels, double rate);

 private:
  HtsVoice() = default;
  struct Api;
  Api* api_ = nullptr;
  void* lib_ = nullptr;
  bool OpenLibrary();
  void* engine_ = nullptr;
  bool ownsModel_ = false;
  size_t inRate_ = 48000, inPeriod_ = 240;
  double inAlpha_ = 0.55;
  // The cosine tables of the spectrum's carry-over (see Carry).
  std::vector<double> toSpectrum_, toCepstrum_;
  size_t order_ = 0;
  void BuildTables(size_t order);
  // The voice's cepstrum of one frame turned into the 8000 Hz one, in place.
  void Carry(double* cep) const;
};

}  // namespace zuvspeech
