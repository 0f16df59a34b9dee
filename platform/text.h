// Text: UTF-8 in memory, code page 932 (Shift-JIS) at files, wire records and library calls.
#pragma once
#include <string>

namespace plat {

std::string Cp932ToUtf8(const std::string& cp932);
std::string Utf8ToCp932(const std::string& utf8);
// Cuts a code page 932 string to at most maxBytes bytes on a character boundary.
std::string CutCp932(const std::string& cp932, size_t maxBytes);
// Writes a code page 932 text into a fixed field of `size` bytes, always NUL-terminated.
void CopyFixedCp932(char* field, size_t size, const std::string& utf8);
// Removes CR and LF.
std::string RemoveCrLf(const std::string& s);
// atof in the "C" locale whatever the user's locale; 0 when not a number.
double ParseDoubleC(const std::string& s);
// Upper/lower-cases ASCII letters only (multibyte characters are left alone).
std::string AsciiUpper(std::string s);
std::string AsciiLower(std::string s);

}  // namespace plat
