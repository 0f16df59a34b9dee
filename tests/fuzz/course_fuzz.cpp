// Fuzz target for the course reader and everything it feeds: the passes and the road builder
// must take any file without crashing, hanging or reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "race/Course.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // A form feed splits the input into the files of a joined course.
  std::vector<CourseFileContent> files;
  size_t pos = 0;
  while (pos <= text.size() && files.size() < 7) {
    size_t end = text.find('\f', pos);
    if (end == std::string::npos) end = text.size();
    files.push_back(ParseCourseText(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  CourseData course;
  course.m_bGimmicks = size > 0 && (data[0] & 1);
  if (course.LoadCourseContents(files) && course.BuildRoad()) {
    for (const auto& piece : course.m_arRoadPiece) course.FindRoadPiece(piece->x, piece->z, piece->nPiece);
    for (int lane = -3; lane <= 3; ++lane) Geometry::GetLanePos(course.m_arRoadPiece.front()->vtx, lane);
  }
  return 0;
}
