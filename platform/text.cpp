/*
 * Converts text between UTF-8 and CP932, cuts it to fit fixed byte fields, and offers small string
 * helpers that do not depend on the user's locale. CopyFixedCp932 chains the pieces: it converts
 * first and cuts afterwards, because the limit counts CP932 bytes.
 */
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace plat {

namespace {
// One conversion; invalid or unconvertible input is skipped character by character.
std::string Convert(const char* to, const char* from, const std::string& in, const char* repl) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // The resize may move the buffer, so the write position is kept as an offset and dst is
      // rebuilt from it. The next pass carries on where iconv stopped.
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: drop one byte and put a replacement in its place.
    ++src;
    --srcLeft;
    size_t rl = std::strlen(repl);
    if (dstLeft < rl) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2 + rl);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    std::memcpy(dst, repl, rl);
    dst += rl;
    dstLeft -= rl;
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  iconv_close(cd);
  return out;
}

// First bytes of two-byte CP932 characters; 0xA0 to 0xDF, between the ranges, count as single
// bytes.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
}  // namespace

std::string Cp932ToUtf8(const std::string& s) { return Convert("UTF-8", "CP932", s, "?"); }
std::string Utf8ToCp932(const std::string& s) { return Convert("CP932", "UTF-8", s, "?"); }

// Cuts only between characters: for two-byte characters and maxBytes 3, the first fits, and the
// second would need 4, so 2 bytes are kept.
std::string CutCp932(const std::string& s, size_t maxBytes) {
  size_t i = 0;
  while (i < s.size()) {
    size_t len = IsLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  // A lone lead byte at the end counts as 2 and can take i one past the size.
  return s.substr(0, std::min(i, s.size()));
}

void CopyFixedCp932(char* field, size_t size, const std::string& utf8) {
  if (size == 0) return;
  // One byte is held back for the terminating zero: a field of 8 takes at most 7 bytes of text.
  std::string cut = CutCp932(Utf8ToCp932(utf8), size - 1);
  std::memset(field, 0, size);
  std::memcpy(field, cut.data(), cut.size());
}

std::string RemoveCrLf(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// The C numeric locale makes '.' the decimal point whatever setlocale chose. Text that does not
// start with a number gives 0.
double ParseDoubleC(const std::string& s) {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(s.c_str(), nullptr, c);
}

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace plat
