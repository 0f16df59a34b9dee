// Entry point: the platform comes up, then the application object runs the main window.
#include <string>

#include "app/DialogBase.h"
#include "app/TarvelApp.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (!plat::Startup("Tarvel2")) return 1;
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  CZuvGameDirectXNetBace::s_strCommandLine = line;
  theApp.InitInstance();
  plat::Shutdown(0);
  return 0;
}
