#include "standins/speech/jtalk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace zuvspeech {

namespace {

constexpr const char* kProgram = "/usr/bin/open_jtalk";
constexpr const char* kDictionary = "/var/lib/mecab/dic/open-jtalk/naist-jdic";
constexpr const char* kVoice =
    "/usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice";
// Warm processes kept waiting: enough for a line of a few clauses, each spoken at once.
constexpr size_t kIdle = 4;
// A line that takes longer than this has hung; its process is ended.
constexpr int kTimeoutMs = 20000;

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The lines of the trace's section `title` (up to the next blank line or section).
std::vector<std::string> Section(const std::string& trace, const char* title) {
  std::vector<std::string> out;
  size_t at = trace.find(title);
  if (at == std::string::npos) return out;
  at = trace.find('\n', at);
  while (at != std::string::npos && at + 1 < trace.size()) {
    size_t start = at + 1;
    at = trace.find('\n', start);
    std::string line = trace.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (line.empty() || line[0] == '[') break;
    out.push_back(line);
  }
  return out;
}

// The words of the text analysis: surface, 6 part-of-speech and form fields, base form,
// reading, pronunciation, ... on a line each; the pronunciation without its accent marks.
std::vector<JTalk::Word> Words(const std::string& trace) {
  std::vector<JTalk::Word> out;
  for (const std::string& line : Section(trace, "[Text analysis result]")) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      size_t comma = line.find(',', at);
      fields.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    if (fields.size() < 10) continue;
    JTalk::Word w{fields[0], fields[1], fields[7], fields[9]};
    for (size_t k; (k = w.pronunciation.find("’")) != std::string::npos;) w.pronunciation.erase(k, std::strlen("’"));
    out.push_back(std::move(w));
  }
  return out;
}

// The full-context labels, without the times the program put before them.
std::vector<std::string> Labels(const std::string& trace) {
  std::vector<std::string> out;
  for (const std::string& line : Section(trace, "[Output label]")) {
    size_t space = line.rfind(' ');
    out.push_back(space == std::string::npos ? line : line.substr(space + 1));
  }
  return out;
}

}  // namespace

JTalk::JTalk() {
  const char* env = std::getenv("TARVEL_OPEN_JTALK");
  program_ = env && *env ? env : kProgram;
  dictionary_ = kDictionary;
  voice_ = kVoice;
  if (access(program_.c_str(), X_OK) != 0) missing_ = program_;
  else if (access((dictionary_ + "/sys.dic").c_str(), R_OK) != 0) missing_ = dictionary_;
  else if (access(voice_.c_str(), R_OK) != 0) missing_ = voice_;
  found_ = missing_.empty();
}

JTalk::~JTalk() { EndWorkers(); }

void JTalk::EndWorkers() {
  std::vector<Worker> idle;
  {
    std::lock_guard g(lock_);
    ended_ = true;
    idle.swap(idle_);
  }
  for (Worker& w : idle) Discard(w);
}

JTalk::Worker JTalk::Spawn() {
  Worker w;
  // A socket for its stdin, so that writing to a process that has died gives an error
  // rather than a SIGPIPE to the game.
  int in[2], out[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return w;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return w;
  }
  // Only the trace is kept. The program speaks the line all the same, so it is told to do
  // that fast and small (ten times the rate, 8000 Hz): that changes none of the labels.
  std::vector<std::string> args = {program_, "-x", dictionary_, "-m", voice_, "-r", "10",
                                   "-s", "8000", "-p", "40", "-ow", "/dev/null", "-ot", "/dev/stdout"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[1], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program_.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[1]);
  close(out[1]);
  if (rc != 0) {
    close(in[0]);
    close(out[0]);
    return w;
  }
  w.pid = pid;
  w.in = in[0];
  w.out = out[0];
  return w;
}

void JTalk::Discard(Worker& w) {
  if (w.in >= 0) close(w.in);
  if (w.out >= 0) close(w.out);
  if (w.pid > 0) {
    kill(w.pid, SIGKILL);
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  w = Worker{};
}

std::vector<std::string> JTalk::Run(std::vector<Worker>& workers, const std::vector<std::string>& lines) {
  std::vector<std::string> out(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    Worker& w = workers[i];
    if (w.pid <= 0) continue;
    // One line each: the program reads up to the first newline.
    std::string text = lines[i] + "\n";
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = send(w.in, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    shutdown(w.in, SHUT_WR);
  }
  long long deadline = NowMs() + kTimeoutMs;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < workers.size(); ++i)
      if (workers[i].out >= 0) {
        fds.push_back({workers[i].out, POLLIN, 0});
        which.push_back(i);
      }
    if (fds.empty()) break;
    long long left = deadline - NowMs();
    if (left <= 0) break;
    int r = poll(fds.data(), fds.size(), static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      Worker& w = workers[which[k]];
      char buf[65536];
      ssize_t n = read(w.out, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        out[which[k]].append(buf, static_cast<size_t>(n));
      } else {
        close(w.out);
        w.out = -1;
      }
    }
  }
  for (size_t i = 0; i < workers.size(); ++i) {
    Worker& w = workers[i];
    if (w.out >= 0) out[i].clear();  // timed out: whatever came is not the whole
    int status = 0;
    if (w.out < 0 && w.pid > 0) {
      close(w.in);
      w.in = -1;
      while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
      w.pid = -1;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out[i].clear();
    }
    Discard(w);
  }
  return out;
}

std::vector<JTalk::Analysis> JTalk::Analyse(const std::vector<std::string>& lines) {
  std::vector<Analysis> out(lines.size());
  if (!found_ || lines.empty()) return out;
  std::vector<Worker> workers;
  {
    std::lock_guard g(lock_);
    if (ended_) return out;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!idle_.empty()) {
        workers.push_back(idle_.front());
        idle_.erase(idle_.begin());
      } else {
        workers.push_back(Spawn());
      }
    }
    // The next ones load while these read.
    while (idle_.size() < kIdle) {
      Worker w = Spawn();
      if (w.pid <= 0) break;
      idle_.push_back(w);
    }
  }
  std::vector<std::string> traces = Run(workers, lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    out[i].words = Words(traces[i]);
    for (const Word& w : out[i].words) out[i].pronunciation += w.pronunciation;
    out[i].labels = Labels(traces[i]);
  }
  return out;
}

}  // namespace zuvspeech
