#include "race/CourseLog.h"

namespace {
CourseLogFn g_fnCourseLog = nullptr;
}

void SetCourseLog(CourseLogFn fn) { g_fnCourseLog = fn; }

void CourseLog(const std::string& line) {
  if (g_fnCourseLog) g_fnCourseLog(line);
}
