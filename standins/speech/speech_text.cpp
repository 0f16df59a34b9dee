#include "standins/speech/speech_text.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

namespace zuvspeech {

namespace {

using U32 = std::u32string;

// ---------------------------------------------------------------------------------------
// UTF-8 in and out, on code points.

U32 Decode(std::string_view s) {
  U32 out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      ++i;  // a stray byte: dropped
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

void Put(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Encode(const U32& s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (char32_t c : s) Put(out, c);
  return out;
}

// ---------------------------------------------------------------------------------------
// Character classes.

bool IsHiragana(char32_t c) { return c >= 0x3041 && c <= 0x3096; }
bool IsKatakana(char32_t c) { return c >= 0x30A1 && c <= 0x30FA; }
bool IsKana(char32_t c) { return IsHiragana(c) || IsKatakana(c); }
bool IsKanji(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005 || c == 0x3006 || c == 0x30F6;
}
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char32_t ToHiragana(char32_t c) { return (c >= 0x30A1 && c <= 0x30F6) ? c - 0x60 : c; }

// Small kana and their full-size forms (hiragana and katakana alike).
char32_t FullSize(char32_t c) {
  switch (ToHiragana(c)) {
    case U'ぁ': case U'ぃ': case U'ぅ': case U'ぇ': case U'ぉ':
    case U'っ': case U'ゃ': case U'ゅ': case U'ょ': case U'ゎ':
      return c + 1;
    case U'ゕ': return IsKatakana(c) ? U'カ' : U'か';
    case U'ゖ': return IsKatakana(c) ? U'ケ' : U'け';
    default: return c;
  }
}
bool IsSmall(char32_t c) { return FullSize(c) != c; }
// A kana that carries a vowel of its own, after which a small kana or "ー" can follow.
bool IsKanaBase(char32_t c) {
  char32_t h = ToHiragana(c);
  return IsKana(c) && !IsSmall(c) && h != U'ん' && c != 0x30FB;
}

// Half-width katakana U+FF61..U+FF9F to full width; the voicing marks join the kana before.
const char32_t kHalfKana[] = U"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

// ---------------------------------------------------------------------------------------
// Numbers.

const char* const kDigitName[10] = {"ぜろ", "いち", "に", "さん", "よん", "ご", "ろく", "なな", "はち", "きゅう"};

enum class Tail { kDigit, kTen, kHundred, kThousand, kBig };

// A reading split so that its last element can take a counter's sound change.
struct Reading {
  std::string head;
  std::string last;
  Tail tail = Tail::kDigit;
  int digit = 0;  // the last digit for Tail::kDigit
};

// One group of four digits (1..9999); `last` gets its final element.
void ReadGroup(int g, Reading& r, bool bigUnitFollows) {
  int th = g / 1000, hu = g / 100 % 10, te = g / 10 % 10, un = g % 10;
  auto emit = [&r](std::string text, Tail tail, int digit) {
    r.head += r.last;
    r.last = std::move(text);
    r.tail = tail;
    r.digit = digit;
  };
  if (th) {
    std::string t = th == 1 ? (bigUnitFollows && g == 1000 ? "いっせん" : "せん")
                  : th == 3 ? "さんぜん"
                  : th == 8 ? "はっせん"
                            : std::string(kDigitName[th]) + "せん";
    emit(t, Tail::kThousand, 0);
  }
  if (hu) {
    std::string t = hu == 1 ? "ひゃく" : hu == 3 ? "さんびゃく" : hu == 6 ? "ろっぴゃく"
                  : hu == 8 ? "はっぴゃく" : std::string(kDigitName[hu]) + "ひゃく";
    emit(t, Tail::kHundred, 0);
  }
  if (te) {
    if (te != 1) emit(kDigitName[te], Tail::kDigit, te);
    emit("じゅう", Tail::kTen, 0);
  }
  if (un) emit(kDigitName[un], Tail::kDigit, un);
}

constexpr unsigned long long kMaxGrouped = 10000000000000000ULL;  // up to 9999兆

Reading ReadNumber(unsigned long long v) {
  Reading r;
  if (v == 0) {
    r.last = kDigitName[0];
    return r;
  }
  static const char* const kUnit[4] = {"ちょう", "おく", "まん", ""};
  unsigned long long div = 1000000000000ULL;
  for (int u = 0; u < 4; ++u, div /= 10000) {
    int g = static_cast<int>(v / div % 10000);
    if (g == 0) continue;
    bool big = u < 3;
    ReadGroup(g, r, big);
    if (!big) continue;
    if (u == 0) {
      // 兆 geminates after 1, 8 and 10 like other t-sounds.
      if (r.tail == Tail::kDigit && (r.digit == 1 || r.digit == 8)) r.last = r.digit == 1 ? "いっ" : "はっ";
      else if (r.tail == Tail::kTen) r.last = "じゅっ";
    }
    r.head += r.last;
    r.last = kUnit[u];
    r.tail = Tail::kBig;
  }
  return r;
}

// How a counter word changes the number before it and its own first kana.
enum class Rule { kPlain, kFun, kHon, kKa, kKai, kSa, kTa, kPa, kNin, kJi, kYo, kGatsu };

struct Counter {
  const char* surface;  // as written in the text
  const char* reading;  // hiragana
  Rule rule;
};

// Longer surfaces first where one starts another.
const Counter kCounters[] = {
    {"ふん", "ふん", Rule::kFun}, {"ぷん", "ふん", Rule::kFun}, {"分間", "ふんかん", Rule::kFun},
    {"分", "ふん", Rule::kFun},
    {"びょう", "びょう", Rule::kPlain}, {"秒", "びょう", Rule::kPlain},
    {"てん", "てん", Rule::kTa}, {"点", "てん", Rule::kTa},
    {"きろめーとる", "きろめーとる", Rule::kKa}, {"キロメートル", "きろめーとる", Rule::kKa},
    {"km", "きろめーとる", Rule::kKa}, {"キロ", "きろ", Rule::kKa}, {"cm", "せんちめーとる", Rule::kSa},
    {"kg", "きろぐらむ", Rule::kKa}, {"m", "めーとる", Rule::kPlain},
    {"めーとる", "めーとる", Rule::kPlain}, {"メートル", "めーとる", Rule::kPlain},
    {"ぱーせんと", "ぱーせんと", Rule::kPa}, {"パーセント", "ぱーせんと", Rule::kPa},
    {"%", "ぱーせんと", Rule::kPa},
    {"ヶ月", "かげつ", Rule::kKa}, {"ケ月", "かげつ", Rule::kKa}, {"カ月", "かげつ", Rule::kKa},
    {"か月", "かげつ", Rule::kKa}, {"箇所", "かしょ", Rule::kKa}, {"か所", "かしょ", Rule::kKa},
    {"ヶ所", "かしょ", Rule::kKa}, {"カ所", "かしょ", Rule::kKa},
    {"本", "ほん", Rule::kHon}, {"杯", "はい", Rule::kHon}, {"匹", "ひき", Rule::kHon},
    {"回", "かい", Rule::kKa}, {"かい", "かい", Rule::kKa}, {"個", "こ", Rule::kKa},
    {"件", "けん", Rule::kKa}, {"階", "かい", Rule::kKai},
    {"歳", "さい", Rule::kSa}, {"才", "さい", Rule::kSa}, {"周", "しゅう", Rule::kSa},
    {"週", "しゅう", Rule::kSa}, {"勝", "しょう", Rule::kSa}, {"冊", "さつ", Rule::kSa},
    {"着", "ちゃく", Rule::kTa}, {"頭", "とう", Rule::kTa},
    {"人", "にん", Rule::kNin}, {"時", "じ", Rule::kJi}, {"年", "ねん", Rule::kYo},
    {"円", "えん", Rule::kYo}, {"月", "がつ", Rule::kGatsu},
    {"位", "い", Rule::kPlain}, {"番", "ばん", Rule::kPlain}, {"ばん", "ばん", Rule::kPlain},
    {"台", "だい", Rule::kPlain}, {"枚", "まい", Rule::kPlain}, {"度", "ど", Rule::kPlain},
    {"日", "にち", Rule::kPlain}, {"号", "ごう", Rule::kPlain}, {"倍", "ばい", Rule::kPlain},
};

Rule RuleOf(const std::string& hiraganaReading) {
  for (const Counter& c : kCounters)
    if (hiraganaReading == c.reading) return c.rule;
  return Rule::kPlain;
}

// Changes the first kana of a counter word: voiced (b/g) or half-voiced (p).
std::string ChangeFirst(const std::string& word, char how) {
  U32 w = Decode(word);
  if (w.empty() || how == 0) return word;
  char32_t c = w[0];
  char32_t h = ToHiragana(c);
  bool hRow = h >= U'は' && h <= U'ぽ' && (h - U'は') % 3 == 0;
  bool kRow = h >= U'か' && h <= U'ご' && (h - U'か') % 2 == 0;
  if (hRow) c += how == 'p' ? 2 : 1;
  else if (kRow && how == 'b') c += 1;
  w[0] = c;
  return Encode(w);
}

// Replaces the final "く" or "ち" of an element by "っ" (いち -> いっ, ひゃく -> ひゃっ).
std::string Geminate(std::string s) {
  if (s == "じゅう") return "じゅっ";
  U32 w = Decode(s);
  if (!w.empty()) w.back() = U'っ';
  return Encode(w);
}

std::string ApplyCounter(unsigned long long v, Reading r, const std::string& counterIn) {
  std::string counter;
  for (char32_t c : Decode(counterIn)) Put(counter, ToHiragana(c));
  Rule rule = RuleOf(counter);

  // Whole-number forms first.
  if (rule == Rule::kNin && (v == 1 || v == 2)) return v == 1 ? "ひとり" : "ふたり";
  if (rule == Rule::kGatsu && (v == 4 || v == 7 || v == 9))
    return std::string(v == 4 ? "し" : v == 7 ? "しち" : "く") + counter;

  // Which endings take the small "っ": bit 0 for 1, 1 for 6, 2 for 8, 3 for 10, 4 for 100.
  int gem = 0;
  switch (rule) {
    case Rule::kFun: case Rule::kHon: case Rule::kKa: case Rule::kKai: gem = 0x1F; break;
    case Rule::kSa: case Rule::kTa: gem = 0x0D; break;
    case Rule::kPa: gem = 0x08; break;
    default: break;
  }
  bool geminated = false;
  if (r.tail == Tail::kDigit && v != 0) {
    int bit = r.digit == 1 ? 0 : r.digit == 6 ? 1 : r.digit == 8 ? 2 : -1;
    if (bit >= 0 && (gem >> bit & 1)) geminated = true;
  } else if (r.tail == Tail::kTen) {
    geminated = gem >> 3 & 1;
  } else if (r.tail == Tail::kHundred) {
    geminated = gem >> 4 & 1;
  }
  if (geminated) {
    r.last = Geminate(r.last);
    if (rule == Rule::kFun || rule == Rule::kHon) counter = ChangeFirst(counter, 'p');
    return r.head + r.last + counter;
  }

  // After a final "ん" (さん, よん, せん, まん).
  bool endsInN = (r.tail == Tail::kDigit && (r.digit == 3 || r.digit == 4)) ||
                 r.tail == Tail::kThousand || (r.tail == Tail::kBig && r.last == "まん");
  if (endsInN) {
    if (rule == Rule::kFun) counter = ChangeFirst(counter, 'p');
    else if ((rule == Rule::kHon || rule == Rule::kKai) && !(r.tail == Tail::kDigit && r.digit == 4))
      counter = ChangeFirst(counter, 'b');
  }
  if (r.tail == Tail::kDigit && v != 0) {
    if ((rule == Rule::kNin || rule == Rule::kJi || rule == Rule::kYo) && r.digit == 4) r.last = "よ";
    if (rule == Rule::kJi && r.digit == 7) r.last = "しち";
    if (rule == Rule::kJi && r.digit == 9) r.last = "く";
  }
  return r.head + r.last + counter;
}

std::string DigitByDigit(const std::string& digits) {
  std::string out;
  for (char d : digits) out += kDigitName[d - '0'];
  return out;
}

// ---------------------------------------------------------------------------------------
// Latin letters as Japanese letter names.

const char* const kLetterName[26] = {
    "えー", "びー", "しー", "でぃー", "いー", "えふ", "じー", "えいち", "あい", "じぇー",
    "けー", "える", "えむ", "えぬ", "おー", "ぴー", "きゅー", "あーる", "えす", "てぃー",
    "ゆー", "ぶい", "だぶりゅ", "えっくす", "わい", "ぜっと"};

// The Latin words of the game that Open JTalk would spell, lower-cased.
struct LatinReading {
  const char* word;
  const char* reading;
};
const LatinReading kLatinWords[] = {
    {"tarvel", "ターベル"}, {"esc", "エスケープ"}, {"escape", "エスケープ"}, {"wav", "ウェーブ"},
};

// Romaji (Hepburn or kunrei) to katakana; false when the word is not romaji throughout.
bool Romaji(const std::string& w, std::string& out) {
  static const char* const kVowelKana[] = {"ア", "イ", "ウ", "エ", "オ"};
  struct Row {
    const char* consonant;
    const char* kana[5];  // a i u e o; null where the syllable does not exist
  };
  static const Row kRows[] = {
      {"k", {"カ", "キ", "ク", "ケ", "コ"}}, {"g", {"ガ", "ギ", "グ", "ゲ", "ゴ"}},
      {"s", {"サ", "シ", "ス", "セ", "ソ"}}, {"z", {"ザ", "ジ", "ズ", "ゼ", "ゾ"}},
      {"t", {"タ", "チ", "ツ", "テ", "ト"}}, {"d", {"ダ", "ヂ", "ヅ", "デ", "ド"}},
      {"n", {"ナ", "ニ", "ヌ", "ネ", "ノ"}}, {"h", {"ハ", "ヒ", "フ", "ヘ", "ホ"}},
      {"b", {"バ", "ビ", "ブ", "ベ", "ボ"}}, {"p", {"パ", "ピ", "プ", "ペ", "ポ"}},
      {"m", {"マ", "ミ", "ム", "メ", "モ"}}, {"y", {"ヤ", nullptr, "ユ", nullptr, "ヨ"}},
      {"r", {"ラ", "リ", "ル", "レ", "ロ"}}, {"w", {"ワ", nullptr, nullptr, nullptr, "ヲ"}},
      {"f", {"ファ", "フィ", "フ", "フェ", "フォ"}}, {"j", {"ジャ", "ジ", "ジュ", "ジェ", "ジョ"}},
      {"sh", {"シャ", "シ", "シュ", "シェ", "ショ"}}, {"ch", {"チャ", "チ", "チュ", "チェ", "チョ"}},
      {"ts", {nullptr, nullptr, "ツ", nullptr, nullptr}},
      {"ky", {"キャ", nullptr, "キュ", nullptr, "キョ"}}, {"gy", {"ギャ", nullptr, "ギュ", nullptr, "ギョ"}},
      {"sy", {"シャ", nullptr, "シュ", nullptr, "ショ"}}, {"zy", {"ジャ", nullptr, "ジュ", nullptr, "ジョ"}},
      {"jy", {"ジャ", nullptr, "ジュ", nullptr, "ジョ"}}, {"ty", {"チャ", nullptr, "チュ", nullptr, "チョ"}},
      {"cy", {"チャ", nullptr, "チュ", nullptr, "チョ"}}, {"ny", {"ニャ", nullptr, "ニュ", nullptr, "ニョ"}},
      {"hy", {"ヒャ", nullptr, "ヒュ", nullptr, "ヒョ"}}, {"by", {"ビャ", nullptr, "ビュ", nullptr, "ビョ"}},
      {"py", {"ピャ", nullptr, "ピュ", nullptr, "ピョ"}}, {"my", {"ミャ", nullptr, "ミュ", nullptr, "ミョ"}},
      {"ry", {"リャ", nullptr, "リュ", nullptr, "リョ"}},
  };
  auto vowel = [](char c) {
    const char* v = std::strchr("aiueo", c);
    return c && v ? static_cast<int>(v - "aiueo") : -1;
  };
  std::string kana;
  size_t i = 0;
  while (i < w.size()) {
    int v = vowel(w[i]);
    if (v >= 0) {
      kana += kVowelKana[v];
      ++i;
      continue;
    }
    // ん: n before a consonant or at the end, "nn", or "n'" (no apostrophe reaches here).
    if (w[i] == 'n' && (i + 1 == w.size() || (vowel(w[i + 1]) < 0 && w[i + 1] != 'y'))) {
      kana += "ン";
      const bool doubled = i + 1 < w.size() && w[i + 1] == 'n' &&
                           (i + 2 == w.size() || (vowel(w[i + 2]) < 0 && w[i + 2] != 'y'));
      i += doubled ? 2 : 1;
      continue;
    }
    // A doubled consonant (and "tch") is the small ッ.
    if (i + 1 < w.size() && w[i] != 'n' && (w[i] == w[i + 1] || (w[i] == 't' && w[i + 1] == 'c'))) {
      kana += "ッ";
      ++i;
      continue;
    }
    bool matched = false;
    for (size_t len = 2; len >= 1 && !matched; --len) {
      if (i + len >= w.size()) continue;
      int v2 = vowel(w[i + len]);
      if (v2 < 0) continue;
      for (const Row& r : kRows) {
        if (std::strlen(r.consonant) != len || w.compare(i, len, r.consonant) != 0 || !r.kana[v2]) continue;
        kana += r.kana[v2];
        i += len + 1;
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  out = kana;
  return true;
}

// Words Open JTalk gives another reading than the one meant here, with the reading meant.
struct WordReading {
  const char32_t* surface;
  const char32_t* reading;
};
const WordReading kWordReadings[] = {
    {U"上矢印", U"ウエヤジルシ"}, {U"下矢印", U"シタヤジルシ"},
    {U"弱視の方", U"ジャクシノカタ"}, {U"初めての方", U"ハジメテノカタ"},
    {U"ターベル2", U"ターベルツー"}, {U"番手", U"バンテ"}, {U"由比", U"ユイ"},
};

// ---------------------------------------------------------------------------------------
// The scanner.

class Scanner {
 public:
  // `forJTalk`: Open JTalk reads kanji, Latin words and plain numbers itself, so those stay
  // as written; number tags and numbers before a counter we know are read here, in
  // katakana, because Open JTalk misses some of their sound changes (1キロメートル).
  Scanner(U32 text, bool forJTalk) : s_(std::move(text)), forJTalk_(forJTalk) {}

  U32 Run() {
    while (i_ < s_.size()) Step();
    return out_;
  }

 private:
  char32_t At(size_t k) const { return k < s_.size() ? s_[k] : 0; }

  void Emit(const std::string& utf8) {
    for (char32_t c : Decode(utf8)) out_.push_back(c);
  }
  // A reading made here: katakana with its long vowels marked for Open JTalk, which reads
  // it as it stands (a hiragana "は" there could be taken for the particle, and a katakana
  // "ビョウ" is said with its "ウ").
  void EmitReading(const std::string& utf8) { Emit(forJTalk_ ? PhoneticKana(utf8) : utf8); }

  bool Matches(size_t at, const char* surface, size_t& len) const {
    U32 w = Decode(surface);
    if (at + w.size() > s_.size()) return false;
    for (size_t k = 0; k < w.size(); ++k)
      if (s_[at + k] != w[k]) return false;
    len = w.size();
    return true;
  }

  // A counter word written right after a number; 0 when there is none.
  size_t MatchCounter(size_t at, const Counter*& found) const {
    for (const Counter& c : kCounters) {
      size_t len = 0;
      if (!Matches(at, c.surface, len)) continue;
      char32_t next = At(at + len);
      bool kanaWord = IsKana(s_[at]);
      // A kana counter must not run on into a longer word ("1こーす" is not "1こ").
      if (kanaWord && (next == 0x30FC || IsSmall(next))) continue;
      if (IsAsciiLetter(s_[at]) && IsAsciiLetter(next)) continue;
      found = &c;
      return len;
    }
    return 0;
  }

  void Step() {
    char32_t c = s_[i_];
    if (c == '<' && Tag()) return;
    if (IsDigit(c)) return Number(false);
    if ((c == '-' || c == 0x2212) && IsDigit(At(i_ + 1)) && !PrevIsWordChar()) {
      ++i_;
      return Number(true);
    }
    if (IsAsciiLetter(c) && forJTalk_) return LatinWord();
    if (IsAsciiLetter(c)) {
      // Spelled letters are words of their own: "GP" is "じー ぴー".
      if (letterEnd_ == out_.size() && !out_.empty()) out_.push_back(' ');
      char32_t up = c >= 'a' ? c - 32 : c;
      Emit(kLetterName[up - 'A']);
      letterEnd_ = out_.size();
      ++i_;
      return;
    }
    bool afterNumber = numberEnd_ == i_;
    ++i_;
    if (IsKana(c) || IsKanji(c) || c == 0x30FC || (c >= 0x309D && c <= 0x309E) ||
        (c >= 0x30FD && c <= 0x30FE)) {
      out_.push_back(c);
    } else if (c == U'。' || c == '!' || c == '?' || c == U'！' || c == U'？') {
      Pause(U'。');
    } else if (c == U'、' || c == ',' || c == U'，' || c == U'・' || c == '.' || c == ';' ||
               c == ':') {
      // The game separates the parts of a line with "." as well.
      Pause(U'、');
    } else if (c == '%') {
      Emit("ぱーせんと");
    } else if (c == '+') {
      Emit("ぷらす");
    } else if (c == '&') {
      Emit("あんど");
    } else if ((c == '~' || c == U'〜') && IsDigit(At(i_)) && afterNumber) {
      Emit("から");
    } else {
      Space();
    }
  }

  // A Latin word for Open JTalk, which spells every word it does not know: the game's own
  // words are given their reading, a lower-case word that is romaji is read as the romaji
  // say (a typed name), anything else goes on as written.
  void LatinWord() {
    size_t end = i_;
    while (end < s_.size() && IsAsciiLetter(s_[end])) ++end;
    std::string word, lower;
    bool allLower = true;
    for (size_t k = i_; k < end; ++k) {
      word += static_cast<char>(s_[k]);
      lower += static_cast<char>(s_[k] | 0x20);
      allLower = allLower && s_[k] >= 'a';
    }
    // A key's letter standing alone ("Zキー") by its Japanese name: Open JTalk says Z as ズィー.
    if (end == i_ + 1 && !allLower) {
      Emit(kLetterName[s_[i_] - 'A']);
      i_ = end;
      return;
    }
    for (const auto& known : kLatinWords) {
      if (lower != known.word) continue;
      Emit(known.reading);
      i_ = end;
      // The game's name: "Tarvel2" is ターベルツー.
      if (lower == "tarvel" && At(i_) == '2' && !IsDigit(At(i_ + 1))) {
        Emit("ツー");
        ++i_;
      }
      return;
    }
    // A part of a file name or path ("image\\road.png") is no name typed in romaji.
    const char32_t before = i_ > 0 ? s_[i_ - 1] : 0, after = At(end);
    const bool filePart = before == '\\' || before == '/' || before == '.' || before == '_' || after == '\\' ||
                          after == '/' || after == '_' || (after == '.' && IsAsciiLetter(At(end + 1)));
    std::string kana;
    if (allLower && !filePart && !PrevIsWordChar() && !IsDigit(after) && Romaji(lower, kana)) {
      Emit(kana);
      i_ = end;
      return;
    }
    Emit(word);
    i_ = end;
  }

  bool PrevIsWordChar() const {
    if (i_ == 0) return false;
    char32_t p = s_[i_ - 1];
    return IsDigit(p) || IsAsciiLetter(p);
  }

  void Pause(char32_t p) {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    out_.push_back(p);
  }
  void Space() {
    if (!out_.empty() && out_.back() != ' ') out_.push_back(' ');
  }

  // "<NUMK VAL=n>" or "<NUMK VAL=n COUNTER=word>"; any other tag of plain ASCII is dropped.
  bool Tag() {
    const size_t tagStart = i_;
    size_t close = i_ + 1;
    while (close < s_.size() && s_[close] != '>' && s_[close] != '<' && close - i_ < 200) ++close;
    if (close >= s_.size() || s_[close] != '>') return false;
    U32 body(s_.begin() + static_cast<long>(i_) + 1, s_.begin() + static_cast<long>(close));
    std::string b = Encode(body);
    i_ = close + 1;
    if (b.compare(0, 4, "NUMK") != 0 || (b.size() > 4 && b[4] != ' ')) {
      Space();
      return true;
    }
    std::string val, counter;
    bool haveVal = false;
    size_t p = 4;
    while (p < b.size()) {
      while (p < b.size() && b[p] == ' ') ++p;
      size_t eq = b.find('=', p);
      if (eq == std::string::npos) break;
      std::string key = b.substr(p, eq - p);
      size_t end = b.find(' ', eq + 1);
      if (end == std::string::npos) end = b.size();
      std::string value = b.substr(eq + 1, end - eq - 1);
      if (key == "VAL") {
        val = value;
        haveVal = true;
      } else if (key == "COUNTER") {
        counter = value;
      }
      p = end;
    }
    // VAL is a signed whole number; anything else in it makes the tag say nothing.
    if (!haveVal || val.empty()) return true;
    size_t k = (val[0] == '-' || val[0] == '+') ? 1 : 0;
    if (k == val.size()) return true;
    for (size_t q = k; q < val.size(); ++q)
      if (val[q] < '0' || val[q] > '9') return true;
    std::string digits = val.substr(k);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    if (digits.size() > 16) {
      EmitReading((val[0] == '-' ? "まいなす" : "") + DigitByDigit(digits));
      EmitReading(counter);
      return true;
    }
    // The tag after a "てん" tag holds the digits after the point: said one by one, with
    // no sound change before the counter.
    const bool fraction = pointEnd_ == tagStart && val[0] != '-' && val[0] != '+';
    std::string hira;
    for (char32_t ch : Decode(counter)) Put(hira, ToHiragana(ch));
    pointEnd_ = hira == "てん" ? i_ : static_cast<size_t>(-1);
    if (fraction) {
      EmitReading(DigitByDigit(val) + counter);
      return true;
    }
    long long v = std::stoll(digits);
    EmitReading(NumberReading(val[0] == '-' ? -v : v, counter));
    return true;
  }

  // Digits, maybe mixed with 十百千万億兆, maybe with a decimal part, maybe with a counter.
  void Number(bool negative) {
    const size_t start = i_;
    std::string digits;  // the plain digits, when the number is nothing but digits
    bool mixed = false;
    unsigned long long total = 0, section = 0, current = 0;
    bool overflow = false;
    while (i_ < s_.size()) {
      char32_t c = s_[i_];
      if (IsDigit(c)) {
        digits += static_cast<char>(c);
        if (current > kMaxGrouped) overflow = true;
        else current = current * 10 + (c - '0');
        ++i_;
      } else if (c == ',' && !mixed && IsDigit(At(i_ + 1)) && IsDigit(At(i_ + 2)) &&
                 IsDigit(At(i_ + 3)) && !IsDigit(At(i_ + 4))) {
        ++i_;  // thousands separator
      } else if (c == U'十' || c == U'百' || c == U'千') {
        unsigned long long m = c == U'十' ? 10 : c == U'百' ? 100 : 1000;
        if (current > kMaxGrouped / m || section > kMaxGrouped) overflow = true;
        else section += (current == 0 ? 1 : current) * m;
        current = 0;
        mixed = true;
        ++i_;
      } else if (c == U'万' || c == U'億' || c == U'兆') {
        unsigned long long m = c == U'万' ? 10000ULL : c == U'億' ? 100000000ULL : 1000000000000ULL;
        unsigned long long part = section + current;
        if (part == 0) part = 1;
        if (part > kMaxGrouped / m || total > kMaxGrouped) overflow = true;
        else total += part * m;
        section = current = 0;
        mixed = true;
        ++i_;
      } else {
        break;
      }
    }
    unsigned long long value = total + section + current;
    if (value >= kMaxGrouped) overflow = true;

    // A decimal part: "1.5" reads いってんご.
    std::string fraction;
    if (At(i_) == '.' && IsDigit(At(i_ + 1))) {
      ++i_;
      while (i_ < s_.size() && IsDigit(s_[i_])) fraction += static_cast<char>(s_[i_++]);
    }
    const Counter* counter = nullptr;
    size_t clen = MatchCounter(i_, counter);
    std::string cword = counter ? counter->reading : "";
    // "4分の1" is a fraction: ぶん, with no sound change.
    static const Counter kFraction = {"分", "ぶん", Rule::kPlain};
    if (counter && std::strcmp(counter->reading, "ふん") == 0 && At(i_ + clen) == U'の') {
      counter = &kFraction;
      cword = counter->reading;
    }
    i_ += clen;
    numberEnd_ = i_;

    // Long digit strings and ones with a leading zero are read digit by digit.
    bool byDigit = overflow || (!mixed && digits.size() > 1 && digits[0] == '0');
    // Open JTalk reads a plain number with the word after it (8つ, 1発, 1回分) better than
    // we would; it gets the number as written.
    if (forJTalk_ && !counter && !negative && !byDigit) {
      out_.append(s_.begin() + static_cast<long>(start), s_.begin() + static_cast<long>(i_));
      return;
    }
    std::string text = negative ? "まいなす" : "";
    if (byDigit) {
      text += DigitByDigit(digits);
      if (!fraction.empty()) text += "てん" + DigitByDigit(fraction);
      text += cword;
    } else if (!fraction.empty()) {
      text += ApplyCounter(value, ReadNumber(value), "てん");
      text += DigitByDigit(fraction.substr(0, fraction.size() - 1));
      // The digits after the point are said one by one, with no sound change before the
      // counter: 0.1キロ is ぜろてんいちきろ.
      text += kDigitName[fraction.back() - '0'] + cword;
    } else {
      text += ApplyCounter(value, ReadNumber(value), cword);
    }
    EmitReading(text);
  }

  U32 s_;
  bool forJTalk_;
  size_t i_ = 0;
  size_t numberEnd_ = static_cast<size_t>(-1);  // where the last number read ended
  size_t letterEnd_ = static_cast<size_t>(-1);  // where the last letter name ended in out_
  size_t pointEnd_ = static_cast<size_t>(-1);   // where the last "てん" number tag ended
  U32 out_;
};

// Full-width ASCII, the ideographic space and half-width katakana to their usual forms.
U32 Normalize(const U32& in) {
  U32 out;
  out.reserve(in.size());
  for (char32_t c : in) {
    if (c >= 0xFF01 && c <= 0xFF5E) {
      out.push_back(c - 0xFEE0);
    } else if (c == 0x3000) {
      out.push_back(' ');
    } else if (c >= 0xFF61 && c <= 0xFF9F) {
      char32_t full = kHalfKana[c - 0xFF61];
      if ((full == U'゛' || full == U'゜') && !out.empty()) {
        char32_t& p = out.back();
        char32_t h = ToHiragana(p);
        bool hRow = h >= U'は' && h <= U'ぽ' && (h - U'は') % 3 == 0;
        bool voicable = (h >= U'か' && h <= U'ぢ' && (h - U'か') % 2 == 0) ||
                        (h >= U'つ' && h <= U'ど' && (h - U'つ') % 2 == 0);
        if (hRow) p += full == U'゛' ? 1 : 2;
        else if (voicable && full == U'゛') p += 1;
        else if (p == U'ウ' && full == U'゛') p = U'ヴ';
        continue;
      }
      out.push_back(full);
    } else if (c == '\t' || c == '\r' || c == '\n') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void ReplaceAll(U32& s, const U32& from, const U32& to) {
  size_t p = 0;
  while ((p = s.find(from, p)) != U32::npos) {
    s.replace(p, from.size(), to);
    p += to.size();
  }
}

// Leaves only what the voice reads as Japanese: kana it can join, "ー" after a vowel,
// spaces and the two pauses; for Open JTalk also kanji, Latin letters and numbers.
U32 Clean(const U32& in, bool forJTalk) {
  U32 out;
  for (char32_t c : in) {
    char32_t prev = out.empty() ? 0 : out.back();
    if (forJTalk && (IsKanji(c) || IsAsciiLetter(c) || IsDigit(c) || c == '.' || c == ',')) {
      out.push_back(c);
    } else if (c == U'ゕ' || c == U'ゖ' || c == U'ヵ' || c == U'ヶ') {
      out.push_back(FullSize(c));
    } else if (c == U'ゝ' || c == U'ゞ' || c == U'ヽ' || c == U'ヾ') {
      // Repeat marks: the kana before, voiced for ゞ and ヾ.
      if (!IsKanaBase(prev)) continue;
      char32_t r = prev;
      if (c == U'ゞ' || c == U'ヾ') {
        char32_t h = ToHiragana(r);
        bool hRow = h >= U'は' && h <= U'ほ' && (h - U'は') % 3 == 0;
        bool kst = (h >= U'か' && h <= U'ぢ' && (h - U'か') % 2 == 0) ||
                   (h >= U'つ' && h <= U'ど' && (h - U'つ') % 2 == 0);
        if (hRow || kst) r += 1;
      }
      out.push_back(r);
    } else if (IsSmall(c) && c != U'っ' && c != U'ッ') {
      out.push_back(IsKanaBase(prev) ? c : FullSize(c));
    } else if (c == 0x30FC) {
      if (IsKanaBase(prev) || (IsSmall(prev) && prev != U'っ' && prev != U'ッ')) out.push_back(c);
    } else if (IsKana(c)) {
      out.push_back(c);
    } else if (c == U'、' || c == U'。') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (out.empty()) continue;
      if (out.back() == U'、' || out.back() == U'。') {
        if (c == U'。') out.back() = c;
        continue;
      }
      out.push_back(c);
    } else {
      if (!out.empty() && out.back() != ' ' && out.back() != U'、' && out.back() != U'。')
        out.push_back(' ');
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string IconvConvert(const char* to, const char* from, std::string_view in) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  std::vector<char> src(in.begin(), in.end());
  char* sp = src.data();
  size_t sl = src.size();
  char buf[1024];
  while (sl > 0) {
    char* dp = buf;
    size_t dl = sizeof buf;
    size_t r = iconv(cd, &sp, &sl, &dp, &dl);
    out.append(buf, static_cast<size_t>(dp - buf));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) break;  // cut in the middle of a character at the end
    ++sp;                        // not decodable or not representable: drop the byte and go on
    --sl;
  }
  iconv_close(cd);
  return out;
}

std::string Cp932ToUtf8(std::string_view in) { return IconvConvert("UTF-8", "CP932", in); }

std::string NumberReading(long long value, std::string_view counter) {
  unsigned long long mag = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
  std::string sign = value < 0 ? "まいなす" : "";
  std::string word(counter);
  if (mag >= kMaxGrouped) return sign + DigitByDigit(std::to_string(mag)) + word;
  return sign + ApplyCounter(mag, ReadNumber(mag), word);
}

std::vector<std::string> Morae(const std::string& word) {
  std::vector<std::string> morae;
  U32 w = Decode(word);
  for (size_t i = 0; i < w.size();) {
    size_t j = i + 1;
    while (j < w.size() && ((IsSmall(w[j]) && w[j] != U'っ' && w[j] != U'ッ') || w[j] == 0x30FC)) ++j;
    morae.push_back(Encode(U32(w.begin() + static_cast<long>(i), w.begin() + static_cast<long>(j))));
    i = j;
  }
  return morae;
}

namespace {

// The longest run of morae from the start that reads well, then the same for the rest.
std::string Mend(const std::vector<std::string>& morae,
                 const std::function<bool(const std::string&)>& readsWell) {
  const size_t kLongest = 24;  // longer words are tried in pieces of this many morae
  std::string out;
  size_t from = 0;
  while (from < morae.size()) {
    size_t to = std::min(morae.size(), from + kLongest);
    for (; to > from; --to) {
      std::string part;
      for (size_t k = from; k < to; ++k) part += morae[k];
      if (readsWell(part)) {
        if (!out.empty()) out += ' ';
        out += part;
        break;
      }
    }
    from = to > from ? to : from + 1;  // a mora that reads as nothing is left out
  }
  return out;
}

}  // namespace

std::string MendWords(const std::string& kana, const std::function<bool(const std::string&)>& readsWell) {
  std::string out, word;
  auto flush = [&] {
    if (word.empty()) return;
    std::vector<std::string> morae = Morae(word);
    out += Mend(morae, readsWell);
    word.clear();
  };
  for (char32_t c : Decode(kana)) {
    if (c == ' ' || c == U'、' || c == U'。') {
      flush();
      Put(out, c);
    } else {
      Put(word, c);
    }
  }
  flush();
  return out;
}

namespace {

U32 Prepare(std::string_view utf8, bool forJTalk) {
  U32 in = Normalize(Decode(utf8));
  if (forJTalk) {
    for (const WordReading& w : kWordReadings) ReplaceAll(in, w.surface, w.reading);
    // "三分の一" is a fraction, not minutes.
    for (size_t p = 0; (p = in.find(U"分の", p)) != U32::npos; p += 2)
      if (p > 0 && U32(U"一二三四五六七八九十百").find(in[p - 1]) != U32::npos) in.replace(p, 2, U"ブンノ");
  }
  U32 text = Scanner(in, forJTalk).Run();
  // The game builds spoken minutes from kana tens and hundreds ("じゅう" + "ふん"):
  // give those their sound change as well.
  ReplaceAll(text, U"じゅうふん", U"じゅっぷん");
  ReplaceAll(text, U"ひゃくふん", U"ひゃっぷん");
  return Clean(text, forJTalk);
}

}  // namespace

std::string TextToKana(std::string_view utf8) { return Encode(Prepare(utf8, false)); }

std::string TextForJTalk(std::string_view utf8) { return Encode(Prepare(utf8, true)); }

std::string PhoneticKana(std::string_view utf8) {
  U32 w = Decode(ToKatakana(utf8));
  // The vowel a kana ends in: 0..4 for a i u e o, -1 for none.
  auto vowelOf = [](char32_t c) -> int {
    static const std::u32string kRows[5] = {
        U"アァカガサザタダナハバパマヤャラワ", U"イィキギシジチヂニヒビピミリ",
        U"ウゥクグスズツヅヌフブプムユュルヴ", U"エェケゲセゼテデネヘベペメレ",
        U"オォコゴソゾトドノホボポモヨョロヲ"};
    for (int v = 0; v < 5; ++v)
      if (kRows[v].find(c) != std::u32string::npos) return v;
    return -1;
  };
  for (size_t k = 1; k < w.size(); ++k) {
    int v = vowelOf(w[k - 1]);
    if ((w[k] == U'ウ' && (v == 2 || v == 4)) || (w[k] == U'オ' && v == 4) || (w[k] == U'イ' && v == 3))
      w[k] = 0x30FC;
  }
  return Encode(w);
}

std::string ToKatakana(std::string_view utf8) {
  std::string out;
  for (char32_t c : Decode(utf8)) Put(out, IsHiragana(c) ? c + 0x60 : c);
  return out;
}

}  // namespace zuvspeech
