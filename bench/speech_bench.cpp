// Synthesis time of the speech library: the game plays the wave as soon as the call
// returns, so this is the time from a Speak to its first sample mixed. Goals: a menu line
// within 50 ms, a 7-second guide within 200 ms.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/text.h"

namespace {

using SyntheFn = unsigned char* (*)(const char*, int, int*);
using FreeFn = void (*)(unsigned char*);

struct Speech {
  Speech() {
    handle = dlopen(TARVEL_BUILD_DIR "/ZuvAquesTalk2.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    synthe = reinterpret_cast<SyntheFn>(dlsym(handle, "AquesTalkSynthe"));
    release = reinterpret_cast<FreeFn>(dlsym(handle, "AquesTalkFreeWave"));
  }
  void* handle = nullptr;
  SyntheFn synthe = nullptr;
  FreeFn release = nullptr;
};

Speech& Lib() {
  static Speech s;
  return s;
}

// `gapMs`: the time between two lines, as a player moves through a menu (0: key repeat).
void Run(benchmark::State& state, const std::string& utf8, int gapMs = 0) {
  Speech& lib = Lib();
  if (!lib.synthe || !lib.release) {
    state.SkipWithError("ZuvAquesTalk2.so not found beside the benchmarks");
    return;
  }
  std::string text = plat::Utf8ToCp932(utf8);
  int size = 0;
  lib.release(lib.synthe(text.c_str(), 100, &size));  // the first call starts the voice
  for (auto _ : state) {
    if (gapMs > 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
      state.ResumeTiming();
    }
    unsigned char* wave = lib.synthe(text.c_str(), 100, &size);
    benchmark::DoNotOptimize(wave);
    lib.release(wave);
  }
  state.counters["audio_s"] = size / 2 / 8000.0;
}

// Twenty kana, as a menu line is spoken.
void BM_SynthesizeKanaLine(benchmark::State& state) {
  Run(state, "こーすをえらんでください、すたーとします");
}
BENCHMARK(BM_SynthesizeKanaLine)->Unit(benchmark::kMillisecond);

// A race line with number tags and kanji.
void BM_SynthesizeRaceLine(benchmark::State& state) {
  Run(state, "タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>、車ガイド左");
}
BENCHMARK(BM_SynthesizeRaceLine)->Unit(benchmark::kMillisecond);

// A menu item as the player steps to it, a quarter of a second after the one before.
void BM_SpeakMenuItemAtPlayerPace(benchmark::State& state) { Run(state, "コースを選んでください", 250); }
BENCHMARK(BM_SpeakMenuItemAtPlayerPace)->Unit(benchmark::kMillisecond)->Iterations(20);

// A help guide of about seven seconds: two sentences, four phrases.
void BM_SpeakSevenSecondGuide(benchmark::State& state) {
  Run(state,
      "コースを走っている間、ガイド音が道の中央の方向を教えます。左右の音に注意して、"
      "ハンドルを切ってください。",
      250);
}
BENCHMARK(BM_SpeakSevenSecondGuide)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
