// The menu's music as the player hears it in a headless run, and the music thread's end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMixRate = 48000;
constexpr int kToneRate = 22050;
constexpr double kAmp = 8000;

void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A program folder like the built one, but with a steady 441 Hz tone as the menu's music.
std::string ProgramFolderWithTone(const fs::path& at) {
  fs::remove_all(at);
  fs::create_directories(at / "bgm");
  for (const auto& e : fs::directory_iterator(fs::path(TARVEL_BUILD_DIR) / "data"))
    if (e.path().filename() != "bgm") fs::create_directory_symlink(e.path(), at / e.path().filename());
  std::string data;
  for (int i = 0; i < kToneRate * 20; ++i)
    Put(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(kAmp * std::sin(2 * M_PI * 441 * i / kToneRate)))), 2);
  std::string w = "RIFF";
  Put(w, static_cast<uint32_t>(36 + data.size()), 4);
  w += "WAVEfmt ";
  Put(w, 16, 4);
  Put(w, 1, 2), Put(w, 1, 2), Put(w, kToneRate, 4), Put(w, kToneRate * 2, 4), Put(w, 2, 2), Put(w, 16, 2);
  w += "data";
  Put(w, static_cast<uint32_t>(data.size()), 4);
  std::ofstream(at / "bgm" / "menu_bak.zwv", std::ios::binary) << w << data;
  return at.string();
}

std::vector<int16_t> LeftOf(const std::string& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> left;
  for (size_t i = 44; i + 3 < b.size(); i += 4)
    left.push_back(static_cast<int16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8)));
  return left;
}

double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(to - from));
}

double Pitch(const std::vector<int16_t>& v, size_t from, size_t to) {
  double first = -1, last = -1;
  int n = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (v[i - 1] < 0 && v[i] >= 0) {
      double t = double(i - 1) + v[i - 1] / double(v[i - 1] - v[i]);
      if (first < 0) first = t;
      else ++n;
      last = t;
    }
  return n ? n * double(kMixRate) / (last - first) : 0;
}

TEST(Music, TheMenuMusicIsHeardAtItsLevelAndPitchTheSameEveryRunAndTheThreadEndsWithTheRun) {
  fs::path scratch = fs::temp_directory_path() / ("tarvel_music_" + std::to_string(::getpid()));
  scenario::Options opt;
  opt.programDir = ProgramFolderWithTone(scratch / "program");
  std::vector<std::vector<int16_t>> mixes;
  for (int i = 0; i < 2; ++i) {
    std::string wav = (scratch / ("mix" + std::to_string(i) + ".wav")).string();
    opt.env = {"TARVEL_AUDIO_OUT=" + wav};
    scenario::Run run = scenario::RunGame("16000 end\n", opt);
    // The thread was joined: the run ends by itself, with its exit line.
    ASSERT_EQ(run.exitCode, 0);
    auto exits = run.Of("exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].t, 16000);

    auto music = run.Of("music");
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(music[0].Get("op"), "play");
    EXPECT_EQ(music[1].Get("op"), "stop");
    EXPECT_EQ(music[1].t, 16000);
    // The music thread loaded and started it, looping, at the time it was asked for.
    bool loaded = false, played = false;
    for (const auto& e : run.Of("sound")) {
      if (e.Get("file") != music[0].Get("file") || e.Get("slot") != "0") continue;
      if (e.Get("op") == "load") loaded = e.t == music[0].t;
      if (e.Get("op") == "loop") played = e.t == music[0].t;
    }
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(played);
    mixes.push_back(LeftOf(wav));
  }
  const auto& mix = mixes[0];
  ASSERT_GE(mix.size(), size_t{15 * kMixRate});
  // Once the menu's guide has been spoken, only the music is heard: the tone at full level.
  for (int sec = 8; sec < 15; ++sec) {
    double db = 20 * std::log10(Rms(mix, size_t(sec) * kMixRate, size_t(sec + 1) * kMixRate) / (kAmp / std::sqrt(2.0)));
    EXPECT_NEAR(db, 0.0, 0.5) << "second " << sec;
  }
  EXPECT_NEAR(Pitch(mix, 8 * kMixRate, 15 * kMixRate), 441.0, 1.0);
  // The music thread's work lands on the same virtual time in every run.
  EXPECT_TRUE(mixes[0] == mixes[1]);
  std::error_code ec;
  fs::remove_all(scratch, ec);
}

// The menu's music goes on for as long as the menu is up: the 20-second tune starts again at
// its end without a gap.
TEST(Music, TheMenuMusicLoopsUntilTheMenuEnds) {
  fs::path scratch = fs::temp_directory_path() / ("tarvel_music_loop_" + std::to_string(::getpid()));
  scenario::Options opt;
  opt.programDir = ProgramFolderWithTone(scratch / "program");
  const std::string wav = (scratch / "mix.wav").string();
  opt.env = {"TARVEL_AUDIO_OUT=" + wav};
  scenario::Run run = scenario::RunGame("47000 end\n", opt);
  ASSERT_EQ(run.exitCode, 0);
  const auto mix = LeftOf(wav);
  ASSERT_GE(mix.size(), size_t{46 * kMixRate});
  // Past the tune's end twice, every 100 ms holds the tone at full level.
  for (size_t from = 8 * kMixRate; from + kMixRate / 10 <= size_t{46} * kMixRate; from += kMixRate / 10) {
    const double db = 20 * std::log10(Rms(mix, from, from + kMixRate / 10) / (kAmp / std::sqrt(2.0)) + 1e-9);
    ASSERT_NEAR(db, 0.0, 0.5) << "at " << double(from) / kMixRate << " s";
  }
  EXPECT_NEAR(Pitch(mix, 19 * kMixRate, 23 * kMixRate), 441.0, 1.0) << "across the loop";
  std::error_code ec;
  fs::remove_all(scratch, ec);
}

}  // namespace
