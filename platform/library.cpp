/*
 * Maps a name to a .so beside the executable and owns at most one open handle, released on reload,
 * Free or destruction.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include "platform/files.h"

namespace plat {

std::string LibraryPath(const std::string& name) {
  std::string base = name;
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  // The folder is cut first, so a dot in it can't pass for the extension: "a.b/c.dll" gives
  // "c.so".
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  return ExeFolder() + base + ".so";
}

Library::~Library() { Free(); }

bool Library::Load(const std::string& name) {
  Free();
  handle_ = ::dlopen(LibraryPath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void Library::Free() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

void* Library::Symbol(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace plat
