// Files and paths. The game writes Windows paths ("map1\\map1.xml", "C:\\x\\"); here `\`
// becomes `/`, and one resolver finds a file as given, upper-cased or lower-cased (folders
// matched without regard to case) and returns the real path that the caller then opens.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// Backslashes to slashes; nothing else changes.
std::string ToNativePath(const std::string& path);
// The real path of an existing file, or nothing.
std::optional<std::string> ResolveFile(const std::string& path);
// Whether the file exists as given, upper-cased or lower-cased (the name part only).
bool FileExistsAnyCase(const std::string& path);
bool DirExists(const std::string& path);
bool MakeDir(const std::string& path);  // one level; true when it exists afterwards
// Reads a whole file (resolved); nothing when it cannot be read or is larger than maxBytes.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t maxBytes = 256u << 20);
// Writes a whole file through a temporary and a rename.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);

// The executable's folder, with a trailing slash.
std::string ExeFolder();
// The current folder (the program folder), without a trailing slash.
std::string CurrentFolder();
// $XDG_CONFIG_HOME (or ~/.config), $XDG_DATA_HOME (or ~/.local/share), $XDG_RUNTIME_DIR
// (or ${TMPDIR:-/tmp}/tarvel-<uid>, made 0700); each without a trailing slash. The runtime
// folder is empty when the fallback is not a folder of ours closed to everyone else.
std::string ConfigHome();
std::string DataHome();
std::string RuntimeDir();

}  // namespace plat
