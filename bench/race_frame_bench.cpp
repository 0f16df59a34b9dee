// The race picture as the game draws it in a real window: an SDL window on an Xvfb display of
// the bench's own (1280 x 1024; GL on Mesa llvmpipe, as on a machine without a graphics card),
// the first race on the built data set, eight cars, the player holding the throttle. Each
// frame runs the race's tick, then clears, draws the race, the message panel again and the box
// layer, and presents to the window, as the game's render timer does. Prints one line: the
// drawn frame's median and 99th percentile, and the resident memory. The goal is under 10 ms
// median.
//
//   race_frame_bench [frames] [course]   (default 600 frames on course 4, the first of the
//                                         first race's courses that fields eight cars)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/BoxPresenter.h"
#include "display/ZuvDirectX.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "race/ZuvRaceGame.h"
#include "xdisplay.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
long ResidentMb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}
}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  const int course = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 8) : 4;
  fs::current_path(std::string(TARVEL_BUILD_DIR) + "/data");
  OwnDisplay x;
  if (x.Name().empty()) {
    std::printf("race_frame_bench: not measured (%s)\n", x.Why().c_str());
    return 1;
  }
  // The real backend, whatever the shell says, with OpenAL's null backend for a sound card.
  ::unsetenv("TARVEL_PLATFORM");
  ::setenv("DISPLAY", x.Name().c_str(), 1);
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  if (!plat::Startup("Tarvel2") || !plat::CreateMainWindow("race_frame_bench")) {
    std::printf("race_frame_bench: no window on %s\n", x.Name().c_str());
    return 1;
  }
  plat::SetWindowRect(0, 0, 1280, 1024);
  plat::ShowMainWindow();
  CZuvDirectX screen;
  screen.m_nBackBufferWidth = 1280;
  screen.m_nBackBufferHeight = 1024;
  if (CZuvDirectX::CreateDevice(&screen, &screen) != 1) {
    std::printf("race_frame_bench: no device in the window\n");
    return 1;
  }
  box_presenter::Install();
  std::vector<double> draw;
  size_t cars = 0;
  const long rssDevice = ResidentMb();
  long rssLoaded = 0, rssNow = 0;
  {
    CZuvRaceGame race;
    RaceSetup setup;
    setup.course = course - 1;
    setup.folder = fs::current_path().string();
    setup.window = &screen;
    race.SetUp(setup);
    race.LoadRace();
    rssLoaded = ResidentMb();
    race.StartRace();
    race.BeginCountdown();
    cars = race.Cars().size();
    plat::gfx::Device* d = g_pD3DDevice.get();
    uint32_t now = plat::GetTickCount();
    auto frame = [&](bool timed) {
      race.Throttle(0.2f);
      race.Tick();
      now += 100;
      plat::detail::AdvanceVirtualTime(now);
      const auto t0 = Clock::now();
      d->Clear(plat::gfx::CLEAR_TARGET | plat::gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f);
      if (d->BeginScene() == 1) {
        race.Draw();
        // As the window's scene layer: the panel again, then any box over everything.
        race.DrawMessagePanel();
        box_presenter::Draw();
        d->EndScene();
      }
      d->Present();
      if (timed) draw.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    };
    for (int i = 0; i < 60; ++i) frame(false);  // the countdown and the first seconds of racing
    for (int i = 0; i < frames; ++i) frame(true);
    rssNow = ResidentMb();
  }
  CZuvDirectX::ReleaseDevice();
  // The race's sounds opened the audio device; the game closes it at shutdown, and so does this.
  plat::CloseAudioDevice();
  plat::DestroyMainWindow();

  std::sort(draw.begin(), draw.end());
  const double median = draw[draw.size() / 2];
  const double p99 = draw[std::min(draw.size() - 1, draw.size() * 99 / 100)];
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // The software rasteriser's threads share the machine's cores: a busy machine slows it.
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  std::printf(
      "race_frame_bench: median %.2f ms, p99 %.2f ms, %zu frames, race 1 course %d, %zu cars, 1280x1024 window, "
      "RSS with the device %ld MB, loaded %ld MB, racing %ld MB, peak %ld MB; load average %.1f on %ld cores\n",
      median, p99, draw.size(), course, cars, rssDevice, rssLoaded, rssNow, ru.ru_maxrss / 1024, load,
      sysconf(_SC_NPROCESSORS_ONLN));
  return 0;
}
