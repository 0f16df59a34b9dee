// Fuzz target for the speech library's text reader: any code page 932 line (an opponent's
// name comes from the network) with number tags, numbers, counters and Latin words is read
// without a crash, and what the fallback voice gets is only kana, blanks and pauses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "standins/speech/speech_text.h"

namespace {

// Only kana, "ー", blanks and the two pauses, in whole UTF-8 characters.
bool OnlyKana(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ') {
      ++i;
      continue;
    }
    if ((c & 0xF0) != 0xE0 || i + 2 >= s.size()) return false;
    char32_t cp = (c & 0x0F) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6 |
                  (static_cast<unsigned char>(s[i + 2]) & 0x3F);
    bool ok = (cp >= 0x3041 && cp <= 0x3096) || (cp >= 0x30A1 && cp <= 0x30FA) || cp == 0x30FC ||
              cp == U'、' || cp == U'。';
    if (!ok) return false;
    i += 3;
  }
  return true;
}

int FuzzSpeech(const uint8_t* data, size_t size) {
  const std::string cp932(reinterpret_cast<const char*>(data), size);
  const std::string text = zuvspeech::Cp932ToUtf8(cp932);
  const std::string kana = zuvspeech::TextToKana(text);
  if (!OnlyKana(kana)) std::abort();  // espeak-ng would read something else as English
  (void)zuvspeech::TextForJTalk(text);
  (void)zuvspeech::PhoneticKana(text);
  // The raw bytes too: the reader decodes UTF-8 itself and must drop what is not.
  (void)zuvspeech::TextForJTalk(cp932);
  return 0;
}

std::vector<std::string> SpeechSeeds() {
  return {zuvspeech::IconvConvert("CP932", "UTF-8", "タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>"),
          zuvspeech::IconvConvert("CP932", "UTF-8", "<NUMK VAL=12 COUNTER=てん><NUMK VAL=5 COUNTER=きろめーとる>"),
          zuvspeech::IconvConvert("CP932", "UTF-8", "先頭は8号車、0.1km、3万2千、4分の1、-3度、1,000"),
          zuvspeech::IconvConvert("CP932", "UTF-8", "taro と Tarvel2、Escキー、ＡＢ１ ｶﾞｲﾄﾞ ゝゞ"),
          "<NUMK VAL=99999999999999999999 COUNTER=\x82\xd3\x82\xf1>"};
}

const FuzzRegistration kSpeech({"speech", FuzzSpeech, SpeechSeeds, {},
                                {"<NUMK VAL=", " COUNTER=", ">", "\x82\xd3\x82\xf1", "\x95\xaa", "\x8d\x86\x8e\xd4",
                                 ".", "-", "0", "9", "km", "%", "\x82\xcd", "\x82\xd6"}});

}  // namespace
