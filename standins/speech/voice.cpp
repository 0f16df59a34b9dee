#include "standins/speech/voice.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "standins/speech/hts_voice.h"
#include "standins/speech/jtalk.h"
#include "standins/speech/resample.h"
#include "standins/speech/speech_text.h"

namespace zuvspeech {

namespace {

constexpr int kOutRate = 8000;

// ---------------------------------------------------------------------------------------
// espeak-ng, where Open JTalk is missing. It reads kanji and Latin text as English, so only
// kana ever reach it.

constexpr int kNormalRate = espeakRATE_NORMAL;  // espeak-ng words per minute at speed 100
// espeak-ng speaks at 40 % and we make up the level afterwards: when its own output clips,
// it turns down a gain that recovers only while it speaks, so the next text would start
// quieter than the same text did before.
constexpr int kVoiceVolume = 40;
constexpr float kMakeUpGain = 2.5f;

int g_state = 0;  // 0 not started, 1 ready, -1 failed
int g_voiceRate = 0;
std::vector<short>* g_collect = nullptr;
std::unique_ptr<Resampler> g_resampler;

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

// espeak-ng reads a voice of ours only from a file: write it into a private folder, load it
// and remove both again. espeak-ng lower-cases the file name it is given, so the path is
// made of lower-case letters and digits only.
bool LoadSteadyVoice() {
  const char* env = std::getenv("TMPDIR");
  std::string base = env && *env ? env : "/tmp";
  for (char c : base)
    if (c >= 'A' && c <= 'Z') base = "/tmp";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string dir = base + "/zuvaquestalk-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    if (mkdir(dir.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    std::string path = dir + "/voice";
    bool ok = false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      size_t len = sizeof kSteadyVoice - 1;
      bool written = write(fd, kSteadyVoice, len) == static_cast<ssize_t>(len);
      close(fd);
      ok = written && espeak_ng_SetVoiceByFile(path.c_str()) == ENS_OK;
      unlink(path.c_str());
    }
    rmdir(dir.c_str());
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
  g_resampler = std::make_unique<Resampler>(rate, kOutRate);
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

// The kana espeak-ng gets for the text.
std::string EspeakKana(const std::string& utf8) {
  if (!Start()) return std::string();
  return MendWords(TextToKana(utf8), ReadsAsJapanese);
}

std::vector<int16_t> EspeakSpeak(const std::string& utf8, int speed) {
  std::vector<int16_t> none;
  std::string kana = EspeakKana(utf8);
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

// ---------------------------------------------------------------------------------------
// Open JTalk.

// The program reads a line into a buffer of 1024 bytes; longer ones are cut up.
constexpr size_t kMaxLineBytes = 900;
// The pause between sentences, which are read and spoken apart.
constexpr double kSentencePause = 0.3;
// Engines speaking at the same time.
constexpr size_t kVoices = 4;

// The text cut into its sentences, each read by Open JTalk on a process of its own and all
// at once. A sentence too long for the program is cut at a pause, a space, or where it has
// to be. A sentence is never cut at its commas: the reading of a word depends on what comes
// after it ("かたは、" alone is read as one noun).
std::vector<std::string> Sentences(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    while (!cur.empty() && cur.back() == ' ') cur.pop_back();
    while (!cur.empty() && cur.front() == ' ') cur.erase(0, 1);
    if (!cur.empty()) out.push_back(cur);
    cur.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "。") == 0) {
      flush();
      i += 3;
      continue;
    }
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    if (cur.size() + len > kMaxLineBytes) {
      size_t cut = cur.rfind("、");
      size_t skip = 3;
      if (cut == std::string::npos || cut == 0) {
        cut = cur.rfind(' ');
        skip = 1;
      }
      std::string rest;
      if (cut != std::string::npos && cut > 0) {
        rest = cur.substr(cut + skip);
        cur.erase(cut);
      }
      flush();
      cur = rest;
    }
    cur.append(text, i, len);
    i += len;
  }
  flush();
  return out;
}

// A sentence's labels cut after each pause, so that its phrases can be spoken side by side:
// each label carries its whole context, so a phrase comes out as it would in the sentence.
std::vector<std::vector<std::string>> Phrases(const std::vector<std::string>& labels) {
  std::vector<std::vector<std::string>> out(1);
  for (size_t i = 0; i < labels.size(); ++i) {
    out.back().push_back(labels[i]);
    if (labels[i].find("-pau+") != std::string::npos && i + 1 < labels.size()) out.emplace_back();
  }
  return out;
}

