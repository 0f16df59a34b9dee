// A full race heard in the headless mix: engines, crashes, the guide and the commentary at
// once never clip.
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

// キャノンボール's first course: eight cars, the player steering into the walls, the
// commentary and the guide beep all at once, for a minute.
TEST(MixLevels, ABusyRaceOfEightCarsNeverClips) {
  std::ostringstream script;
  script << "100 answer 1\n";  // the box that says the display could not be made
  scenario::MenuCursorTo(script, 600, "キャノンボール");
  script << "1600 key Enter\n3000 key Enter\n4000 key Enter\n5000 key Enter\n";
  script << "16000 hold Up 62000\n";
  for (long at : {20000, 30000, 40000, 50000, 60000, 70000})
    script << at << " hold " << (at % 20000 ? "Right" : "Left") << " 3000\n";
  script << "79000 end\n";
  scenario::Options opt;
  const std::string wav = AudioOut("race");
  opt.env = {"TARVEL_AUDIO_OUT=" + wav, "TARVEL_GL_FAIL=all"};  // heard, not drawn
  scenario::Run run = scenario::RunGame(script.str(), opt);
  ASSERT_EQ(run.exitCode, 0);
  long race = -1;
  for (const auto& e : run.Of("scene"))
    if (e.Get("id") == "1") race = e.t;
  ASSERT_EQ(race, 5000);
  std::vector<std::string> engines;
  for (const auto& e : run.Of("sound")) {
    std::string f = scenario::BaseName(e.Get("file"));
    if (e.Get("op") == "play" || e.Get("op") == "loop")
      if (f.size() == 8 && f.rfind("car", 0) == 0 && std::find(engines.begin(), engines.end(), f) == engines.end())
        engines.push_back(f);
  }
  EXPECT_EQ(engines.size(), 8u) << ::testing::PrintToString(engines);

  const auto mix = ReadMix(wav);
  ASSERT_GE(mix.size(), size_t(2) * kRate * 78);
  size_t clipped = 0;
  int16_t peak = 0;
  for (size_t i = size_t(2) * kRate * 16; i < mix.size(); ++i) {
    if (mix[i] == 32767 || mix[i] == -32768) ++clipped;
    peak = std::max<int16_t>(peak, static_cast<int16_t>(std::min(32767, std::abs(int(mix[i])))));
  }
  EXPECT_EQ(clipped, 0u) << "peak " << peak;
  EXPECT_GT(SoundingDb(mix, 16, 78), -30) << "the race is heard";
  fs::remove(wav);
}

}  // namespace
