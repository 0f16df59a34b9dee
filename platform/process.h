// Starting other programs: posix_spawn with an argv, never a shell. Headless: the start is
// traced as `process` and only made when TARVEL_SPAWN=1.
#pragma once
#include <string>
#include <vector>

namespace plat {
// Starts `program` (a path; a Windows name like "X.exe" maps to "X" in the same folder when
// only that exists). Returns true when started.
bool Spawn(const std::string& program, const std::vector<std::string>& args);
// Starts `program` as Spawn does, with its standard output on a pipe, and reads what it writes
// until it closes it or `waitMs` have passed; the program runs on after that (and should not
// write any more: the pipe is closed). False when it was not started (headless: as Spawn).
bool SpawnAndRead(const std::string& program, const std::vector<std::string>& args, std::string& output,
                  int waitMs);
}  // namespace plat