// Takes out the voice's slight DC offset (a one-pole high-pass near 30 Hz, far below the
// voice), which would otherwise keep its silences from reading as silence.
void RemoveOffset(std::vector<int16_t>& s) {
  float x1 = 0, y1 = 0;
  for (int16_t& v : s) {
    float y = static_cast<float>(v) - x1 + 0.976f * y1;
    x1 = v;
    y1 = y;
    v = static_cast<int16_t>(std::lround(std::clamp(y, -32768.0f, 32767.0f)));
  }
}

// The quiet run-in and run-out of a line cut down to `margin` samples: it starts with the
// first 10 ms that reach -45 dBFS and ends with the last.
void Trim(std::vector<int16_t>& s, size_t margin) {
  const size_t frame = kOutRate / 100;
  const double threshold = 32768.0 * 0.0056;
  auto loud = [&](size_t at) {
    double sum = 0;
    size_t end = std::min(s.size(), at + frame);
    for (size_t i = at; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
    return end > at && std::sqrt(sum / static_cast<double>(end - at)) >= threshold;
  };
  size_t frames = (s.size() + frame - 1) / frame;
  size_t first = 0, last = frames;
  while (first < frames && !loud(first * frame)) ++first;
  while (last > first && !loud((last - 1) * frame)) --last;
  if (first >= last) {
    s.clear();
    return;
  }
  size_t from = first * frame > margin ? first * frame - margin : 0;
  size_t to = std::min(s.size(), last * frame + margin);
  s = std::vector<int16_t>(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to));
}

// Open JTalk's reading and the voice, or null (and a line on stderr, once) where either
// is missing.
struct JapaneseVoice {
  void LoadVoices() {
    // The voice is loaded once (about 20 ms, 1.3 MB); the other engines share its model.
    voices.push_back(std::make_unique<HtsVoice>(reader.VoicePath()));
    if (!voices[0]->Loaded()) return;
    while (voices.size() < kVoices) voices.push_back(HtsVoice::SharingModelOf(*voices[0]));
  }
  bool Loaded() const {
    if (voices.size() < kVoices) return false;
    for (const auto& v : voices)
      if (!v->Loaded()) return false;
    return true;
  }
  JTalk reader;
  // One engine for each phrase spoken at the same time; the first holds the model.
  std::vector<std::unique_ptr<HtsVoice>> voices;
};

// The reader once made, for the end of the program.
std::atomic<JapaneseVoice*> g_jtalkMade{nullptr};

// At exit (or when the library is unloaded) the reader's waiting processes are ended and
// collected here: left to themselves they would linger as zombies after the game.
__attribute__((destructor)) void EndJTalkWorkers() {
  if (JapaneseVoice* j = g_jtalkMade.load()) j->reader.EndWorkers();
}

JapaneseVoice* OpenJTalk() {
  static JapaneseVoice* jtalk = []() -> JapaneseVoice* {
    auto j = std::make_unique<JapaneseVoice>();
    std::string why = j->reader.Missing();
    if (why.empty()) {
      j->LoadVoices();
      if (!j->Loaded()) why = "libHTSEngine.so.1 or the voice";
    }
    // Never destroyed (a line may still be spoken while the program ends); its waiting
    // processes are ended at exit.
    if (why.empty()) {
      g_jtalkMade = j.get();
      return j.release();
    }
    std::fprintf(stderr, "ZuvAquesTalk2: Open JTalk not usable (%s missing); speaking through espeak-ng\n",
                 why.c_str());
    return nullptr;
  }();
  return jtalk;
}

// Open JTalk reads a kana word it does not know that starts with は or へ as that particle
// and the rest ("はち" as は + ち). Its analysis shows it where a particle cannot stand:
// at the start of a sentence or clause, before a lone kana taken for an adverb, or before
// a "しれる" (はしれる, 走れる, read as は + 知れる or は + し + れる).
bool MisreadParticle(const std::vector<JTalk::Word>& w, size_t i) {
  if (w[i].pos != "助詞" || (w[i].surface != "は" && w[i].surface != "へ") || i + 1 >= w.size()) return false;
  const JTalk::Word& next = w[i + 1];
  if (next.pos == "記号") return false;
  if (i == 0 || w[i - 1].surface == "、" || w[i - 1].pos == "記号") return true;
  if (next.pos == "副詞" && Morae(next.surface).size() == 1) return true;
  if (next.pos == "動詞" && next.base == "しれる") return true;
  return next.surface == "し" && next.base == "する" && i + 2 < w.size() && w[i + 2].base == "れる";
}

