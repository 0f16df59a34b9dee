// Sound timings: from a Speak call to its first audible sample in the mix, in real time (goal
// under 50 ms), and the real audio device's period (goal 10 ms or less).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/library.h"
#include "sound/AquesTalk.h"

namespace {

// The real device, when this machine has one: its mixing period as OpenAL reports it.
void BM_RealDevicePeriod(benchmark::State& state) {
  plat::AudioDevice* dev = plat::OpenAudioDevice();
  plat::AudioDeviceInfo info = plat::GetAudioDeviceInfo();
  for (auto _ : state) benchmark::DoNotOptimize(info);
  if (!dev || info.loopback) {
    state.SkipWithError("no real sound device on this machine");
    return;
  }
  state.counters["frequency"] = info.frequency;
  state.counters["refresh_per_s"] = info.refresh;
  state.counters["period_frames"] = info.periodFrames;
  state.counters["period_ms"] = info.refresh > 0 ? 1000.0 / info.refresh : 0;
  state.counters["hrtf"] = info.hrtf;
  plat::CloseAudioDevice();
}
BENCHMARK(BM_RealDevicePeriod)->Iterations(1);

// Stands in for the speech library when it is not built beside the benchmark: one second of
// a tone, as long as a short menu line.
unsigned char* ToneSynthe(const char*, int, int* size) {
  const int n = 8000;
  auto* w = static_cast<int16_t*>(std::malloc(n * 2));
  for (int i = 0; i < n; ++i) w[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3));
  *size = n * 2;
  return reinterpret_cast<unsigned char*>(w);
}
void ToneFree(unsigned char* p) { std::free(p); }

// Real time from Speak to the first audible sample of the mix. The loopback device is
// rendered in 1 ms blocks, each when the real clock reaches it, as a sound card's mixer
// takes the samples as time passes: the figure is how long the player waits to hear the
// line. A line not heard within 500 ms fails the bench.
void BM_SpeakToFirstSample(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kCapMs = 500;
  plat::detail::UseLoopbackAudio();
  plat::detail::SetAudioCapture(true);
  static int window;
  CZuvAquesTalkDll2 talk;
  talk.m_hWnd = &window;
  talk.LoadEngine();
  const bool real = talk.IsLoaded();
  if (!real) talk.SetSynthesizerForTest(ToneSynthe, ToneFree);
  const uint32_t block = plat::detail::kLoopbackRate / 1000;
  double worst = 0;
  for (auto _ : state) {
    plat::detail::RenderAudioFrames(block);
    plat::detail::TakeAudioCapture();
    const auto start = Clock::now();
    talk.Speak("れーすいち、すたーと");
    bool heard = false;
    for (int ms = 1; ms <= kCapMs && !heard; ++ms) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
      plat::detail::RenderAudioFrames(block);
      for (int16_t x : plat::detail::TakeAudioCapture()) heard |= std::abs(x) > 64;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    talk.StopSpeech();
    // Past the line's tail, so that the next one starts from silence.
    for (int i = 0; i < 50; ++i) plat::detail::RenderAudioFrames(block);
    plat::detail::TakeAudioCapture();
    if (!heard) {
      state.SkipWithError("the line was not heard within 500 ms");
      break;
    }
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["worst_ms"] = worst;
  state.counters["goal_ms"] = 50;
  state.counters["speech_library"] = real;
  state.SetLabel(real ? "speech library" : "tone stand-in (library not built)");
  plat::detail::SetAudioCapture(false);
}
BENCHMARK(BM_SpeakToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
