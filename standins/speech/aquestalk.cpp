// The speech library the game loads by name: a code page 932 text in, 8000 Hz 16-bit mono
// linear PCM out. The text is read into kana here and spoken by espeak-ng's Japanese voice;
// espeak-ng reads kanji and Latin text as English, so nothing else ever reaches it.
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standins/speech/kanji_reader.h"
#include "standins/speech/resample.h"
#include "standins/speech/speech_text.h"

#define ZUV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kOutRate = 8000;
constexpr int kNormalRate = espeakRATE_NORMAL;  // espeak-ng words per minute at speed 100
// espeak-ng speaks at 40 % and we make up the level afterwards: when its own output clips,
// it turns down a gain that recovers only while it speaks, so the next text would start
// quieter than the same text did before.
constexpr int kVoiceVolume = 40;
constexpr float kMakeUpGain = 2.5f;

// espeak-ng and kakasi keep global state: one synthesis at a time.
std::mutex g_lock;
int g_state = 0;  // 0 not started, 1 ready, -1 failed
int g_voiceRate = 0;
std::vector<short>* g_collect = nullptr;
std::unique_ptr<zuvspeech::Resampler> g_resampler;

int OnSamples(short* wav, int count, espeak_EVENT*) {
  if (wav && count > 0 && g_collect) g_collect->insert(g_collect->end(), wav, wav + count);
  return 0;
}

// espeak-ng's Japanese voice with its pitch flutter, roughness and echo off. Flutter and
// roughness run on counters inside espeak-ng that carry from one text to the next and can't
// be reset (roughness 8 is past the last row of its table: no modulation at all), and the
// echo replays the end of the text before; with them the same text would come out a little
// different each time.
const char kSteadyVoice[] =
    "name Japanese\n"
    "language ja\n"
    "phonemes ja\n"
    "intonation 4\n"
    "flutter 0\n"
    "roughness 8\n"
    "echo 0 0\n";

// espeak-ng reads a voice of ours only from a file: write it to a private temporary file,
// load it and remove the file again. espeak-ng lower-cases the file name it is given, so the
// name is made of lower-case letters and digits only.
bool LoadSteadyVoice() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  for (char c : dir)
    if (c >= 'A' && c <= 'Z') dir = "/tmp";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = dir + "/zuvaquestalk-voice-" + std::to_string(getpid()) + "-" +
                       std::to_string(attempt);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    size_t len = sizeof kSteadyVoice - 1;
    bool written = write(fd, kSteadyVoice, len) == static_cast<ssize_t>(len);
    close(fd);
    bool ok = written && espeak_ng_SetVoiceByFile(path.c_str()) == ENS_OK;
    unlink(path.c_str());
    return ok;
  }
  return false;
}

bool Start() {
  if (g_state != 0) return g_state == 1;
  g_state = -1;
  // The data of the espeak-ng-data package, found where the library looks by default.
  int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) return false;
  espeak_SetSynthCallback(OnSamples);
  // Without our file, the stock voice still speaks, only not byte for byte the same.
  if (!LoadSteadyVoice() && espeak_SetVoiceByName("ja") != EE_OK) return false;
  g_voiceRate = rate;
  g_resampler = std::make_unique<zuvspeech::Resampler>(rate, kOutRate);
  g_state = 1;
  return true;
}

// Replaces the quiet run-in and run-out of espeak-ng by a short fixed margin of silence.
// How long espeak-ng's own tail is depends on the text before, so keeping it would make
// the same text come out in different lengths.
void TrimSilence(std::vector<short>& s, int rate) {
  const int threshold = 24;  // at the voice's reduced level
  size_t first = 0, last = s.size();
  while (first < s.size() && std::abs(s[first]) < threshold) ++first;
  while (last > first && std::abs(s[last - 1]) < threshold) --last;
  if (first >= last) {
    s.clear();
    return;
  }
  size_t margin = static_cast<size_t>(rate / 50);  // 20 ms
  std::vector<short> out(margin, 0);
  out.insert(out.end(), s.begin() + static_cast<long>(first), s.begin() + static_cast<long>(last));
  out.insert(out.end(), margin, 0);
  s.swap(out);
}

// espeak-ng spells a word it has no rule for letter by letter, in English ("Japanese
// letter ..."): such a word is split until every part reads as Japanese.
bool ReadsAsJapanese(const std::string& word) {
  const void* p = word.c_str();
  while (p) {
    const char* phonemes = espeak_TextToPhonemes(&p, espeakCHARS_UTF8, 0);
    if (phonemes && std::strstr(phonemes, "(en)")) return false;
  }
  return true;
}

std::vector<int16_t> Synthesize(const std::string& text, int speed) {
  std::vector<int16_t> none;
  if (!Start()) return none;
  std::string kana = zuvspeech::MendWords(text, ReadsAsJapanese);
  if (kana.empty()) return none;
  int wpm = kNormalRate * (speed > 0 ? speed : 100) / 100;
  if (wpm < espeakRATE_MINIMUM) wpm = espeakRATE_MINIMUM;
  if (wpm > espeakRATE_MAXIMUM) wpm = espeakRATE_MAXIMUM;
  espeak_SetParameter(espeakRATE, wpm, 0);
  espeak_SetParameter(espeakVOLUME, kVoiceVolume, 0);
  std::vector<short> samples;
  g_collect = &samples;
  espeak_ERROR err = espeak_Synth(kana.c_str(), kana.size() + 1, 0, POS_CHARACTER, 0,
                                  espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  g_collect = nullptr;
  if (err != EE_OK) return none;
  TrimSilence(samples, g_voiceRate);
  if (samples.empty()) return none;
  return g_resampler->Process(std::vector<int16_t>(samples.begin(), samples.end()), kMakeUpGain);
}

}  // namespace

// Returns `*pSize` bytes of 16-bit little-endian mono PCM at 8000 Hz, to be given back
// through AquesTalkFreeWave; null (and a size of 0) when there is nothing to say.
ZUV_EXPORT unsigned char* AquesTalkSynthe(const char* koe, int iSpeed, int* pSize) {
  if (pSize) *pSize = 0;
  if (!koe || !pSize) return nullptr;
  try {
    std::string utf8 = zuvspeech::Cp932ToUtf8(koe);
    std::lock_guard<std::mutex> lock(g_lock);
    std::string kana = zuvspeech::TextToKana(utf8, zuvspeech::KakasiRead);
    if (kana.empty()) return nullptr;
    std::vector<int16_t> pcm = Synthesize(kana, iSpeed);
    if (pcm.empty()) return nullptr;
    size_t bytes = pcm.size() * 2;
    if (bytes > static_cast<size_t>(INT32_MAX)) return nullptr;  // the size must fit its int
    auto* wave = static_cast<unsigned char*>(std::malloc(bytes));
    if (!wave) return nullptr;
    for (size_t i = 0; i < pcm.size(); ++i) {
      auto v = static_cast<uint16_t>(pcm[i]);
      wave[2 * i] = static_cast<unsigned char>(v & 0xFF);
      wave[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    *pSize = static_cast<int>(bytes);
    return wave;
  } catch (...) {
    return nullptr;
  }
}

ZUV_EXPORT void AquesTalkFreeWave(unsigned char* wav) { std::free(wav); }
