// Sound timings: from a Speak call to its first sample in the mix (goal under 20 ms), and the
// real audio device's period (goal 10 ms or less).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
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

// Wall time from Speak to the first rendered block that carries its sound, rendering the
// loopback mix in 1 ms blocks (the mixer's view); the virtual delay is reported beside it.
void BM_SpeakToFirstSample(benchmark::State& state) {
  plat::detail::UseLoopbackAudio();
  plat::detail::SetAudioCapture(true);
  static int window;
  CZuvAquesTalkDll2 talk;
  talk.m_hWnd = &window;
  talk.LoadEngine();
  const bool real = talk.IsLoaded();
  if (!real) talk.SetSynthesizerForTest(ToneSynthe, ToneFree);
  const uint32_t block = plat::detail::kLoopbackRate / 1000;
  double virtualMs = 0;
  for (auto _ : state) {
    plat::detail::TakeAudioCapture();
    int ms = 0;
    talk.Speak("れーすいち、すたーと");
    for (; ms < 500; ++ms) {
      plat::detail::RenderAudioFrames(block);
      auto s = plat::detail::TakeAudioCapture();
      bool heard = false;
      for (int16_t x : s) heard |= std::abs(x) > 64;
      if (heard) break;
    }
    virtualMs += ms;
    state.PauseTiming();
    talk.StopSpeech();
    state.ResumeTiming();
  }
  state.counters["virtual_ms_to_sound"] = virtualMs / static_cast<double>(state.iterations());
  state.counters["speech_library"] = real;
  state.SetLabel(real ? "speech library" : "tone stand-in (library not built)");
  plat::detail::SetAudioCapture(false);
}
BENCHMARK(BM_SpeakToFirstSample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
