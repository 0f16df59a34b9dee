// Entry point: the platform comes up, then the application object runs the main window.
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (!plat::Startup("Tarvel2")) return 1;
  plat::Shutdown(0);
  return 0;
}
