// The game in a real window, on an Xvfb display of its own, read back from the X server as a
// player sees it (not from the game's back buffer).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

// Last: Xlib's macros (None, Bool) would clash with the test framework's names. The benches'
// Xvfb display and process helpers serve here too.
#include <X11/Xutil.h>

#include "bench/xdisplay.h"

extern char** environ;

namespace {

struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> px;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

bool Grab(Display* d, Screen& s) {
  const ::Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, root, &a)) return false;
  XImage* img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return false;
  s.width = a.width;
  s.height = a.height;
  s.px.resize(static_cast<size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) s.px[static_cast<size_t>(y) * a.width + x] = XGetPixel(img, x, y) & 0xFFFFFF;
  XDestroyImage(img);
  return true;
}

// The box's panel: its yellow area's bounds, and how many pixels inside them are of another
// colour (its text and frame).
struct Panel {
  int left = 0, top = 0, right = -1, bottom = -1;
  long inked = 0;
};

bool Yellowish(uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) < 180; }

Panel FindPanel(const Screen& s) {
  Panel p;
  p.left = s.width;
  p.top = s.height;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (Yellowish(s.At(x, y))) {
        p.left = std::min(p.left, x), p.right = std::max(p.right, x);
        p.top = std::min(p.top, y), p.bottom = std::max(p.bottom, y);
      }
  for (int y = p.top + 2; y < p.bottom - 1; ++y)
    for (int x = p.left + 2; x < p.right - 1; ++x)
      if (!Yellowish(s.At(x, y))) ++p.inked;
  return p;
}

// The game started in a real window on a display of its own, with a profile kept beforehand
// (so that no name prompt comes first) and OpenAL's backends as `drivers` names them.
struct WindowRun {
  std::unique_ptr<OwnDisplay> x;
  Display* d = nullptr;
  pid_t game = -1;
  ~WindowRun() {
    if (game > 0) StopProcess(game);
    if (d) XCloseDisplay(d);
  }
};

void StartInWindow(WindowRun& run, const std::string& drivers) {
  scenario::Run setup = scenario::RunGame("100 text taro\n200 key Enter\n300 text x\n400 key Enter\n500 text y\n"
                                          "600 key Enter\n2000 end\n");
  ASSERT_EQ(setup.exitCode, 0);
  // Numbers apart from the benches', which may run beside it.
  run.x = std::make_unique<OwnDisplay>(150 + ::getpid() % 50, 250);
  ASSERT_FALSE(run.x->Name().empty()) << run.x->Why();
  const std::string disp = run.x->Name();
  for (int i = 0; i < 200 && !run.d; ++i) {
    run.d = XOpenDisplay(disp.c_str());
    if (!run.d) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(run.d) << "Xvfb did not start on " << disp;
  std::vector<std::string> env = {"DISPLAY=" + disp, "ALSOFT_DRIVERS=" + drivers,
                                  "XDG_CONFIG_HOME=" + setup.dir + "/config", "XDG_DATA_HOME=" + setup.dir + "/data",
                                  "XDG_RUNTIME_DIR=" + setup.dir + "/runtime"};
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("TARVEL_", 0) && s.rfind("XDG_", 0) && s.rfind("DISPLAY=", 0) && s.rfind("ALSOFT_", 0) &&
        s.rfind("SDL_", 0))
      env.push_back(s);
  }
  run.game = SpawnProgram({std::string(TARVEL_BUILD_DIR) + "/Tarvel2"}, env, std::string(TARVEL_BUILD_DIR) + "/data");
  ASSERT_GT(run.game, 0);
}

