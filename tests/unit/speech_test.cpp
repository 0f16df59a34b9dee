#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "standins/speech/resample.h"
#include "standins/speech/speech_text.h"

namespace {

using zuvspeech::NumberReading;

// ---------------------------------------------------------------------------------------
// Numbers and counters.

struct NumberCase {
  long long value;
  const char* counter;
  const char* reading;
};

TEST(SpeechNumbers, ReadingsWithTheirSoundChanges) {
  const NumberCase cases[] = {
      {0, "", "ぜろ"}, {1, "", "いち"}, {10, "", "じゅう"}, {11, "", "じゅういち"},
      {20, "", "にじゅう"}, {100, "", "ひゃく"}, {300, "", "さんびゃく"}, {600, "", "ろっぴゃく"},
      {800, "", "はっぴゃく"}, {1000, "", "せん"}, {3000, "", "さんぜん"}, {8000, "", "はっせん"},
      {1234, "", "せんにひゃくさんじゅうよん"}, {10000, "", "いちまん"},
      {32000, "", "さんまんにせん"}, {10000000, "", "いっせんまん"}, {100000000, "", "いちおく"},
      {-5, "", "まいなすご"}, {-10, "ふん", "まいなすじゅっぷん"},
      // minutes
      {1, "ふん", "いっぷん"}, {2, "ふん", "にふん"}, {3, "ふん", "さんぷん"}, {4, "ふん", "よんぷん"},
      {5, "ふん", "ごふん"}, {6, "ふん", "ろっぷん"}, {7, "ふん", "ななふん"}, {8, "ふん", "はっぷん"},
      {9, "ふん", "きゅうふん"}, {10, "ふん", "じゅっぷん"}, {11, "ふん", "じゅういっぷん"},
      {20, "ふん", "にじゅっぷん"}, {100, "ふん", "ひゃっぷん"}, {300, "ふん", "さんびゃっぷん"},
      {1000, "ふん", "せんぷん"}, {0, "ふん", "ぜろふん"}, {1, "フン", "いっぷん"},
      // seconds take no change
      {1, "びょう", "いちびょう"}, {6, "びょう", "ろくびょう"}, {8, "びょう", "はちびょう"},
      {10, "びょう", "じゅうびょう"}, {23, "びょう", "にじゅうさんびょう"},
      // the decimal point of a distance, kilometres, percentages
      {1, "てん", "いってん"}, {3, "てん", "さんてん"}, {6, "てん", "ろくてん"},
      {8, "てん", "はってん"}, {10, "てん", "じゅってん"}, {12, "てん", "じゅうにてん"},
      {1, "きろめーとる", "いっきろめーとる"}, {5, "きろめーとる", "ごきろめーとる"},
      {6, "きろめーとる", "ろっきろめーとる"}, {10, "きろめーとる", "じゅっきろめーとる"},
      {1, "ぱーせんと", "いちぱーせんと"}, {10, "ぱーせんと", "じゅっぱーせんと"},
      {60, "ぱーせんと", "ろくじゅっぱーせんと"}, {100, "ぱーせんと", "ひゃくぱーせんと"},
      // a few everyday counters
      {1, "ほん", "いっぽん"}, {3, "ほん", "さんぼん"}, {4, "ほん", "よんほん"},
      {1, "にん", "ひとり"}, {2, "にん", "ふたり"}, {4, "にん", "よにん"}, {14, "にん", "じゅうよにん"},
      {4, "じ", "よじ"}, {9, "じ", "くじ"}, {1, "かい", "いっかい"}, {3, "かい", "さんかい"},
      // a counter word we know nothing of is read after the plain number
      {5, "らっぷ", "ごらっぷ"},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(NumberReading(c.value, c.counter), c.reading) << c.value << " " << c.counter;
}

TEST(SpeechNumbers, ExtremeValuesStayReadable) {
  EXPECT_EQ(NumberReading(9999999999999999LL, ""),
            "きゅうせんきゅうひゃくきゅうじゅうきゅうちょうきゅうせんきゅうひゃくきゅうじゅうきゅうおく"
            "きゅうせんきゅうひゃくきゅうじゅうきゅうまんきゅうせんきゅうひゃくきゅうじゅうきゅう");
  // Past what the grouped reading covers, digits one by one; the smallest value has no
  // positive twin and must not overflow.
  EXPECT_EQ(NumberReading(10000000000000000LL, "").rfind("いちぜろ", 0), 0u);
  EXPECT_EQ(NumberReading(INT64_MIN, "").rfind("まいなすきゅう", 0), 0u);
  // Digits mixed with 千 past that range are read digit by digit as well.
  std::string nines;
  for (int i = 0; i < 38; ++i) nines += "きゅう";
  EXPECT_EQ(zuvspeech::TextToKana("9999999999999999999千9999999999999999999千"), nines);
}

// ---------------------------------------------------------------------------------------
// Whole texts, with the real kanji reader.

struct TextCase {
  const char* text;
  const char* kana;
};

TEST(SpeechText, GameTextsBecomeKana) {
  const TextCase cases[] = {
      {"れーすいち", "れーすいち"},
      {"タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>", "タイムいっぷんにじゅうさんびょう"},
      {"きょり<NUMK VAL=12 COUNTER=てん><NUMK VAL=5 COUNTER=きろめーとる>",
       "きょりじゅうにてんごきろめーとる"},
      {"ボディそんしょう.そくど<NUMK VAL=30 COUNTER=ぱーせんと>ていか",
       "ボディそんしょう、そくどさんじゅっぱーせんとていか"},
      {"コース<NUMK VAL=2>", "コースに"},
      {"<NUMK VAL=1>コース", "いちコース"},
      {"<NUMK VAL=-3>", "まいなすさん"},
      {"<NUMK VAL=x>あ", "あ"},
      // elapsed-time lines: minutes written as digits and 十, or as kana tens
      {"1ふんをけいか", "いっぷんをけいか"},
      {"2十ふんさんじゅうびょうをけいか", "にじゅっぷんさんじゅうびょうをけいか"},
      {"じゅう3ふんをけいか", "じゅうさんぷんをけいか"},
      {"じゅうふんをけいか", "じゅっぷんをけいか"},
      // digits mixed with 万千百十
      {"3万2千", "さんまんにせん"},
      {"1万", "いちまん"},
      {"せん2百3十4", "せんにひゃくさんじゅうよん"},
      {"10万", "じゅうまん"},
      // plain digits and what follows them
      {"1,000", "せん"},
      {"007", "ぜろぜろなな"},
      {"1.5km", "いってんごきろめーとる"},
      {"-5", "まいなすご"},
      {"1分3秒", "いっぷんさんびょう"},
      {"3位", "さんい"},
      {"1人", "ひとり"},
      {"1ヶ月", "いっかげつ"},
      {"1かいめ", "いっかいめ"},
      {"1ふんかん", "いっぷんかん"},
      {"50%", "ごじゅっぱーせんと"},
      {"1〜3", "いちからさん"},
      // kanji are left out: espeak-ng has no reader for them
      {"車ガイド左", "ガイド"},
      // Latin letters as Japanese letter names, full and half width forms
      {"ABC", "えー びー しー"},
      {"f1", "えふいち"},
      {"ＡＢ１", "えー びーいち"},
      {"ｶﾞｲﾄﾞ", "ガイド"},
      // what the voice would read as English is made kana or dropped
      {"ー", ""},
      {"ぁ", "あ"},
      {"ヶ", "ケ"},
      {"ゴールーー", "ゴールー"},
      {"ンー", "ン"},
      {"3ヶ所", "さんかしょ"},
      {"ゴール！！", "ゴール。"},
      {"。", ""},
      {"　", ""},
      {"<FOO>あ", "あ"},
      {"a<b", "えー びー"},
      {"あ・い", "あ、い"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(zuvspeech::TextToKana(c.text), c.kana) << c.text;
}

TEST(SpeechText, MoraeKeepTheirSmallKanaAndLongMarks) {
  EXPECT_EQ(zuvspeech::Morae("きゃーっとファン"),
            (std::vector<std::string>{"きゃー", "っ", "と", "ファ", "ン"}));
  EXPECT_TRUE(zuvspeech::Morae("").empty());
}

TEST(SpeechText, WordsTheVoiceCannotReadAreSplitUntilItCan) {
  // A stand-in for the voice that cannot read "いいー" in one word, nor "ゑ" at all.
  auto readsWell = [](const std::string& w) {
    return w.find("いいー") == std::string::npos && w.find("ゑ") == std::string::npos;
  };
  EXPECT_EQ(zuvspeech::MendWords("ぶいいー、れーす", readsWell), "ぶい いー、れーす");
  EXPECT_EQ(zuvspeech::MendWords("ゑ あ。", readsWell), " あ。");
  EXPECT_EQ(zuvspeech::MendWords("いいーいいー", readsWell), "い いーい いー");
  EXPECT_EQ(zuvspeech::MendWords("あゑい", readsWell), "あ い");
  EXPECT_EQ(zuvspeech::MendWords("", readsWell), "");
}

// What Open JTalk gets: kanji, Latin words and plain numbers as written, number tags and
// numbers before a counter we know read here in katakana (Open JTalk misses their sound
// changes), the rest as for espeak-ng.
TEST(SpeechText, OpenJTalkGetsKanjiAndWordsAsWritten) {
  const TextCase cases[] = {
      {"車ガイド左", "車ガイド左"},
      {"第3コーナー", "第3コーナー"},
      {"8つ、1発。", "8つ、1発。"},
      {"1,000と1.5", "1,000と1.5"},
      {"3万2千", "3万2千"},
      {"Version 2", "Version 2"},
      {"ＡＢ１", "AB1"},
      {"タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>", "タイムイップンニジューサンビョー"},
      {"<NUMK VAL=12 COUNTER=てん><NUMK VAL=5 COUNTER=きろめーとる>", "ジューニテンゴキロメートル"},
      {"<NUMK VAL=0 COUNTER=てん><NUMK VAL=1 COUNTER=きろめーとる>", "ゼロテンイチキロメートル"},
      {"1キロメートル", "イッキロメートル"},
      {"1回分", "イッカイ分"},
      {"1ふんをけいか", "イップンをけいか"},
      {"じゅうふんをけいか", "じゅっぷんをけいか"},
      {"-3度", "マイナスサンド"},
      {"007", "ゼロゼロナナ"},
      {"ゴール！！", "ゴール。"},
      {"<FOO>あ・い", "あ、い"},
      // the game's words and typed names in romaji; a file name stays as written
      {"Tarvel2とESCAPE", "ターベルツーとエスケープ"},
      {"taro、konnyaku、shinnosuke", "タロ、コンニャク、シンノスケ"},
      {"image\\road.png", "image road、png"},
      {"Version", "Version"},
      // fractions, spans and the digits after a point
      {"4分の1", "ヨンブンの1"},
      {"10分間", "ジュップンカン"},
      {"0.1キロ", "ゼロテンイチキロ"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(zuvspeech::TextForJTalk(c.text), c.kana) << c.text;
}

// Kana as they sound, for the clips' readings: long vowels marked, は and へ as written.
TEST(SpeechText, PhoneticKanaMarksLongVowels) {
  const TextCase cases[] = {
      {"じゅうびょう", "ジュービョー"}, {"けいこくおん", "ケーコクオン"}, {"はちごうしゃ", "ハチゴーシャ"},
      {"とっぷわ、へあぴん", "トップワ、ヘアピン"}, {"おおかみ", "オーカミ"}, {"いう", "イウ"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(zuvspeech::PhoneticKana(c.text), c.kana) << c.text;
}

TEST(SpeechText, InvalidCodePage932BytesAreDropped) {
  EXPECT_EQ(zuvspeech::Cp932ToUtf8("\x82\xa0"), "あ");
  EXPECT_EQ(zuvspeech::Cp932ToUtf8("\xff\x82\xa0" "a"), "あa");
  EXPECT_EQ(zuvspeech::Cp932ToUtf8("a\x82"), "a");  // cut in the middle of a character
}

// ---------------------------------------------------------------------------------------
// Resampling 22050 Hz to 8000 Hz.

std::vector<int16_t> Sine(double hz, int rate, int count, double amp) {
  std::vector<int16_t> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    s[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

double Rms(const int16_t* s, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<double>(s[i]) * s[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Every line at -20 dBFS while it speaks, short words too: a gain moves quiet frames across
// the -50 dBFS gate, so one measurement is not enough.
TEST(SpeechLevel, LinesOfEveryShapeEndAtMinus20dBFS) {
  auto join = [](std::vector<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<int16_t> silence(800, 0);
  struct Line {
    const char* what;
    std::vector<int16_t> samples;
  };
  const Line lines[] = {
      // loud and short, with a tail just above the gate that a lower gain pushes below it
      {"short loud word", join({silence, Sine(300, 8000, 960, 20000), Sine(300, 8000, 640, 130), silence})},
      // quiet, with a tail just below the gate that a higher gain lifts above it
      {"quiet word", join({Sine(300, 8000, 1600, 800), Sine(300, 8000, 960, 95), silence})},
      {"long even line", Sine(220, 8000, 40000, 6000)},
      // peaks that the gain must not wrap round
      {"loud peaks", join({Sine(300, 8000, 480, 32000), Sine(300, 8000, 4000, 300)})},
  };
  for (const Line& l : lines) {
    std::vector<int16_t> s = l.samples;
    zuvspeech::LevelSpeech(s, 8000);
    EXPECT_NEAR(zuvspeech::SpeechLevel(s, 8000), -20.0, 0.1) << l.what;
    EXPECT_EQ(s.size(), l.samples.size()) << l.what;
  }
  // Nothing above the gate: nothing to measure, left as it is.
  std::vector<int16_t> hush = Sine(300, 8000, 1600, 50), kept = hush;
  zuvspeech::LevelSpeech(hush, 8000);
  EXPECT_EQ(hush, kept);
}

TEST(SpeechResample, KeepsTheSpeechBandAndRemovesWhatWouldFoldBack) {
  zuvspeech::Resampler r(22050, 8000);
  const int n = 22050;
  struct Band {
    double hz;
    double minGain, maxGain;
  } bands[] = {{300, 0.98, 1.02}, {1000, 0.98, 1.02}, {3000, 0.95, 1.02},
               {4500, 0.0, 0.03}, {6000, 0.0, 0.003}, {9000, 0.0, 0.003}};
  for (const Band& b : bands) {
    std::vector<int16_t> out = r.Process(Sine(b.hz, 22050, n, 10000));
    ASSERT_NEAR(static_cast<double>(out.size()), n * 8000.0 / 22050, 2.0);
    // Leave out the edges, where the filter runs past the signal.
    double gain = Rms(out.data() + 200, out.size() - 400) / (10000 / std::sqrt(2.0));
    EXPECT_GE(gain, b.minGain) << b.hz;
    EXPECT_LE(gain, b.maxGain) << b.hz;
  }
  // A steady level stays that level, and full scale does not wrap around.
  std::vector<int16_t> dc = r.Process(std::vector<int16_t>(2000, 32767));
  EXPECT_EQ(dc[dc.size() / 2], 32767);
  EXPECT_TRUE(r.Process({}).empty());
  EXPECT_EQ(r.Process({1000}).size(), 1u);
}

// ---------------------------------------------------------------------------------------
// The library as the game loads it.

using SyntheFn = unsigned char* (*)(const char*, int, int*);
using FreeFn = void (*)(unsigned char*);

class SpeechLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    handle_ = dlopen(TARVEL_BUILD_DIR "/ZuvAquesTalk2.so", RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      synthe_ = reinterpret_cast<SyntheFn>(dlsym(handle_, "AquesTalkSynthe"));
      free_ = reinterpret_cast<FreeFn>(dlsym(handle_, "AquesTalkFreeWave"));
    }
  }
  static void TearDownTestSuite() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(handle_, nullptr) << dlerror();
    ASSERT_NE(synthe_, nullptr);
    ASSERT_NE(free_, nullptr);
  }

  // Synthesises a UTF-8 text handed over in code page 932, as the game does.
  std::vector<int16_t> Speak(const std::string& utf8, int speed = 100) {
    return SpeakRaw(plat::Utf8ToCp932(utf8), speed);
  }
  std::vector<int16_t> SpeakRaw(const std::string& bytes, int speed = 100) {
    int size = -1;
    unsigned char* wave = synthe_(bytes.c_str(), speed, &size);
    std::vector<int16_t> pcm;
    if (!wave) {
      EXPECT_EQ(size, 0);
      return pcm;
    }
    EXPECT_GT(size, 0);
    EXPECT_EQ(size % 2, 0);
    pcm.resize(static_cast<size_t>(size) / 2);
    for (size_t i = 0; i < pcm.size(); ++i)  // little-endian whatever the host
      pcm[i] = static_cast<int16_t>(wave[2 * i] | (wave[2 * i + 1] << 8));
    free_(wave);
    return pcm;
  }

  static void* handle_;
  static SyntheFn synthe_;
  static FreeFn free_;
};
void* SpeechLibrary::handle_ = nullptr;
SyntheFn SpeechLibrary::synthe_ = nullptr;
FreeFn SpeechLibrary::free_ = nullptr;

TEST_F(SpeechLibrary, SpeaksGameLinesAsSpeechOfPlausibleLength) {
  for (const char* text : {"れーすいち", "タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>",
                           "車ガイド左"}) {
    std::vector<int16_t> pcm = Speak(text);
    double seconds = static_cast<double>(pcm.size()) / 8000.0;
    EXPECT_GE(seconds, 0.3) << text;
    EXPECT_LE(seconds, 6.0) << text;
    EXPECT_GT(Rms(pcm.data(), pcm.size()), 500.0) << text;
  }
  // Longer texts take longer to say.
  EXPECT_GT(Speak("タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>").size(),
            Speak("れーすいち").size());
}

TEST_F(SpeechLibrary, NumberTagsReachTheVoiceAsTheirReading) {
  // The same bytes as the reading written out show the tag never got to the voice.
  EXPECT_EQ(Speak("タイム<NUMK VAL=1 COUNTER=ふん>"), Speak("タイムイップン"));
  EXPECT_EQ(Speak("1ふんをけいか"), Speak("イップンをけいか"));
}

TEST_F(SpeechLibrary, TwoSentencesArePausedApart) {
  // Two sentences take longer than either, with a pause between them.
  size_t a = Speak("ゴールまで残りわずか").size(), b = Speak("次は3位です").size();
  EXPECT_GT(Speak("ゴールまで残りわずか。次は3位です").size(), a + b);
}

TEST_F(SpeechLibrary, SameTextSameBytes) {
  std::vector<int16_t> first = Speak("れーすいち");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(Speak("れーすいち"), first);
  // Also after other texts have been spoken in between.
  Speak("あいうえおかきくけこ、さしすせそ。ゴール！");
  Speak("車ガイド左");
  SpeakRaw("\x82\xa0\xff\x81\x40\x83\x41");
  EXPECT_EQ(Speak("れーすいち"), first);
}

TEST_F(SpeechLibrary, EachSentenceOfALineSoundsAsItDoesAlone) {
  // The sentences of a line are spoken side by side by engines of their own: the same
  // sentence four times over is four copies of it alone, at an even spacing.
  const std::vector<int16_t> one = Speak("れーすいち"), two = Speak("れーすいち。れーすいち");
  const std::vector<int16_t> four = Speak("れーすいち。れーすいち。れーすいち。れーすいち");
  ASSERT_FALSE(one.empty());
  ASSERT_GT(two.size(), 2 * one.size());
  const size_t step = two.size() - one.size();
  ASSERT_EQ(four.size(), one.size() + 3 * step);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(std::equal(one.begin(), one.end(), four.begin() + static_cast<std::ptrdiff_t>(i * step)))
        << "sentence " << i + 1;
}

TEST_F(SpeechLibrary, SpeedChangesTheRate) {
  size_t normal = Speak("あいうえおかきくけこさしすせそ").size();
  size_t fast = Speak("あいうえおかきくけこさしすせそ", 200).size();
  size_t slow = Speak("あいうえおかきくけこさしすせそ", 60).size();
  EXPECT_LT(fast, normal);
  EXPECT_GT(slow, normal);
}

TEST_F(SpeechLibrary, NothingToSayGivesNoWave) {
  for (const char* text : {"", "。", " ", "　", "<NUMK>", "\r\n"}) {
    int size = -1;
    std::string cp = plat::Utf8ToCp932(text);
    unsigned char* wave = synthe_(cp.c_str(), 100, &size);
    EXPECT_EQ(wave, nullptr) << text;
    EXPECT_EQ(size, 0) << text;
  }
  int size = -1;
  EXPECT_EQ(synthe_(nullptr, 100, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(synthe_("\x82\xa0", 100, nullptr), nullptr);
  free_(nullptr);
}

TEST_F(SpeechLibrary, GarbageBytesNeverCrash) {
  std::mt19937 gen(12345);
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    size_t len = 1 + gen() % (round < 35 ? 40 : 600);
    for (size_t i = 0; i < len; ++i) {
      auto b = static_cast<char>(gen() % 255 + 1);  // no NUL inside
      bytes += b;
    }
    // Lead bytes without trail bytes, and broken tags and numbers.
    if (round % 5 == 0) bytes += "\x82";
    if (round % 7 == 0) bytes = "<NUMK VAL=99999999999999999999999 COUNTER=" + bytes;
    if (round % 11 == 0) bytes += "9999999999999999999999万千";
    SpeakRaw(bytes);
  }
}

TEST_F(SpeechLibrary, CallsFromTwoThreadsGiveTheSameWaves) {
  std::vector<int16_t> a = Speak("れーすいち"), b = Speak("車ガイド左");
  std::vector<int16_t> ta, tb;
  std::thread t1([&] {
    for (int i = 0; i < 5; ++i) ta = Speak("れーすいち");
  });
  std::thread t2([&] {
    for (int i = 0; i < 5; ++i) tb = Speak("車ガイド左");
  });
  t1.join();
  t2.join();
  EXPECT_EQ(ta, a);
  EXPECT_EQ(tb, b);
}

}  // namespace
