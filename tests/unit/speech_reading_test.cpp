// What the speech library says, read back through ZuvSpeak: the readings of the game's
// words, the espeak-ng voice it falls back to without Open JTalk, and its helper processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs ZuvSpeak with `args`, the environment plus `env`.
Result ZuvSpeak(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  Result r;
  std::vector<std::string> argvs = {TARVEL_BUILD_DIR "/ZuvSpeak"};
  argvs.insert(argvs.end(), args.begin(), args.end());
  std::vector<std::string> envs(env);
  // The voice engine loses a little while loading, once: not this program's leak.
  envs.push_back("LSAN_OPTIONS=suppressions=" TARVEL_SOURCE_DIR "/tests/lsan.supp");
  for (char** e = environ; *e; ++e) envs.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (std::string& a : argvs) argv.push_back(a.data());
  for (std::string& e : envs) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  close(err[1]);
  if (rc == 0) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, 30000) > 0) {
      for (int k = 0; k < 2; ++k) {
        if (fds[k].fd < 0 || !fds[k].revents) continue;
        char buf[4096];
        ssize_t n = read(fds[k].fd, buf, sizeof buf);
        if (n > 0) {
          into[k]->append(buf, static_cast<size_t>(n));
        } else {
          fds[k].fd = -1;
          --open;
        }
      }
    }
    waitpid(pid, &r.status, 0);
  }
  close(out[0]);
  close(err[0]);
  return r;
}

std::string Reading(const std::string& text, const std::vector<std::string>& env = {}) {
  Result r = ZuvSpeak({"--reading", text}, env);
  EXPECT_EQ(r.status, 0) << text << "\n" << r.err;
  if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

// The samples of a wave ZuvSpeak wrote (44-byte header, 16-bit mono).
std::vector<int16_t> Samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    s.push_back(static_cast<int16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  return s;
}

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

bool HaveOpenJTalk() {
  return access("/usr/bin/open_jtalk", X_OK) == 0 &&
         access("/usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice", R_OK) == 0;
}

struct ReadingCase {
  const char* text;
  const char* reading;
};

TEST(SpeechReading, TheGamesWordsAreReadAsAJapanesePlayerSaysThem) {
  if (!HaveOpenJTalk()) GTEST_SKIP() << "Open JTalk or its voice is not installed";
  const ReadingCase cases[] = {
      // kanji before a small っ
      {"走った", "ハシッタ"},
      {"切ってください", "キッテクダサイ"},
      {"作った人", "ツクッタヒト"},
      {"凍った路面", "コーッタロメン"},
      // words a kanji-by-kanji reader gets wrong
      {"遊び方", "アソビカタ"},
      {"足跡", "アシアト"},
      {"誘導音", "ユードーオン"},
      {"止まります", "トマリマス"},
      {"再起動後", "サイキドーゴ"},
      // counters, with their sound changes
      {"8つ", "ヤッツ"},
      {"1発", "イッパツ"},
      {"1回分", "イッカイブン"},
      {"2回", "ニカイ"},
      {"10分", "ジュップン"},
      {"3分", "サンプン"},
      {"10秒", "ジュービョウ"},
      {"5台", "ゴダイ"},
      {"3位", "サンイ"},
      {"50キロ", "ゴジュッキロ"},
      {"1キロメートル", "イッキロメートル"},
      {"30パーセント", "サンジュッパーセント"},
      // the number tags the game writes
      {"タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>", "タイムイップンニジューサンビョウ"},
      {"<NUMK VAL=8 COUNTER=ぱーせんと>", "ハチパーセント"},
      {"残り<NUMK VAL=1 COUNTER=きろめーとる>", "ノコリイッキロメートル"},
      // the menu, its guide, a list screen's guide, the help and the commentary
      {"レースいち", "レースイチ"},
      {"はしりかたきょうしつ", "ハシリカタキョーシツ"},
      {"おんりょうせってい", "オンリョーセッテイ"},
      {"ターベルつーきどう、エンターキーでゲームかいし、じょうげキーでほかモードへうつります",
       "ターベルツーキドー、エンターキーデゲームカイシ、ジョーゲキーデホカモードエウツリマス"},
      {"コースモードをせんたくします、じょうげキーでこうもくいどう.エンターでけってい、ノーマル",
       "コースモードヲセンタクシマス、ジョーゲキーデコーモクイドー、エンターデケッテイ、ノーマル"},
      {"はじめてのかたは、はしりかたきょうしつからはじめましょう",
       "ハジメテノカタワ、ハシリカタキョーシツカラハジメマショー"},
      {"ゴールまで残りわずか。次は3位です", "ゴールマデノコリワズカ。ツギワサンイデス"},
      // Latin words and plain numbers
      {"Version", "バージョン"},
      {"OK", "オーケイ"},
      {"GP", "ジーピー"},
      {"1,000", "セン"},
      {"2026年", "ニセンニジューロクネン"},
      {"-3度", "マイナスサンド"},
  };
  for (const ReadingCase& c : cases) EXPECT_EQ(Reading(c.text), c.reading) << c.text;
}

// This process's children, by pid.
std::set<pid_t> Children() {
  std::set<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid: the name may hold spaces and brackets, the last ')' ends it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == getpid()) out.insert(std::stoi(name));
  }
  return out;
}

TEST(SpeechReading, TheReadersWaitingProcessesEndWithTheProgram) {
  // This process takes in what a program it starts leaves behind when it exits.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::set<pid_t> before = Children();
  std::string wav = testing::TempDir() + "speech_workers.wav";
  Result r = ZuvSpeak({"--wav", wav, "れーすいち、すたーと"});
  std::set<pid_t> left;
  for (pid_t p : Children())
    if (!before.count(p)) left.insert(p);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  for (pid_t p : left) {
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(left.empty()) << left.size() << " processes outlived ZuvSpeak";
}

TEST(SpeechReading, WithoutOpenJTalkTheLibrarySpeaksThroughEspeakAndSaysSoOnce) {
  const std::vector<std::string> env = {"TARVEL_OPEN_JTALK=/nonexistent/open_jtalk"};
  std::string wav = testing::TempDir() + "speech_fallback.wav";
  Result r = ZuvSpeak({"--wav", wav, "れーすいち、すたーと"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<int16_t> s = Samples(wav);
  EXPECT_GT(s.size(), 8000u * 3 / 10);
  EXPECT_LT(s.size(), 8000u * 5);
  EXPECT_GT(Rms(s), 500.0);
  // One line in the log, naming what is missing and what speaks instead.
  size_t lines = 0;
  for (char c : r.err) lines += c == '\n';
  EXPECT_EQ(lines, 1u) << r.err;
  EXPECT_NE(r.err.find("/nonexistent/open_jtalk"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("espeak-ng"), std::string::npos) << r.err;
  // espeak-ng gets kana only: kanji are left out and a word it would spell in English split.
  EXPECT_EQ(Reading("車ガイド", env), "ガイド");
  EXPECT_EQ(Reading("ぶいいー", env), "ブイ イー");
}

}  // namespace