// Each sentence as Open JTalk reads it; one it misread as above is read again with that
// word in katakana, which it reads as written.
std::vector<JTalk::Analysis> AnalyseSentences(JapaneseVoice& jtalk, const std::vector<std::string>& sentences) {
  std::vector<JTalk::Analysis> read = jtalk.reader.Analyse(sentences);
  std::vector<std::string> again;
  std::vector<size_t> which;
  for (size_t i = 0; i < read.size(); ++i) {
    const std::vector<JTalk::Word>& w = read[i].words;
    std::string text;
    bool mended = false;
    for (size_t k = 0; k < w.size(); ++k) {
      if (MisreadParticle(w, k)) {
        text += ToKatakana(w[k].surface) + ToKatakana(w[k + 1].surface);
        ++k;
        mended = true;
      } else {
        text += w[k].surface;
      }
    }
    if (!mended) continue;
    again.push_back(text);
    which.push_back(i);
  }
  if (again.empty()) return read;
  std::vector<JTalk::Analysis> reread = jtalk.reader.Analyse(again);
  for (size_t n = 0; n < reread.size(); ++n)
    if (!reread[n].labels.empty()) read[which[n]] = std::move(reread[n]);
  return read;
}

std::vector<int16_t> JTalkSpeak(JapaneseVoice& jtalk, const std::string& utf8, int speed) {
  std::vector<int16_t> out;
  std::vector<std::string> sentences = Sentences(TextForJTalk(utf8));
  if (sentences.empty()) return out;
  double rate = std::clamp((speed > 0 ? speed : 100) / 100.0, 0.25, 4.0);
  std::vector<JTalk::Analysis> read = AnalyseSentences(jtalk, sentences);
  struct Job {
    size_t sentence;
    std::vector<std::string> labels;
    std::vector<int16_t> wave;
  };
  std::vector<Job> jobs;
  for (size_t i = 0; i < read.size(); ++i)
    if (!read[i].labels.empty())
      for (std::vector<std::string>& phrase : Phrases(read[i].labels)) jobs.push_back({i, std::move(phrase), {}});
  // Each engine takes every kVoices-th phrase.
  auto speakShare = [&](size_t first) {
    for (size_t k = first; k < jobs.size(); k += kVoices) jobs[k].wave = jtalk.voices[first]->Speak(jobs[k].labels, rate);
  };
  std::vector<std::thread> helpers;
  for (size_t first = 1; first < std::min(kVoices, jobs.size()); ++first) helpers.emplace_back(speakShare, first);
  speakShare(0);
  for (std::thread& t : helpers) t.join();

  const size_t margin = kOutRate * 3 / 100;  // 30 ms
  for (size_t k = 0; k < jobs.size();) {
    std::vector<int16_t> sentence;
    size_t which = jobs[k].sentence;
    for (; k < jobs.size() && jobs[k].sentence == which; ++k) {
      std::vector<int16_t>& phrase = jobs[k].wave;
      RemoveOffset(phrase);
      // The voice's pause at a comma can last a second, long for a menu: it is held to a
      // quarter of one.
      size_t end = phrase.size(), quiet = 0;
      while (quiet < phrase.size() && std::abs(phrase[phrase.size() - 1 - quiet]) < 200) ++quiet;
      const size_t longest = kOutRate / 4;
      if (quiet < phrase.size() && quiet > longest) end = phrase.size() - quiet + longest;
      sentence.insert(sentence.end(), phrase.begin(), phrase.begin() + static_cast<long>(end));
    }
    Trim(sentence, margin);
    if (sentence.empty()) continue;
    if (!out.empty()) out.insert(out.end(), static_cast<size_t>(kSentencePause / rate * kOutRate), 0);
    out.insert(out.end(), sentence.begin(), sentence.end());
  }
  LevelSpeech(out, kOutRate);
  return out;
}

std::string JTalkReading(JapaneseVoice& jtalk, const std::string& utf8) {
  std::string out;
  for (const JTalk::Analysis& a : AnalyseSentences(jtalk, Sentences(TextForJTalk(utf8)))) {
    if (a.pronunciation.empty()) continue;
    if (!out.empty()) out += "。";
    out += a.pronunciation;
  }
  return out;
}

// One synthesis at a time: espeak-ng keeps global state, and the waiting processes are
// shared.
std::mutex g_lock;

}  // namespace

std::vector<int16_t> Speak(const std::string& utf8, int speed) {
  std::lock_guard<std::mutex> lock(g_lock);
  JapaneseVoice* jtalk = OpenJTalk();
  if (jtalk) return JTalkSpeak(*jtalk, utf8, speed);
  return EspeakSpeak(utf8, speed);
}

std::string Reading(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(g_lock);
  JapaneseVoice* jtalk = OpenJTalk();
  if (jtalk) return JTalkReading(*jtalk, utf8);
  return ToKatakana(EspeakKana(utf8));
}

}  // namespace zuvspeech
