// The whole game started in a real window on a bench's own display, with a profile kept
// beforehand (name, area, disability) so that no entry waits for one.
#pragma once
#include <string>
#include <vector>

#include "../tests/scenario/harness.h"
#include "xdisplay.h"

extern char** environ;

struct WindowGame {
  scenario::Run setup;  // the profile's run: its folders are the game's
  std::string trace;    // the game's trace, in the profile's folder
  pid_t pid = -1;       // -1 when the game could not be started
};

inline WindowGame StartWindowGame(const std::string& display, const std::string& traceName) {
  WindowGame g;
  g.setup = scenario::RunGame(
      "100 text idle\n200 key Enter\n300 text x\n400 key Enter\n500 text y\n600 key Enter\n3000 end\n");
  g.trace = g.setup.dir + "/" + traceName;
  std::vector<std::string> env = {"DISPLAY=" + display, "ALSOFT_DRIVERS=null", "TARVEL_TRACE=" + g.trace,
                                  "XDG_CONFIG_HOME=" + g.setup.dir + "/config",
                                  "XDG_DATA_HOME=" + g.setup.dir + "/data",
                                  "XDG_RUNTIME_DIR=" + g.setup.dir + "/runtime"};
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (s.rfind("TARVEL_", 0) && s.rfind("XDG_", 0) && s.rfind("DISPLAY=", 0) && s.rfind("ALSOFT_", 0) &&
        s.rfind("SDL_", 0))
      env.push_back(s);
  }
  g.pid = SpawnProgram({std::string(TARVEL_BUILD_DIR) + "/Tarvel2"}, env, std::string(TARVEL_BUILD_DIR) + "/data");
  return g;
}
