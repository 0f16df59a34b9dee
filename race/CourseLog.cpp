/*
 * Routes course log lines through one function pointer that is never null, so CourseLog can call
 * it unchecked.
 */
#include "race/CourseLog.h"

#include "core/ZuvLog.h"

namespace {
void WriteToGameLog(const std::string& line) { g_Log.Write(line); }
CourseLogFn g_fnCourseLog = WriteToGameLog;
}  // namespace

void SetCourseLog(CourseLogFn fn) { g_fnCourseLog = fn ? fn : WriteToGameLog; }

void CourseLog(const std::string& line) { g_fnCourseLog(line); }
