// The platform layer: the services the game needs from the machine, each behind one
// narrow header, with a real backend (SDL2, OpenGL, OpenAL Soft) and a headless one that
// runs on virtual time from a script. The game never includes SDL, GL or AL itself.
// This file only chooses the backend; include the service headers you use.
#pragma once
#include <string>

namespace plat {

// True when TARVEL_PLATFORM=headless. Read once.
bool IsHeadless();

// Reads an environment variable; empty when unset.
std::string Env(const char* name);

// Brings the core services up (clock, loop, trace, script). Called once by main().
// Returns false when the real backend cannot open its window system.
bool Startup(const std::string& programName);
// Ends the services: closes the trace after writing `exit`.
void Shutdown(int exitCode);

// The program's file name without extension ("Tarvel2"), as given to Startup.
const std::string& ProgramName();

}  // namespace plat
