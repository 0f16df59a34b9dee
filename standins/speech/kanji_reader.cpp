#include "standins/speech/kanji_reader.h"
#include "standins/speech/speech_text.h"

#include <iconv.h>
extern "C" {
#include <libkakasi.h>
}

#include <cerrno>
#include <mutex>
#include <vector>

namespace zuvspeech {

namespace {

std::mutex g_kakasiLock;
int g_kakasiState = 0;  // 0 not started, 1 ready, -1 failed

// One conversion (shared with the reading layer): characters the target cannot hold are
// dropped one source byte at a time.
std::string Convert(const char* to, const char* from, const std::string& in) { return IconvConvert(to, from, in); }

// UTF-8 to EUC-JP character by character, so that one character EUC-JP lacks costs only itself.
std::string ToEuc(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > utf8.size()) len = utf8.size() - i;
    out += Convert("EUC-JP", "UTF-8", utf8.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

std::string KakasiRead(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(g_kakasiLock);
  if (g_kakasiState == 0) {
    // Kanji to hiragana only: katakana, kana and everything else pass through as they are.
    char a0[] = "kakasi", a1[] = "-JH", a2[] = "-ieuc", a3[] = "-oeuc";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    g_kakasiState = kakasi_getopt_argv(4, argv) == 0 ? 1 : -1;
  }
  if (g_kakasiState != 1) return std::string();
  std::string euc = ToEuc(utf8);
  if (euc.empty()) return std::string();
  std::vector<char> buf(euc.begin(), euc.end());
  buf.push_back('\0');
  char* res = kakasi_do(buf.data());
  if (!res) return std::string();
  std::string out = Convert("UTF-8", "EUC-JP", res);
  kakasi_free(res);
  return out;
}

}  // namespace zuvspeech
