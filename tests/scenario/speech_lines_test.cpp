// Every line the menus, the help screen and a box speak on the way through, spoken by the
// speech library the game loads: each one is heard, and takes about as long as its text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/text.h"

namespace {

using SyntheFn = unsigned char* (*)(const char*, int, int*);
using FreeFn = void (*)(unsigned char*);

// Characters in a UTF-8 text, tags and ASCII blanks left out.
size_t Characters(const std::string& s) {
  size_t n = 0;
  bool tag = false;
  for (unsigned char c : s) {
    if (c == '<') tag = true;
    if (!tag && (c & 0xC0) != 0x80 && c != ' ') ++n;
    if (c == '>') tag = false;
  }
  return n;
}

TEST(SpeechLines, EveryLineOfTheMenusHelpAndBoxesIsHeardAtAPlausibleLength) {
  std::set<std::string> lines;
  auto play = [&lines](const std::string& script) {
    scenario::Run run = scenario::RunGame(script);
    EXPECT_EQ(run.exitCode, 0);
    for (const std::string& s : run.Spoken()) lines.insert(s);
    for (const auto& e : run.Of("box")) lines.insert(e.Get("text"));
  };
  {
    std::ostringstream menu;  // every item of the main menu
    menu << scenario::MenuCursorTo(menu, 500, scenario::kMainMenu.back()) + 1000 << " end\n";
    play(menu.str());
  }
  {
    std::ostringstream help;  // ヘルプ, its guide and items with their details
    const long t = scenario::MenuItem(help, 500, "ヘルプ", 200);
    help << scenario::Keys(help, t + 1000, 6000, "Down", 3) + 1000 << " end\n";
    play(help.str());
  }
  {
    std::ostringstream settings;  // 設定, its three steps and the restart notice
    const long t = scenario::MenuItem(settings, 500, "設定", 200);
    settings << t + 700 << " key Enter\n" << t + 1200 << " key Enter\n";
    settings << t + 1900 << " answer 1\n" << t + 2000 << " key Enter\n" << t + 3000 << " end\n";
    play(settings.str());
  }
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines.count("画面の設定はすぐに、ガイド音の設定は次のレースから有効になります"), 1u);

  void* lib = dlopen(TARVEL_BUILD_DIR "/ZuvAquesTalk2.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto synthe = reinterpret_cast<SyntheFn>(dlsym(lib, "AquesTalkSynthe"));
  auto release = reinterpret_cast<FreeFn>(dlsym(lib, "AquesTalkFreeWave"));
  ASSERT_TRUE(synthe && release);
  for (const std::string& line : lines) {
    std::string cp = plat::Utf8ToCp932(line);
    int size = 0;
    unsigned char* wave = synthe(cp.c_str(), 100, &size);
    ASSERT_NE(wave, nullptr) << line;
    std::vector<int16_t> pcm(static_cast<size_t>(size) / 2);
    double sum = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<int16_t>(wave[2 * i] | (wave[2 * i + 1] << 8));
      sum += static_cast<double>(pcm[i]) * pcm[i];
    }
    release(wave);
    double seconds = static_cast<double>(pcm.size()) / 8000.0;
    size_t chars = Characters(line);
    // A Japanese character takes a tenth to a quarter of a second to say, spaced out by
    // the pauses; nothing is cut off or left silent.
    EXPECT_GE(seconds, 0.05 * static_cast<double>(chars)) << line;
    EXPECT_LE(seconds, 0.3 * static_cast<double>(chars) + 0.5) << line;
    EXPECT_GT(std::sqrt(sum / static_cast<double>(pcm.size())), 1000.0) << line;
  }
}

}  // namespace
