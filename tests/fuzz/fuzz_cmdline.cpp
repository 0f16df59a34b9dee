// Fuzz target for the game's command line: the options a lobby client passes are read without a
// fault whatever they hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/TarvelDlg.h"
#include "fuzz_target.h"

namespace {

int FuzzCommandLine(const uint8_t* data, size_t size) {
  static bool headless = (::setenv("TARVEL_PLATFORM", "headless", 1), true);
  (void)headless;
  const std::string line(reinterpret_cast<const char*>(data), size);
  CTarvelDlg dlg;
  dlg.ReadCommandLine(line);
  for (const char* option : {"/WINDOWTITLE=", "/GAMENO=", "/PLAYER=", "/ENEMY=", "/START="})
    CZuvGameDirectXNetBace::GetOptionValue(line, option);
  return 0;
}

std::vector<std::string> CommandLineSeeds() {
  return {"/START=ON /PARENT=ON /LOG=ON /GAMENO=2 /PLAYER=\xe3\x81\x82 /ENEMY=b /WINDOWTITLE=Tarvel2", "",
          "/GAMENO=-2147483648 /PLAYER="};
}

const FuzzRegistration kCommandLine({"cmdline", FuzzCommandLine, CommandLineSeeds, {},
                                     {"/START=ON", "/PARENT=ON", "/LOG=ON", "/GAMENO=", "/PLAYER=", "/ENEMY=",
                                      "/WINDOWTITLE=", " ", "\"", "99999999999"}});

}  // namespace
