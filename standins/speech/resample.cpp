#include "standins/speech/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zuvspeech {

namespace {

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

}  // namespace

Resampler::Resampler(int inRate, int outRate) : inRate_(inRate), outRate_(outRate) {
  if (inRate <= 0 || outRate <= 0) return;
  long long g = std::gcd(inRate, outRate);
  up_ = outRate / g;
  down_ = inRate / g;
  // Pass band to 0.45 of the lower rate; 64 taps a side give about 70 dB past 0.5.
  double cutoff = 0.45 * std::min(inRate, outRate) / inRate;  // in cycles per input sample
  half_ = inRate > outRate ? 64 : 16;
  const double beta = 7.0;
  const double i0b = BesselI0(beta);
  const double pi = 3.14159265358979323846;
  table_.assign(static_cast<size_t>(up_) * 2 * half_, 0.0f);
  for (long long p = 0; p < up_; ++p) {
    // Output sample n sits at input position n * down / up; its fraction is p / up.
    double frac = static_cast<double>(p) / static_cast<double>(up_);
    double sum = 0.0;
    std::vector<double> taps(2 * half_);
    for (int k = 0; k < 2 * half_; ++k) {
      double x = (k - half_ + 1) - frac;  // distance of tap k from the output position
      double sinc = x == 0.0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * x) / (pi * x);
      double r = x / half_;
      double w = std::fabs(r) >= 1.0 ? 0.0 : BesselI0(beta * std::sqrt(1.0 - r * r)) / i0b;
      taps[k] = sinc * w;
      sum += taps[k];
    }
    // Unity gain at DC in every phase, so a steady level does not ripple.
    for (int k = 0; k < 2 * half_; ++k)
      table_[static_cast<size_t>(p) * 2 * half_ + k] = static_cast<float>(taps[k] / sum);
  }
}

std::vector<int16_t> Resampler::Process(const std::vector<int16_t>& in, float gain) const {
  std::vector<int16_t> out;
  if (in.empty() || table_.empty()) return out;
  const long long n = static_cast<long long>(in.size());
  const long long count = ((n - 1) * up_) / down_ + 1;
  const int taps = 2 * half_;  // a multiple of 8
  // The signal as floats with silence on both sides, so that no tap needs a range check.
  std::vector<float> x(static_cast<size_t>(n + 2 * half_), 0.0f);
  for (long long i = 0; i < n; ++i) x[static_cast<size_t>(i + half_)] = in[static_cast<size_t>(i)];
  out.resize(static_cast<size_t>(count));
  for (long long o = 0; o < count; ++o) {
    long long pos = o * down_;
    long long base = pos / up_;  // input sample at or before the output position
    long long phase = pos % up_;
    const float* h = &table_[static_cast<size_t>(phase * taps)];
    const float* xs = &x[static_cast<size_t>(base + 1)];  // input sample base - half_ + 1
    // Eight running sums side by side, which the compiler turns into one vector operation.
    float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < taps; k += 8)
      for (int l = 0; l < 8; ++l) acc[l] += h[k + l] * xs[k + l];
    float sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    float v = sum * gain;
    v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
    out[static_cast<size_t>(o)] = static_cast<int16_t>(v < 0 ? v - 0.5f : v + 0.5f);
  }
  return out;
}

namespace {

constexpr double kGate = 32768.0 * 0.00316;   // -50 dBFS
constexpr double kTarget = 32768.0 * 0.1;     // -20 dBFS

template <class T>
double ActiveRms(const std::vector<T>& s, int rate) {
  const size_t frame = static_cast<size_t>(rate / 50);
  double sum = 0;
  size_t counted = 0;
  for (size_t at = 0; frame && at + frame <= s.size(); at += frame) {
    double e = 0;
    for (size_t i = at; i < at + frame; ++i) e += static_cast<double>(s[i]) * s[i];
    if (std::sqrt(e / static_cast<double>(frame)) < kGate) continue;
    sum += e;
    counted += frame;
  }
  return counted ? std::sqrt(sum / static_cast<double>(counted)) : 0.0;
}

}  // namespace

double SpeechLevel(const std::vector<int16_t>& s, int rate) {
  double rms = ActiveRms(s, rate);
  return rms > 0 ? 20.0 * std::log10(rms / 32768.0) : -std::numeric_limits<double>::infinity();
}

void LevelSpeech(std::vector<int16_t>& s, int rate) {
  // Which frames pass the gate depends on the gain, so the gain is found over the frames
  // sorted by loudness: with the k loudest counted, the gain that brings them to -20 dBFS
  // must keep exactly those k above the gate. Where no k allows that (a word whose quiet
  // tail crosses the gate), the gain that comes closest.
  const size_t frame = static_cast<size_t>(rate / 50);
  std::vector<double> energy;
  for (size_t at = 0; frame && at + frame <= s.size(); at += frame) {
    double e = 0;
    for (size_t i = at; i < at + frame; ++i) e += static_cast<double>(s[i]) * s[i];
    energy.push_back(e / static_cast<double>(frame));
  }
  std::sort(energy.begin(), energy.end(), std::greater<double>());
  // A line that never reaches the gate has nothing that speaks: it is left as it is.
  if (energy.empty() || energy[0] < kGate * kGate) return;
  const double lowest = 0.05, highest = 8.0;
  double best = 0, bestError = std::numeric_limits<double>::infinity(), sum = 0;
  for (size_t k = 1; k <= energy.size() && energy[k - 1] > 0; ++k) {
    sum += energy[k - 1];
    // Gains for which the k loudest frames, and only they, pass the gate.
    double from = kGate / std::sqrt(energy[k - 1]);
    double to = k < energy.size() && energy[k] > 0 ? kGate / std::sqrt(energy[k]) : highest;
    from = std::max(from, lowest);
    to = std::min(to, highest);
    if (from > to) continue;
    double want = kTarget / std::sqrt(sum / static_cast<double>(k));
    double g = std::clamp(want, from, to);
    double error = std::fabs(std::log(g / want));
    if (error < bestError) {
      bestError = error;
      best = g;
    }
  }
  if (best <= 0) return;
  for (int16_t& v : s) v = static_cast<int16_t>(std::lround(std::clamp(v * best, -32767.0, 32767.0)));
}

}  // namespace zuvspeech
