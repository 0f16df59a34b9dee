// The game sitting in its main menu in a real window (an Xvfb display of 1280 x 1024 of its own),
// nobody pressing a key: the share of one core it uses, the game's own threads apart from the
// software rasteriser's and from the sound device's mixing. Goal: under 1 % of a core.
// The sound device is OpenAL's null backend, so that the menu plays its music as it would on a
// sound card (without one the game would wait in its box saying so). Prints one line.
//   idle_menu_bench [seconds]   (default 20; the menu settles for 8 s first)
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../tests/scenario/harness.h"
#include "spawn.h"

extern char** environ;

namespace {

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// CPU time of each thread of `pid` in ns (the scheduler's own count, exact, where the clock
// ticks of /proc/PID/stat miss the short bursts of a thread that wakes for a moment), by
// thread id, with the thread's name.
std::map<std::string, std::pair<std::string, long long>> ThreadTimes(pid_t pid) {
  std::map<std::string, std::pair<std::string, long long>> out;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(task.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream sched(task + "/" + e->d_name + "/schedstat"), comm(task + "/" + e->d_name + "/comm");
    long long ns = 0;
    std::string name;
    if (!(sched >> ns)) continue;
    std::getline(comm, name);
    out[e->d_name] = {name, ns};
  }
  ::closedir(d);
  return out;
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
  std::string xvfb;
  for (const char* dir : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (Exists(dir)) xvfb = dir;
  if (xvfb.empty()) {
    std::printf("idle_menu: not measured (no Xvfb: apt-get install xvfb)\n");
    return 0;
  }
  // A profile kept beforehand (name, area, disability), so that no entry waits for one.
  scenario::Run setup = scenario::RunGame(
      "100 text idle\n200 key Enter\n300 text x\n400 key Enter\n500 text y\n600 key Enter\n3000 end\n");
  int display = 90;
  while (display < 140 && Exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
  const std::string disp = ":" + std::to_string(display);
  pid_t x = SpawnProgram({xvfb, disp, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, "");
  for (int i = 0; i < 100 && !Exists("/tmp/.X11-unix/X" + std::to_string(display)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<std::string> env = {"DISPLAY=" + disp, "ALSOFT_DRIVERS=null", "XDG_CONFIG_HOME=" + setup.dir + "/config",
                                  "XDG_DATA_HOME=" + setup.dir + "/data", "XDG_RUNTIME_DIR=" + setup.dir + "/runtime"};
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (s.rfind("TARVEL_", 0) && s.rfind("XDG_", 0) && s.rfind("DISPLAY=", 0) && s.rfind("ALSOFT_", 0) &&
        s.rfind("SDL_", 0))
      env.push_back(s);
  }
  pid_t game = SpawnProgram({std::string(TARVEL_BUILD_DIR) + "/Tarvel2"}, env, std::string(TARVEL_BUILD_DIR) + "/data");
  std::this_thread::sleep_for(std::chrono::seconds(8));
  auto before = ThreadTimes(game);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto after = ThreadTimes(game);
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool alive = ::waitpid(game, nullptr, WNOHANG) == 0;
  Stop(game);
  Stop(x);
  if (!alive || after.empty()) {
    std::printf("idle_menu: not measured (the game did not stay up)\n");
    return 1;
  }
  double main = 0, raster = 0, others = 0;
  for (const auto& [tid, t] : after) {
    auto b = before.find(tid);
    const double pct = 100.0 * static_cast<double>(t.second - (b == before.end() ? 0 : b->second.second)) / 1e9 / real;
    if (tid == std::to_string(game)) main += pct;
    else if (t.first.rfind("llvmpipe", 0) == 0) raster += pct;
    else others += pct;
  }
  const double own = main + raster;
  std::printf("idle_menu: %.2f %% of a core over %d s (window thread %.2f %%, software rasteriser %.2f %%; "
              "other threads, the sound mixing among them, %.2f %%); drawing and loop %s the 1 %% goal\n",
              own + others, seconds, main, raster, others, own < 1.0 ? "meet" : "miss");
  return 0;
}