// A box shown while the game starts up (no sound device here) is drawn whole in the window,
// centred, with its text, for as long as it is up.
TEST(RealWindow, AStartUpBoxIsDrawnWholeAndCentred) {
  if (!PathExists("/usr/bin/Xvfb") && !PathExists("/usr/local/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  WindowRun run;
  StartInWindow(run, "none-here");
  if (HasFatalFailure()) return;
  Display* d = run.d;
  const pid_t game = run.game;

  // The box stays up until answered: watch the window until it shows, then twice more.
  Screen s;
  Panel p;
  int seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!Grab(d, s)) continue;
    p = FindPanel(s);
    if (p.right > p.left && p.inked > 2000) ++seen;
  }
  const bool alive = ::waitpid(game, nullptr, WNOHANG) == 0;
  ASSERT_TRUE(alive) << "the game waits for the box to be answered";
  EXPECT_EQ(seen, 3) << "panel " << p.left << "," << p.top << " - " << p.right << "," << p.bottom << ", "
                     << p.inked << " pixels of text and frame";
  EXPECT_NEAR((p.left + p.right) / 2.0, s.width / 2.0, 8);
  EXPECT_NEAR((p.top + p.bottom) / 2.0, s.height / 2.0, 8);
  EXPECT_GT(p.right - p.left, s.width / 2) << "the whole panel, not a corner of it";
  // Its text reads at 4.5:1 or more on it: the most frequent colour inside that is not the panel's.
  std::map<uint32_t, long> colours;
  for (int y = p.top + 4; y < p.bottom - 3; ++y)
    for (int x = p.left + 4; x < p.right - 3; ++x) ++colours[s.At(x, y)];
  uint32_t back = 0, text = 0;
  long nb = -1, nt = -1;
  for (auto [c, n] : colours)
    if (n > nb) back = c, nb = n;
  for (auto [c, n] : colours)
    if (c != back && n > nt) text = c, nt = n;
  auto lum = [](uint32_t c) {
    auto lin = [](double v) { v /= 255; return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c >> 16 & 0xFF) + 0.7152 * lin(c >> 8 & 0xFF) + 0.0722 * lin(c & 0xFF);
  };
  const double hi = std::max(lum(back), lum(text)), lo = std::min(lum(back), lum(text));
  EXPECT_GE((hi + 0.05) / (lo + 0.05), 4.5) << std::hex << "text " << text << " on " << back;
}

// The main menu in a real window: its title and every line where the game draws them, and
// they stay while the cars below pass (those later frames change only in the cars' lane). The
// window is made small and then given the desktop's size; its first frame once showed only the
// bottom-left corner of the picture, at the top of the window, and nothing put it right.
TEST(RealWindow, TheMainMenuIsShownWholeWhileItsCarsPass) {
  if (!PathExists("/usr/bin/Xvfb") && !PathExists("/usr/local/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  WindowRun run;
  StartInWindow(run, "null");
  if (HasFatalFailure()) return;
  // The lit rows of the screen, and the yellow of the cursor's arrow before the first line.
  struct Seen {
    int first = -1, last = -1;
    long arrow = 0;
    std::vector<uint32_t> lane;  // the cars' rows
  };
  auto look = [&](Seen& seen) {
    Screen s;
    if (!Grab(run.d, s)) return false;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (s.At(x, y)) {
          if (seen.first < 0) seen.first = y;
          seen.last = y;
          break;
        }
    for (int y = 95; y < 140; ++y)
      for (int x = 50; x < 100; ++x) seen.arrow += Yellowish(s.At(x, y));
    seen.lane.assign(s.px.begin() + static_cast<ptrdiff_t>(740) * s.width, s.px.begin() + static_cast<ptrdiff_t>(830) * s.width);
    return true;
  };
  Seen early, later;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (early.arrow == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    early = Seen();
    look(early);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(look(later));
  EXPECT_EQ(::waitpid(run.game, nullptr, WNOHANG), 0) << "the game is up";
  for (const Seen* s : {&early, &later}) {
    EXPECT_GT(s->arrow, 100) << "the cursor's arrow before the first line";
    EXPECT_GT(s->first, 30) << "nothing above the title";
    EXPECT_LT(s->first, 60) << "the title at the top";
    EXPECT_GT(s->last, 780) << "the cars below the last line";
  }
  EXPECT_NE(early.lane, later.lane) << "the cars pass";
}

}  // namespace
