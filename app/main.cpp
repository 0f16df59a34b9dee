// Entry point: the platform comes up, then the application object runs the main window.
#include <malloc.h>

#include <string>

#include "app/DialogBase.h"
#include "app/TarvelApp.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // A fixed threshold: glibc would otherwise raise it each time a large block is freed, and
  // the renderer's per-frame buffers would then stay in the heap as free pages it never
  // gives back.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  if (!plat::Startup("Tarvel2")) return 1;
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  CZuvGameDirectXNetBace::s_strCommandLine = line;
  theApp.InitInstance();
  plat::Shutdown(0);
  return 0;
}
