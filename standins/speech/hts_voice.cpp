#include "standins/speech/hts_voice.h"

#include <HTS_engine.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>

namespace zuvspeech {

namespace {

constexpr size_t kOutRate = 8000;
// The all-pass constant that approximates the ear's frequency scale at 8000 Hz.
constexpr double kOutAlpha = 0.31;
// Points on the spectrum per frame in the carry-over.
constexpr size_t kGrid = 128;

// A frequency on the all-pass warped scale of constant `alpha` (-alpha undoes it).
double Warp(double omega, double alpha) {
  return std::atan2((1 - alpha * alpha) * std::sin(omega), (1 + alpha * alpha) * std::cos(omega) - 2 * alpha);
}

}  // namespace

// The engine library is loaded by name at run time: without it (or without the voice) the
// library speaks through espeak-ng.
struct HtsVoice::Api {
  decltype(&HTS_Engine_initialize) initialize;
  decltype(&HTS_Engine_load) load;
  decltype(&HTS_Engine_set_sampling_frequency) setRate;
  decltype(&HTS_Engine_set_fperiod) setPeriod;
  decltype(&HTS_Engine_set_alpha) setAlpha;
  decltype(&HTS_Engine_set_speed) setSpeed;
  decltype(&HTS_Engine_generate_state_sequence_from_strings) states;
  decltype(&HTS_Engine_generate_parameter_sequence) parameters;
  decltype(&HTS_Engine_generate_sample_sequence) samples;
  decltype(&HTS_Engine_get_nsamples) count;
  decltype(&HTS_Engine_get_generated_speech) speech;
  decltype(&HTS_Engine_refresh) refresh;
  decltype(&HTS_Engine_clear) clear;
};

bool HtsVoice::OpenLibrary() {
  lib_ = dlopen("libHTSEngine.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib_) return false;
  api_ = new Api();
  bool ok = true;
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib_, name));
    ok = ok && fn;
  };
  get(api_->initialize, "HTS_Engine_initialize");
  get(api_->load, "HTS_Engine_load");
  get(api_->setRate, "HTS_Engine_set_sampling_frequency");
  get(api_->setPeriod, "HTS_Engine_set_fperiod");
  get(api_->setAlpha, "HTS_Engine_set_alpha");
  get(api_->setSpeed, "HTS_Engine_set_speed");
  get(api_->states, "HTS_Engine_generate_state_sequence_from_strings");
  get(api_->parameters, "HTS_Engine_generate_parameter_sequence");
  get(api_->samples, "HTS_Engine_generate_sample_sequence");
  get(api_->count, "HTS_Engine_get_nsamples");
  get(api_->speech, "HTS_Engine_get_generated_speech");
  get(api_->refresh, "HTS_Engine_refresh");
  get(api_->clear, "HTS_Engine_clear");
  return ok;
}

HtsVoice::HtsVoice(const std::string& voicePath) {
  if (!OpenLibrary()) return;
  auto* engine = new HTS_Engine();
  api_->initialize(engine);
  std::string path = voicePath;
  char* voices[] = {path.data()};
  if (api_->load(engine, voices, 1) != TRUE || engine->ms.num_voices == 0 ||
      engine->condition.stage != 0) {  // a mel-cepstral voice is what the carry-over knows
    api_->clear(engine);
    delete engine;
    return;
  }
  engine_ = engine;
  ownsModel_ = true;
  inRate_ = engine->condition.sampling_frequency;
  inPeriod_ = engine->condition.fperiod;
  inAlpha_ = engine->condition.alpha;
}

// Synthesis only reads the model (trees, densities, windows) and the condition's arrays;
// the streams and the label it makes are the engine's own, and a loaded engine that has
// not spoken holds none. So a copy of it is a second engine, without a second model.
std::unique_ptr<HtsVoice> HtsVoice::SharingModelOf(const HtsVoice& loaded) {
  std::unique_ptr<HtsVoice> v(new HtsVoice());
  if (!loaded.engine_ || !v->OpenLibrary()) return v;
  v->engine_ = new HTS_Engine(*static_cast<const HTS_Engine*>(loaded.engine_));
  v->inRate_ = loaded.inRate_;
  v->inPeriod_ = loaded.inPeriod_;
  v->inAlpha_ = loaded.inAlpha_;
  return v;
}

HtsVoice::~HtsVoice() {
  if (engine_) {
    // A sharing engine frees what it made; the model goes with the engine that loaded it.
    if (ownsModel_) api_->clear(static_cast<HTS_Engine*>(engine_));
    else api_->refresh(static_cast<HTS_Engine*>(engine_));
    delete static_cast<HTS_Engine*>(engine_);
  }
  delete api_;
  // The engine library stays loaded: nothing of it is kept past this point.
}

