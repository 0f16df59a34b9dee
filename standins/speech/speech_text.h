// The reading side of the speech library: turns the game's text into the kana the voice
// speaks. Numbers (the NUMK tag, plain digits, digits mixed with 万千百十) become kana with
// their sound changes before a counter word. For Open JTalk kanji and Latin words stay as
// they are; for espeak-ng, which has no kanji reader, Latin letters become their Japanese
// letter names, kanji are left out and whatever it would read as English is made kana or
// dropped.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvspeech {

// Code page 932 to UTF-8; bytes that are not valid code page 932 are dropped.
std::string Cp932ToUtf8(std::string_view cp932);
// One iconv conversion; a byte the source cannot decode or the target cannot hold is dropped
// and the rest goes on; a character cut off at the end is dropped.
std::string IconvConvert(const char* to, const char* from, std::string_view in);

// The kana reading of a whole number followed by a counter word (hiragana or katakana,
// may be empty), with the sound changes: (1, "ふん") -> "いっぷん", (300, "") -> "さんびゃく".
// Negative numbers start with "まいなす".
std::string NumberReading(long long value, std::string_view counter);

// The whole text (UTF-8) as espeak-ng should get it: kana, spaces and the pauses "、" and
// "。" only.
std::string TextToKana(std::string_view utf8);
// The whole text as Open JTalk should get it: as above, but with kanji, Latin letters and
// plain numbers kept for it to read.
std::string TextForJTalk(std::string_view utf8);
// Hiragana to katakana; everything else kept.
std::string ToKatakana(std::string_view utf8);
// Kana as they sound: katakana, with the long vowels written "ー" ("びょう" -> "ビョー",
// "けい" -> "ケー", "おお" -> "オー"); a "は" is ハ and a "へ" is ヘ wherever they stand.
std::string PhoneticKana(std::string_view utf8);

// Splits a kana word into its morae: a kana with the small kana and "ー" that lean on it.
std::vector<std::string> Morae(const std::string& word);

// Hands the voice only words it can read: each word of `kana` (between spaces and pauses)
// that `readsWell` refuses is cut into the longest runs of morae it accepts, from the
// start; a single mora that is still refused is left out.
std::string MendWords(const std::string& kana, const std::function<bool(const std::string&)>& readsWell);

}  // namespace zuvspeech
