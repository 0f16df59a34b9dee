// Fuzz target for the voice list and the help list: whatever the file holds, the reader takes
// whole records only and every record can be picked and spoken from without a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "race/VoiceAnnouncement.h"

namespace fs = std::filesystem;

namespace {

// The reader opens its list from the program folder: a folder of our own for the run.
void EnterProgramFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  const fs::path dir = fs::temp_directory_path() / ("tarvel_fuzz_lists_" + std::to_string(::getpid()));
  fs::create_directories(dir / "voice");
  fs::create_directories(dir / "voiceh");
  if (::chdir(dir.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(fs::current_path(), ec);
  });
}

int FuzzLists(const uint8_t* data, size_t size) {
  EnterProgramFolder();
  const bool help = size > 0 && (data[0] & 1);
  {
    std::ofstream out(help ? "voiceh/list.zxm" : "voice/list.zxm", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CVoiceAnnouncement voice;
  voice.m_bAltFolder = help ? 1 : 0;
  voice.LoadVoiceList();
  for (int category = 0; category < 4; ++category)
    for (int item = 0; item < 4; ++item) voice.PickEntry(category, item);
  return 0;
}

const FuzzRegistration kLists({"lists", FuzzLists, nullptr, {{"voice", ".zxm"}, {"voiceh", ".zxm"}},
                               {"<DATA>\r\n", "</DATA>\r\n", "<NAME>", "</NAME>", "<TEXT>", "</TEXT>", "<KANA>",
                                "<NO>", "</NO>", "<MODE1>", "<MODE2>", "<TITLE>", "\x81\x40", "-1", "99999999999"}});

}  // namespace