void HtsVoice::BuildTables(size_t order) {
  order_ = order;
  // The log spectrum is read off the voice's cepstrum at the points of an even grid on the
  // 8000 Hz warped scale, and the new cepstrum is that grid's cosine transform.
  toSpectrum_.assign(kGrid * order_, 0);
  toCepstrum_.assign(order_ * kGrid, 0);
  for (size_t j = 0; j < kGrid; ++j) {
    double warped = M_PI * static_cast<double>(j) / (kGrid - 1);
    double omega = Warp(warped, -kOutAlpha);  // on the 8000 Hz linear scale
    double hz = omega / M_PI * (kOutRate / 2.0);
    double inWarped = Warp(M_PI * hz / (static_cast<double>(inRate_) / 2.0), inAlpha_);
    double weight = (j == 0 || j == kGrid - 1 ? 0.5 : 1.0) / (kGrid - 1);
    for (size_t m = 0; m < order_; ++m) {
      toSpectrum_[j * order_ + m] = std::cos(static_cast<double>(m) * inWarped);
      toCepstrum_[m * kGrid + j] = (m == 0 ? 1.0 : 2.0) * weight * std::cos(static_cast<double>(m) * warped);
    }
  }
}


void HtsVoice::Carry(double* cep) const {
  double spectrum[kGrid];
  for (size_t j = 0; j < kGrid; ++j) {
    double s = 0;
    for (size_t m = 0; m < order_; ++m) s += cep[m] * toSpectrum_[j * order_ + m];
    spectrum[j] = s;
  }
  for (size_t m = 0; m < order_; ++m) {
    double c = 0;
    for (size_t j = 0; j < kGrid; ++j) c += spectrum[j] * toCepstrum_[m * kGrid + j];
    cep[m] = c;
  }
}

std::vector<int16_t> HtsVoice::Speak(const std::vector<std::string>& labels, double rate) {
  std::vector<int16_t> out;
  if (!engine_ || labels.empty()) return out;
  auto* engine = static_cast<HTS_Engine*>(engine_);
  std::vector<std::string> copy = labels;
  std::vector<char*> lines;
  for (std::string& l : copy) lines.push_back(l.data());
  // States and parameters as the voice was made (its frame rate), the waveform at 8000 Hz
  // with the frame period that keeps 5 ms frames.
  api_->setRate(engine, inRate_);
  api_->setPeriod(engine, inPeriod_);
  api_->setAlpha(engine, inAlpha_);
  api_->setSpeed(engine, rate);
  bool ok = api_->states(engine, lines.data(), lines.size()) == TRUE &&
            api_->parameters(engine) == TRUE;
  if (ok) {
    HTS_PStreamSet& pss = engine->pss;
    // The silence Open JTalk puts before and after the line is not made, but for a few
    // frames: it would be trimmed off anyway and would cost a third of the time of a
    // short line.
    const HTS_SStreamSet& sss = engine->sss;
    const size_t keep = 6;
    size_t lead = 0, tail = 0;
    if (sss.total_state >= 2 * sss.nstate) {
      if (labels.front().find("-sil+") != std::string::npos)
        for (size_t k = 0; k < sss.nstate; ++k) lead += sss.duration[k];
      if (labels.back().find("-sil+") != std::string::npos)
        for (size_t k = sss.total_state - sss.nstate; k < sss.total_state; ++k) tail += sss.duration[k];
    }
    lead = lead > keep ? lead - keep : 0;
    tail = tail > keep ? tail - keep : 0;
    if (lead + tail >= pss.total_frame) lead = tail = 0;
    std::vector<size_t> shift(pss.nstream, 0);
    for (size_t i = 0; i < pss.nstream; ++i) {
      HTS_PStream& p = pss.pstream[i];
      if (p.msd_flag) {
        for (size_t t = 0; t < lead; ++t) shift[i] += p.msd_flag[t] ? 1 : 0;
        p.msd_flag += lead;
      } else {
        shift[i] = lead;
      }
      p.par += shift[i];
    }
    const size_t frames = pss.total_frame;
    pss.total_frame -= lead + tail;

    HTS_PStream& spectrum = pss.pstream[0];
    if (spectrum.vector_length != order_) BuildTables(spectrum.vector_length);
    for (size_t t = 0; t < pss.total_frame; ++t) Carry(spectrum.par[t]);
    // The pulse filter is made for 48000 Hz; at 8000 Hz the whole band is below its cut-off,
    // so the pulse goes through as it is.
    if (pss.nstream > 2) {
      HTS_PStream& lpf = pss.pstream[2];
      for (size_t t = 0; t < pss.total_frame; ++t) {
        std::fill(lpf.par[t], lpf.par[t] + lpf.vector_length, 0.0);
        lpf.par[t][lpf.vector_length / 2] = 1.0;
      }
    }
    api_->setRate(engine, kOutRate);
    api_->setPeriod(engine, inPeriod_ * kOutRate / inRate_);
    api_->setAlpha(engine, kOutAlpha);
    ok = api_->samples(engine) == TRUE;
    // Everything as it was made, for the engine to free.
    pss.total_frame = frames;
    for (size_t i = 0; i < pss.nstream; ++i) {
      HTS_PStream& p = pss.pstream[i];
      p.par -= shift[i];
      if (p.msd_flag) p.msd_flag -= lead;
    }
  }
  if (ok) {
    size_t n = api_->count(engine);
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
      out[i] = static_cast<int16_t>(std::lround(std::clamp(api_->speech(engine, i), -32768.0, 32767.0)));
  }
  api_->refresh(engine);
  return out;
}

}  // namespace zuvspeech
