// Fuzz target for the course reader and everything it feeds: the passes and the road builder
// must take any file without crashing, hanging or reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "race/Course.h"

namespace {

// Turns raw bytes into course files, loads them as one course and, if the road builds, queries it.
// Return values are dropped, so only a fault or a hang shows. The seeds are course texts put
// together from point blocks and take the same path as any other input.
int FuzzCourse(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // A form feed splits the input into the files of a joined course.
  std::vector<CourseFileContent> files;
  size_t pos = 0;
  // With <= an empty input still gives one empty file, and so does a trailing form feed. Whatever
  // follows the seventh file is ignored.
  while (pos <= text.size() && files.size() < 7) {
    size_t end = text.find('\f', pos);
    if (end == std::string::npos) end = text.size();
    files.push_back(ParseCourseText(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  CourseData course;
  // The lowest bit of the first byte picks the mode: '<' is 0x3C, so unchanged seeds run with it
  // off.
  course.m_bGimmicks = size > 0 && (data[0] & 1);
  if (course.LoadCourseContents(files) && course.BuildRoad()) {
    for (const auto& piece : course.m_arRoadPiece) course.FindRoadPiece(piece->x, piece->z, piece->nPiece);
    // front() needs at least one piece, so this stays behind BuildRoad succeeding.
    for (int lane = -3; lane <= 3; ++lane) Geometry::GetLanePos(course.m_arRoadPiece.front()->vtx, lane);
  }
  return 0;
}

std::string Block(int x, int y, int z, int tex, int mode) {
  return "<MAPPOINT>\r\n<X>" + std::to_string(x) + "</X>\r\n<Y>" + std::to_string(y) + "</Y>\r\n<Z>" +
         std::to_string(z) + "</Z>\r\n<TEX1>" + std::to_string(tex) + "</TEX1>\r\n<MODE1>" + std::to_string(mode) +
         "</MODE1>\r\n<TEXT1>\x8a\xc5\x94\xc2</TEXT1>\r\n</MAPPOINT>\r\n";
}

std::vector<std::string> CourseSeeds() {
  std::string closed = "<BAISUU>2</BAISUU>\r\n<MAPLOOP>1</MAPLOOP>\r\n<LOOPCNT>3</LOOPCNT>\r\n" + Block(0, 0, 0, 0, 1) +
                       Block(1000, 0, 0, 1, 0) + Block(1000, 5, 800, 2, 10) + Block(0, 0, 900, 3, 2);
  std::string open = "<MAPLOOP>0</MAPLOOP>\r\n" + Block(0, 0, 0, 0, 0) + Block(0, 0, 700, 0, 1) +
                     Block(500, 0, 1400, 4, 0) + Block(400, 0, 2500, 0, 2) + Block(900, 0, 3300, 0, 0);
  // Splits into two files, of five points and three.
  std::string joined = open + "\f" + Block(0, 0, 0, 0, 0) + Block(300, 0, 600, 0, 1) + Block(300, 0, 1500, 0, 0);
  return {closed, open, joined};
}

const FuzzRegistration kCourse({"course", FuzzCourse, CourseSeeds, {{"", ".xml"}},
                                {"<MAPPOINT>", "</MAPPOINT>", "<X>", "</X>", "<Z>", "<TEX1>", "<MODE1>", "<TEXT1>",
                                 "<BAISUU>", "<MAPLOOP>1</MAPLOOP>", "<LOOPCNT>", "-", "9999999", "1e38", "nan",
                                 "\r\n", "\f", "\x81"}});

}  // namespace
