// Starting other programs: posix_spawn with an argv, never a shell. Headless: the start is
// traced as `process` and only made when TARVEL_SPAWN=1.
#pragma once
#include <string>
#include <vector>

namespace plat {
// Starts `program` (a path; a Windows name like "X.exe" maps to "X" in the same folder when
// only that exists). Returns true when started.
bool Spawn(const std::string& program, const std::vector<std::string>& args);
}  // namespace plat
