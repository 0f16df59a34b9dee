// The balance of the whole game as players of two kinds meet it: every course of a course
// mode (the normal one unless --mode says which) driven over the control socket by a driver that only holds Up, and by the ear driver of
// the scenario tests, which hears nothing but the mix. Prints, per course and driver, the
// place, race time and contacts of each attempt, and a summary of who wins where.
//
//   build/balance [--seeds 1,12345] [--races 1-4] [--courses 1-8] [--drivers throttle,ear]
//                 [--attempts 2] [--jobs 6] [--guide long|auto] [--mode 0-4]
//
// The ear driver picks the long-range guide mode as a player who knows the game does; with
// --guide auto it keeps the automatic mode the race starts in.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/scenario/ear_driver.h"

namespace {

struct Job {
  int race, course;
  bool throttle;
  unsigned seed;
};

std::vector<int> Range(const std::string& s) {
  std::vector<int> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) {
    const size_t dash = part.find('-');
    const int a = std::atoi(part.c_str()), b = dash == std::string::npos ? a : std::atoi(part.c_str() + dash + 1);
    for (int i = a; i <= b; ++i) out.push_back(i);
  }
  return out;
}

// One attempt as a table cell: place, seconds, wall + car contacts, and the winner's time when
// a rival won.
std::string Cell(const scenario::EarAttempt& a) {
  char buf[64];
  if (!a.finished) std::snprintf(buf, sizeof buf, "DNF %4d+%-3d", a.wallContacts, a.carContacts);
  else if (a.firstRivalMs < 0)
    std::snprintf(buf, sizeof buf, "%d %5.0fs %3d+%-3d      ", a.place, a.raceMs / 1000.0, a.wallContacts, a.carContacts);
  else
    std::snprintf(buf, sizeof buf, "%d %5.0fs %3d+%-3d r%4.0fs", a.place, a.raceMs / 1000.0, a.wallContacts,
                  a.carContacts, a.firstRivalMs / 1000.0);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> seeds = {1, 12345}, races = Range("1-4"), courses = Range("1-8");
  bool throttle = true, ear = true;
  int attempts = 2, jobs = 6;
  bool autoGuide = false;
  int mode = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--seeds") {
      seeds.clear();
      for (int s : Range(v)) seeds.push_back(s);
    } else if (k == "--races") races = Range(v);
    else if (k == "--courses") courses = Range(v);
    else if (k == "--drivers") throttle = v.find("throttle") != std::string::npos, ear = v.find("ear") != std::string::npos;
    else if (k == "--guide") autoGuide = v == "auto";
    else if (k == "--mode") mode = std::clamp(std::atoi(v.c_str()), 0, 4);
    else if (k == "--attempts") attempts = std::max(1, std::atoi(v.c_str()));
    else if (k == "--jobs") jobs = std::clamp(std::atoi(v.c_str()), 1, 6);  // the machine is shared
  }
  std::vector<Job> all;
  for (unsigned seed : seeds)
    for (int r : races)
      for (int c : courses)
        for (int d = 0; d < 2; ++d)
          if (d == 0 ? throttle : ear) all.push_back({r - 1, c - 1, d == 0, seed});
  // Longest first: the fourth race's last course and the late courses take the most time.
  std::stable_sort(all.begin(), all.end(), [](const Job& a, const Job& b) {
    return a.race * 8 + a.course > b.race * 8 + b.course;
  });

  // Each course in a process of its own; each answers one line through its pipe.
  std::map<pid_t, std::pair<size_t, int>> running;
  std::vector<std::string> lines(all.size());
  size_t next = 0;
  while (next < all.size() || !running.empty()) {
    while (next < all.size() && static_cast<int>(running.size()) < jobs) {
      int fd[2];
      if (pipe(fd) != 0) return 1;
      const pid_t pid = fork();
      if (pid == 0) {
        close(fd[0]);
        const Job& j = all[next];
        scenario::EarCourse how;
        how.race = j.race, how.course = j.course, how.throttleOnly = j.throttle, how.seed = j.seed;
        how.autoGuide = autoGuide;
        how.mode = mode;
        // The throttle driver is asked about the first attempt only: it must lose that one.
        how.attempts = j.throttle ? 1 : attempts;
        std::string line;
        for (const auto& a : scenario::DriveCourse(how)) line += Cell(a) + " | ";
        if (line.empty()) line = "(no race) | ";
        (void)!write(fd[1], line.data(), line.size());
        _exit(0);
      }
      close(fd[1]);
      running[pid] = {next++, fd[0]};
    }
    int status = 0;
    const pid_t done = wait(&status);
    if (done < 0) break;
    auto it = running.find(done);
    if (it == running.end()) continue;
    char buf[512];
    ssize_t n;
    while ((n = read(it->second.second, buf, sizeof buf)) > 0) lines[it->second.first].append(buf, static_cast<size_t>(n));
    close(it->second.second);
    const Job& j = all[it->second.first];
    std::fprintf(stderr, "seed %u %d/%d %-8s %s\n", j.seed, j.race + 1, j.course + 1, j.throttle ? "throttle" : "ear",
                 lines[it->second.first].c_str());
    running.erase(it);
  }

  // The table: one row per seed and course, an attempt per cell (place, time, wall+car contacts).
  std::printf("%-6s %-6s %-46s %s\n", "seed", "course", "throttle only (1st attempt)", "ear driver (attempts)");
  std::map<unsigned, int> throttleWins, earFirst, earSecond, earCourses;
  for (unsigned seed : seeds)
    for (int r : races)
      for (int c : courses) {
        std::string t = "-", e = "-";
        for (size_t i = 0; i < all.size(); ++i) {
          const Job& j = all[i];
          if (j.seed != seed || j.race != r - 1 || j.course != c - 1) continue;
          (j.throttle ? t : e) = lines[i];
          if (j.throttle && lines[i].rfind("1 ", 0) == 0) throttleWins[seed] += 1;
          if (!j.throttle) {
            earCourses[seed] += 1;
            if (lines[i].rfind("1 ", 0) == 0) earFirst[seed] += 1;
            else if (lines[i].find("| 1 ") != std::string::npos) earSecond[seed] += 1;
          }
        }
        std::printf("%-6u %d/%-4d %-46s %s\n", seed, r, c, t.c_str(), e.c_str());
      }
  for (unsigned seed : seeds)
    std::printf("seed %u: throttle only wins %d at the first attempt; ear driver wins %d of %d at the first, "
                "%d more at the second\n",
                seed, throttleWins[seed], earFirst[seed], earCourses[seed], earSecond[seed]);
  return 0;
}
