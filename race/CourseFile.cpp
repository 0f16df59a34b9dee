/*
 * Turns the text of a course file into point blocks that the course loader can join. The text is
 * scanned line by line for tags: loop settings go straight to the result, while a point's fields
 * gather in locals until its closing tag scales them and appends a block. Numbers are cut to int
 * and held within its range, so odd input gives a defined value.
 */
#include "race/CourseFile.h"

#include <climits>
#include <cmath>

#include "core/Common.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// A course file is a few kilobytes; anything this large is not one.
constexpr size_t kMaxCourseFileBytes = 16u << 20;

bool HasTag(const std::string& line, const char* tag) { return line.find(tag) != std::string::npos; }

int TagInt(const std::string& line, const char* tag) { return TruncToInt(GetTagFloat(line, tag)); }

// Multiplies in 64 bits and clamps: 2000000000 times 2 becomes INT_MAX, which JoinCourseFiles then
// refuses as out of range, where a wrapped product might pass as a real coordinate.
int ScaleCoord(int v, int scale) {
  long long p = static_cast<long long>(v) * scale;
  return p > INT_MAX ? INT_MAX : p < INT_MIN ? INT_MIN : static_cast<int>(p);
}

}  // namespace

// Rounds toward zero, so 0.7 and -0.7 both give 0. The limits are tested first because casting NaN
// or an out-of-range double to int is undefined.
int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

CourseFileContent ParseCourseText(const std::string& text) {
  CourseFileContent out;
  int scale = 1;
  bool open = false;
  int x = 0, y = 0, z = 0, tex = 0, mode1 = 0, mode2 = 0;
  std::string text1, text2;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    if (HasTag(line, "<BAISUU>")) scale = TagInt(line, "BAISUU");
    if (HasTag(line, "<MAPLOOP>")) {
      // The flag tells an absent tag from a zero, so a later file without it keeps the earlier
      // file's setting.
      out.bHasLoop = 1;
      out.nLoop = TagInt(line, "MAPLOOP");
    }
    if (HasTag(line, "<LOOPCNT>")) {
      out.bHasLoopCount = 1;
      out.nLoopCount = TagInt(line, "LOOPCNT");
    }
    if (HasTag(line, "<MAPPOINT>")) {
      open = true;
      // Fields left out of a point stay 0 instead of carrying over from the one before.
      x = y = z = tex = mode1 = mode2 = 0;
      text1.clear();
      text2.clear();
    }
    if (open) {
      if (HasTag(line, "<X>")) x = TagInt(line, "X");
      if (HasTag(line, "<Y>")) y = TagInt(line, "Y");
      if (HasTag(line, "<Z>")) z = TagInt(line, "Z");
      if (HasTag(line, "<TEX1>")) tex = TagInt(line, "TEX1");
      // TEX2 is part of the format but nothing uses it.
      if (HasTag(line, "<MODE1>")) mode1 = TagInt(line, "MODE1");
      if (HasTag(line, "<MODE2>")) mode2 = TagInt(line, "MODE2");
      if (HasTag(line, "<TEXT1>")) text1 = GetTagText(line, "TEXT1");
      if (HasTag(line, "<TEXT2>")) text2 = GetTagText(line, "TEXT2");
    }
    if (open && HasTag(line, "</MAPPOINT>")) {
      CourseFileBlock b;
      // Uses the scale in force at the closing tag, so a later BAISUU leaves finished points
      // alone.
      b.x = ScaleCoord(x, scale);
      b.y = ScaleCoord(y, scale);
      b.z = ScaleCoord(z, scale);
      b.nTex = tex;
      b.nMode1 = mode1;
      b.nMode2 = mode2;
      b.strText1 = plat::Cp932ToUtf8(text1);
      b.strText2 = plat::Cp932ToUtf8(text2);
      out.arBlock.push_back(std::move(b));
      open = false;
    }
  }
  return out;
}

// Returns 0, with out untouched, only when no bytes come back; text without points still gives 1.
int ReadCourseFile(const std::string& path, CourseFileContent& out) {
  auto bytes = plat::ReadFileBytes(path, kMaxCourseFileBytes);
  if (!bytes) return 0;
  out = ParseCourseText(std::string(bytes->begin(), bytes->end()));
  return 1;
}
