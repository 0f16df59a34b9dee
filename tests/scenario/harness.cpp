/*
 * Runs the game as a child process on a timed key script and turns the JSON lines of its trace
 * into events that tests can query. The script helpers append "time key" lines to a stream and
 * hand back a time, so calls chain into one script that RunGame then plays in a folder of its own.
 * RunGame waits for the game to end before it reads the trace, so a Run describes a finished
 * process. The remaining helpers search those events or measure the audio file of a run.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "screens/ZuvRaceMenuItems.h"

extern char** environ;

namespace fs = std::filesystem;

namespace scenario {

// Scans the raw line instead of parsing it: the first place where the quoted key and a colon stand
// together wins. A missing key and an empty string value both give an empty result.
std::string Event::Get(const std::string& key) const {
  std::string pat = "\"" + key + "\":";
  size_t p = raw.find(pat);
  if (p == std::string::npos) return std::string();
  p += pat.size();
  if (p < raw.size() && raw[p] == '"') {
    std::string out;
    for (size_t i = p + 1; i < raw.size(); ++i) {
      char c = raw[i];
      if (c == '\\' && i + 1 < raw.size()) {
        char n = raw[++i];
        out += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
      } else if (c == '"') {
        break;
      } else {
        out += c;
      }
    }
    return out;
  }
  size_t e = p;
  int depth = 0;
  // Commas inside brackets belong to the value: in {"pos":[1,2,3],"t":5} the key pos gives
  // [1,2,3], while t stops at the closing brace and gives 5.
  while (e < raw.size() && (depth > 0 || (raw[e] != ',' && raw[e] != '}'))) {
    if (raw[e] == '[') ++depth;
    if (raw[e] == ']') --depth;
    ++e;
  }
  return raw.substr(p, e - p);
}

// Goes through a double, so a fraction is cut toward zero: 12.9 gives 12. A missing key gives 0.
long Event::Int(const std::string& key) const { return static_cast<long>(Num(key)); }

double Event::Num(const std::string& key) const {
  const std::string v = Get(key);
  return v.empty() ? 0.0 : std::strtod(v.c_str(), nullptr);
}

// When the key is absent or its value is not an array, the result is a default Vec3.
Vec3 PosOf(const Event& e, const std::string& key) {
  Vec3 p;
  const std::string pat = "\"" + key + "\":[";
  const size_t at = e.raw.find(pat);
  if (at != std::string::npos) std::sscanf(e.raw.c_str() + at + pat.size(), "%lf,%lf,%lf", &p.x, &p.y, &p.z);
  return p;
}

// An empty key matches on kind and time alone, and `from` is inclusive. The pointer leads into
// `events`, so it lasts only while the run lives and that vector is unchanged.
const Event* Run::First(const std::string& kind, const std::string& key, const std::string& value,
                        long from) const {
  for (const auto& e : events)
    if (e.t >= from && e.kind == kind && (key.empty() || e.Get(key) == value)) return &e;
  return nullptr;
}

// Keeps the order of the menu's entries, because an item's index is used as the number of Down
// presses that reach it.
const std::vector<std::string> kMainMenu = [] {
  std::vector<std::string> items;
  for (const main_menu::Entry& e : main_menu::kEntries) items.emplace_back(e.item);
  return items;
}();

// Counts from the first item, so the cursor must be there at `start`. For the third item with
// start 1000 and gap 300, Down goes out at 1000 and 1300 and 1600 is returned. An unknown name
// throws before anything is written.
long MenuCursorTo(std::ostream& script, long start, const std::string& item, long gap) {
  const auto it = std::find(kMainMenu.begin(), kMainMenu.end(), item);
  if (it == kMainMenu.end()) throw std::invalid_argument("no main-menu item " + item);
  return Keys(script, start, gap, "Down", static_cast<int>(it - kMainMenu.begin()));
}

// Returns the time of the Enter itself, so a caller must add its own pause before the next key.
long MenuItem(std::ostream& script, long start, const std::string& item, long gap) {
  const long t = MenuCursorTo(script, start, item, gap);
  script << t << " key Enter\n";
  return t;
}

long ToEnduranceRace(std::ostream& script) {
  const long race = 4500;
  script << "100 answer 1\n";
  script << "1000 key Enter\n";        // the first race
  // The presses fall at 2000, 2300, 2600, 2900 and 3200, all before the Enter at 3600.
  Keys(script, 2000, 300, "Down", 5);  // five down: endurance
  script << "3600 key Enter\n";
  script << race << " key Enter\n";    // the first equipment
  return race;
}

std::vector<Event> Run::Of(const std::string& kind) const {
  std::vector<Event> out;
  for (const auto& e : events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

std::vector<std::string> Run::Spoken() const {
  std::vector<std::string> out;
  for (const auto& e : Of("speak")) out.push_back(e.Get("text"));
  return out;
}

// Accepts both separators, so a path written with backslashes is cut the same way.
std::string BaseName(const std::string& path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Returns the time one gap after the last press, or `start` when count is 0. Times are appended to
// `times`, which is not cleared first.
long Keys(std::ostream& script, long start, long gap, const std::string& key, int count, std::vector<long>* times) {
  long t = start;
  for (int i = 0; i < count; ++i, t += gap) {
    script << t << " key " << key << "\n";
    if (times) times->push_back(t);
  }
  return t;
}

std::vector<std::string> PlaysAt(const Run& run, long t) {
  std::vector<std::string> out;
  for (const auto& e : run.Of("sound"))
    if (e.t == t && e.Get("op") == "play") out.push_back(BaseName(e.Get("file")));
  return out;
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<int16_t> ReadMix(const std::string& wav) {
  std::string b = ReadAll(wav);
  std::vector<int16_t> out;
  // Samples are read from byte 44 on, low byte first. The casts to uint8_t stop sign extension:
  // without them a low byte of FF could become -1 and overwrite the high byte. A file of 44 bytes
  // or fewer gives an empty mix.
  for (size_t i = 44; i + 1 < b.size(); i += 2)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8)));
  return out;
}

// Averages the power of 50 ms windows per channel and returns the louder channel in dB of full
// scale, or -200 when nothing sounds.
double SoundingDb(const std::vector<int16_t>& mix, double from, double to) {
  constexpr size_t kRate = 48000, win = kRate / 20;
  double best = -200;
  for (int c = 0; c < 2; ++c) {
    double sum = 0;
    int count = 0;
    for (size_t f = size_t(from * kRate); f + win <= size_t(to * kRate) && 2 * (f + win) <= mix.size(); f += win) {
      double e = 0;
      for (size_t i = f; i < f + win; ++i) e += double(mix[2 * i + c]) * mix[2 * i + c];
      e /= double(win) * 32768.0 * 32768.0;
      // Windows at or below -50 dB are left out, so pauses do not lower the level: one window of
      // power 0.01 beside a silent one gives -20 dB, not -23.
      if (e > 1e-5) sum += e, ++count;
    }
    if (count) best = std::max(best, 10 * std::log10(sum / count));
  }
  return best;
}

std::string AudioOut(const std::string& name) {
  return (fs::temp_directory_path() / ("tarvel_mix_" + name + "_" + std::to_string(::getpid()) + ".wav")).string();
}

// Makes a real connection and closes it at once, so a listener will see a client come and go.
bool LoopbackListening(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

namespace {

// With TARVEL_KEEP_TRACES=DIR every run's trace is copied there as <suite>.<test>.<n>.jsonl,
// so the traces of two builds can be compared run by run.
void KeepTrace(const std::string& tracePath) {
  const char* dir = std::getenv("TARVEL_KEEP_TRACES");
  if (!dir || !*dir) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside";
  // Parameterized tests have slashes in their names, which would otherwise be read as folders.
  std::replace(test.begin(), test.end(), '/', '_');
  static std::string last;
  static int n = 0;
  // Numbers the runs within one test: its first trace ends in .0, its second in .1, and another
  // test starts again at 0.
  n = test == last ? n + 1 : 0;
  last = test;
  // Errors land in `ec` and are dropped, so a failed copy does not fail the test.
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::copy_file(tracePath, fs::path(dir) / (test + "." + std::to_string(n) + ".jsonl"),
                fs::copy_options::overwrite_existing, ec);
}

}  // namespace

Run RunGame(const std::string& script, const Options& opt) {
  static std::atomic<int> counter{0};
  Run run;
  run.dir = opt.reuseDir.empty()
                ? (fs::temp_directory_path() / ("tarvel_run_" + std::to_string(::getpid()) + "_" +
                                                std::to_string(counter++))).string()
                : opt.reuseDir;
  // Process ids are reused, so an old folder of the same name may remain. A folder passed by the
  // caller keeps its contents.
  if (opt.reuseDir.empty()) fs::remove_all(run.dir);
  for (const char* sub : {"config", "data", "runtime", "frames"}) fs::create_directories(fs::path(run.dir) / sub);
  // The XDG rules require the runtime folder to be open to its owner alone.
  fs::permissions(fs::path(run.dir) / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  run.programDir = opt.programDir.empty() ? std::string(TARVEL_BUILD_DIR) + "/data" : opt.programDir;
  fs::create_directories(run.programDir);
  std::string scriptPath = run.dir + "/script.txt";
  std::string tracePath = run.dir + "/trace.jsonl";
  { std::ofstream(scriptPath) << script; }

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // Inherited settings of these two families would make a run depend on the shell that started
    // the tests.
    if (s.rfind("TARVEL_", 0) == 0 || s.rfind("XDG_", 0) == 0) continue;
    env.push_back(s);
  }
  env.push_back("TARVEL_PLATFORM=headless");
  env.push_back("TARVEL_SCRIPT=" + scriptPath);
  env.push_back("TARVEL_TRACE=" + tracePath);
  env.push_back("TARVEL_FRAMES=" + run.dir + "/frames");
  // A seed of the test's own replaces the usual one.
  if (std::none_of(opt.env.begin(), opt.env.end(), [](const std::string& e) { return e.rfind("TARVEL_SEED=", 0) == 0; }))
    env.push_back("TARVEL_SEED=1");
  env.push_back("XDG_CONFIG_HOME=" + run.dir + "/config");
  env.push_back("XDG_DATA_HOME=" + run.dir + "/data");
  env.push_back("XDG_RUNTIME_DIR=" + run.dir + "/runtime");
  for (const auto& e : opt.env) env.push_back(e);
  std::vector<char*> envp;
  // These pointers lead into the strings of `env`, which must not grow or change until the spawn.
  // The same holds for `args` below.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string exe = std::string(TARVEL_BUILD_DIR) + "/Tarvel2";
  std::vector<std::string> args = {exe};
  args.insert(args.end(), opt.args.begin(), opt.args.end());
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child carries out these actions in order, so a relative error path would be resolved from
  // programDir.
  posix_spawn_file_actions_addchdir_np(&fa, run.programDir.c_str());
  // The game's error stream is kept, and handed on to the test's once the game has ended.
  const std::string errPath = run.dir + "/stderr.txt";
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  const int spawned = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return run;
  // Runs on this thread with the game already started, and its time does not count against the
  // deadline, which is set afterwards.
  if (opt.whileRunning) opt.whileRunning();
  // A game that hangs must fail its test, not the whole suite's time limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeoutSeconds);
  int status = 0;
  pid_t done = 0;
  // waitpid gives 0 while the game runs, its pid once it has ended and -1 on failure.
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The second wait reaps the killed child. Whatever trace it had written is still read below.
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    run.timedOut = true;
  } else if (done < 0) {
    return run;
  }
  // A signal is reported as a shell does it: signal 11 gives 139.
  if (!run.timedOut) run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::ifstream in(tracePath);
  std::string line;
  while (std::getline(in, line)) {
    Event e;
    e.raw = line;
    e.kind = e.Get("kind");
    e.t = e.Int("t");
    run.events.push_back(e);
  }
  KeepTrace(tracePath);
  const std::string err = ReadAll(errPath);
  std::fputs(err.c_str(), stderr);
  // The leak checker's own tracer now and then crashes as a sanitized process ends, after the
  // game has shut down: a fault of the sanitizer, not of the game, whose exit is then the one
  // its trace records. The crash stays in the test's log above.
  if (run.exitCode == 1 && err.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
      err.find("Tracer caught signal") != std::string::npos) {
    // Without an exit event in the trace, the code stays 1.
    if (const Event* exit = run.First("exit")) run.exitCode = static_cast<int>(exit->Int("code"));
  }
  return run;
}

}  // namespace scenario
