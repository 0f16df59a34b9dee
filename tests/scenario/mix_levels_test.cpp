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

// The interleaved stereo samples of the run's mix (a plain 44-byte header).
std::vector<int16_t> ReadMix(const std::string& wav) {
  std::string b = scenario::ReadAll(wav);
  std::vector<int16_t> out;
  for (size_t i = 44; i + 1 < b.size(); i += 2)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8)));
  return out;
}

// The level of what sounds between two times, in dBFS on the louder channel: the mean power
// of the 50 ms windows above -50 dBFS, so the pauses between words do not count.
double SoundingDb(const std::vector<int16_t>& mix, double from, double to) {
  const size_t win = kRate / 20;
  double best = -200;
  for (int c = 0; c < 2; ++c) {
    double sum = 0;
    int count = 0;
    for (size_t f = size_t(from * kRate); f + win <= size_t(to * kRate) && 2 * (f + win) <= mix.size(); f += win) {
      double e = 0;
      for (size_t i = f; i < f + win; ++i) e += double(mix[2 * i + c]) * mix[2 * i + c];
      e /= double(win) * 32768.0 * 32768.0;
      if (e > 1e-5) sum += e, ++count;
    }
    if (count) best = std::max(best, 10 * std::log10(sum / count));
  }
  return best;
}

std::string AudioOut(const std::string& name) {
  return (fs::temp_directory_path() / ("tarvel_mix_" + name + "_" + std::to_string(::getpid()) + ".wav")).string();
}

// The menu: its guide over the music, then the music alone; the sound check: its guide alone
// (the switch stops the music), then 車ガイド左 looping. The credits' music is heard through
// the same menu with the credits' file in the menu music's place.
TEST(MixLevels, MusicSitsWellUnderSpeechAndSoundCheckSamplesNoLouderThanIt) {
  std::ostringstream script;
  long t = scenario::Keys(script, 12000, 150, "Down", 6);  // 音声確認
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
