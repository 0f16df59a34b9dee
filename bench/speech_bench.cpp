// Synthesis time of the speech library for a typical menu line (goal: under 10 ms).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>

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

void Run(benchmark::State& state, const std::string& utf8) {
  Speech& lib = Lib();
  if (!lib.synthe || !lib.release) {
    state.SkipWithError("ZuvAquesTalk2.so not found beside the benchmarks");
    return;
  }
  std::string text = plat::Utf8ToCp932(utf8);
  int size = 0;
  lib.release(lib.synthe(text.c_str(), 100, &size));  // the first call starts the voice
  for (auto _ : state) {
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

}  // namespace

BENCHMARK_MAIN();
