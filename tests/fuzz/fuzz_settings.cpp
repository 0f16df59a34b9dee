// Fuzz target for the settings file: any main.ini gives values, and what is written back from
// them reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_target.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

// Runs its body once per process, so later inputs reuse the same folder. FuzzSettings calls it
// before asking for the profile path, so the variable is already set by then.
void UseOwnConfigFolder() {
  static bool set = false;
  if (set) return;
  set = true;
  // Static storage lets the exit handler use the path, since a lambda passed to atexit cannot
  // capture.
  static const fs::path dir = fs::temp_directory_path() / ("tarvel_fuzz_ini_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
}

const char* const kKeys[] = {"game_stage_0_0", "bgm_vol", "yakan", "gaidance_road", "service_host", "name", "EXEC_PATH"};

int FuzzSettings(const uint8_t* data, size_t size) {
  UseOwnConfigFolder();
  const std::string path = plat::ProfilePath();
  fs::create_directories(fs::path(path).parent_path());
  {
    // The inner scope closes the stream, so the bytes are in the file before the profile is reset
    // and read.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  plat::ProfileReset();
  int ints[std::size(kKeys)];
  std::string texts[std::size(kKeys)];
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    // The defaults are repeated in the second pass, so a key missing both times compares equal,
    // while one that appears or vanishes through the save normally shows up.
    ints[i] = plat::ProfileGetInt("main", kKeys[i], -7);
    texts[i] = plat::ProfileGetString("main", kKeys[i], "-");
  }
  // This key is not in kKeys, so the write gives the flush a change to save without touching a
  // compared value.
  plat::ProfileWriteInt("main", "fuzz", 1);
  // Without a completed save there is nothing to compare.
  if (!plat::ProfileFlush()) return 0;
  plat::ProfileReset();
  for (size_t i = 0; i < std::size(kKeys); ++i)
    if (plat::ProfileGetInt("main", kKeys[i], -7) != ints[i] ||
        plat::ProfileGetString("main", kKeys[i], "-") != texts[i])
      std::abort();  // the save changed a value
  return 0;
}

std::string SettingsSeed() {
  return "[main]\ngame_stage_0_0=dword:5\nlevel=dword:2\nyakan=dword:1\n"
         "service_host=sz:localhost\nname=sz:\xe3\x81\x82\xe3\x81\x84\n";
}

const FuzzRegistration kSettings({"settings", FuzzSettings, [] { return std::vector<std::string>{SettingsSeed()}; },
                                  {}, {"[main]\n", "dword:", "sz:", "=", "\n", "\r\n", "-2500", "[", "]"}});

}  // namespace
