// Where the course code writes its log lines; the application points it at the game log.
#pragma once
#include <string>

using CourseLogFn = void (*)(const std::string& line);

// The game log by default; tests may catch the lines (nullptr goes back to the game log).
void SetCourseLog(CourseLogFn fn);
void CourseLog(const std::string& line);
