// Levels of the headless mix as a player hears them at the default volumes: music under
// speech, and the sound check's samples no louder than speech.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;

using scenario::AudioOut;
using scenario::ReadMix;
using scenario::SoundingDb;

// The menu: its guide over the music, then the music alone; the sound check: its guide alone
// (the switch stops the music), then 車ガイド左 looping. The credits' music is heard through
// the same menu with the credits' file in the menu music's place.
TEST(MixLevels, MusicSitsWellUnderSpeechAndSoundCheckSamplesNoLouderThanIt) {
  std::ostringstream script;
  long t = scenario::MenuCursorTo(script, 12000, "音声確認", 150);
  const long check = t + 300, loop = check + 9000;
  script << check << " key Enter\n" << loop << " key Enter\n" << loop + 5000 << " end\n";
  scenario::Options opt;
  const std::string wav = AudioOut("menu");
  opt.env = {"TARVEL_AUDIO_OUT=" + wav};
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  const auto mix = ReadMix(wav);
  ASSERT_GE(mix.size(), size_t(2) * kRate * (loop / 1000 + 4));
  const double music = SoundingDb(mix, 8, 12);  // the menu's guide is over by then
  const double speech = SoundingDb(mix, check / 1000.0 + 0.1, loop / 1000.0 - 0.5);
  const double guide = SoundingDb(mix, loop / 1000.0 + 0.2, loop / 1000.0 + 4.5);
  EXPECT_GT(speech, -30) << "the sound check's guide is heard";
  EXPECT_LE(music, speech - 8) << "menu music " << music << " dBFS, speech " << speech << " dBFS";
  EXPECT_LE(guide, speech) << "looping guide " << guide << " dBFS, speech " << speech << " dBFS";

  // The credits' music, played where the menu's is.
  fs::path program = fs::temp_directory_path() / ("tarvel_mix_program_" + std::to_string(::getpid()));
  fs::remove_all(program);
  fs::create_directories(program / "bgm");
  for (const auto& e : fs::directory_iterator(fs::path(TARVEL_BUILD_DIR) / "data"))
    if (e.path().filename() != "bgm") fs::create_directory_symlink(e.path(), program / e.path().filename());
  fs::create_symlink(fs::path(TARVEL_BUILD_DIR) / "data" / "bgm" / "staffroll.zwv", program / "bgm" / "menu_bak.zwv");
  scenario::Options credits;
  credits.programDir = program.string();
  const std::string wav2 = AudioOut("credits");
  credits.env = {"TARVEL_AUDIO_OUT=" + wav2};
  ASSERT_EQ(scenario::RunGame("20000 end\n", credits).exitCode, 0);
  const double roll = SoundingDb(ReadMix(wav2), 8, 20);
  EXPECT_LE(roll, speech - 8) << "credits music " << roll << " dBFS, speech " << speech << " dBFS";
  fs::remove(wav);
  fs::remove(wav2);
  fs::remove_all(program);
}

}  // namespace
