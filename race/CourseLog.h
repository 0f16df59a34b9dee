// Where the course code writes its log lines; the application points it at the game log.
#pragma once
#include <string>

using CourseLogFn = void (*)(const std::string& line);

// nullptr writes nothing (the default).
void SetCourseLog(CourseLogFn fn);
void CourseLog(const std::string& line);
