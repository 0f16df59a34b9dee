// Libraries loaded by name: "ZuvAquesTalk2.dll" is looked up as ZuvAquesTalk2.so in the
// executable's folder. Symbols are looked up by name on each use.
#pragma once
#include <string>

namespace plat {

class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool Load(const std::string& name);
  void Free();
  bool IsLoaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
 private:
  void* handle_ = nullptr;
};

// The path a library name maps to.
std::string LibraryPath(const std::string& name);

}  // namespace plat
