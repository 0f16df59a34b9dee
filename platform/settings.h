// Settings store, standing for the registry: typed named values per section, kept in
// $XDG_CONFIG_HOME/Brennick/<program>/main.ini. Loaded on first use; Flush() writes the whole
// file through a temporary and a rename, so it is never half-written. A missing file gives the
// defaults; a line that cannot be read gives its key's default and loses no other value.
#pragma once
#include <string>

namespace plat {

int ProfileGetInt(const std::string& section, const std::string& key, int def);
std::string ProfileGetString(const std::string& section, const std::string& key, const std::string& def);
bool ProfileWriteInt(const std::string& section, const std::string& key, int value);
bool ProfileWriteString(const std::string& section, const std::string& key, const std::string& value);
// Writes the store to disk. True on success.
bool ProfileFlush();
// The file behind the store.
std::string ProfilePath();
// Forgets the loaded values (tests): the next access reads the file again.
void ProfileReset();

}  // namespace plat
