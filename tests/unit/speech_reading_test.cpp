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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/DXMenu.h"
#include "app/TarvelDlg.h"
#include "display/Material.h"
#include "sound/AquesTalk.h"
#include "standins/speech/speech_text.h"

extern char** environ;

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs ZuvSpeak with `args`, the environment plus `env`, stdin from the file `input`.
Result ZuvSpeak(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                const std::string& input = "/dev/null") {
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
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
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
    // No time limit of its own: on a busy machine a reading can take long, and ctest's
    // timeout ends a program that hangs.
    while (open > 0 && poll(fds, 2, -1) > 0) {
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
      {"10秒", "ジュービョー"},
      {"10分間", "ジュップンカン"},
      {"4分の1", "ヨンブンノイチ"},
      {"三分の一", "サンブンノイチ"},
      {"5台", "ゴダイ"},
      {"3位", "サンイ"},
      {"50キロ", "ゴジュッキロ"},
      {"1キロメートル", "イッキロメートル"},
      {"30パーセント", "サンジュッパーセント"},
      // the number tags the game writes
      {"タイム<NUMK VAL=1 COUNTER=ふん><NUMK VAL=23 COUNTER=びょう>", "タイムイップンニジューサンビョー"},
      // distances: the digits after the point take no sound change
      {"0.1km", "ゼロテンイチキロメートル"},
      {"6.6キロ", "ロクテンロクキロ"},
      {"8.8キロ", "ハッテンハチキロ"},
      {"<NUMK VAL=12 COUNTER=てん><NUMK VAL=1 COUNTER=きろめーとる>", "ジューニテンイチキロメートル"},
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
      // a word that starts with は or へ is no particle
      {"はち", "ハチ"},
      {"はまなこ", "ハマナコ"},
      {"はこねとうげ", "ハコネトーゲ"},
      {"まもなく、はまなこにはいります", "マモナク、ハマナコニハイリマス"},
      {"おとだけではしれる", "オトダケデハシレル"},
      {"へあぴんやきゅうなかーぶ", "ヘアピンヤキューナカーブ"},
      // the help pages' words
      {"近づく", "チカズク"},
      {"上矢印キー", "ウエヤジルシキー"},
      {"下矢印キー", "シタヤジルシキー"},
      {"弱視の方", "ジャクシノカタ"},
      {"Escキー", "エスケープキー"},
      {"2番手", "ニバンテ"},
      // the game's name, file kinds and typed names
      {"Tarvel2", "ターベルツー"},
      {"ターベル2", "ターベルツー"},
      {"WAV", "ウェーブ"},
      {"taro", "タロ"},
      {"kenji", "ケンジ"},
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

// ---------------------------------------------------------------------------------------
// The whole data set: every record of the voice lists and every course's place names.

// A reading with its long vowels spelled out the same way whichever way they came ("ー",
// "ウ" after an o, "イ" after an e), "ヅ" and "ヂ" as "ズ" and "ジ", and pauses left out.
std::string Canonical(const std::string& katakana) {
  std::u32string in, out;
  for (size_t i = 0; i < katakana.size();) {
    unsigned char c = static_cast<unsigned char>(katakana[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < len && i + static_cast<size_t>(k) < katakana.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(katakana[i + static_cast<size_t>(k)]) & 0x3F);
    in.push_back(cp);
    i += static_cast<size_t>(len);
  }
  static const std::u32string rows[5] = {
      U"アァカガサザタダナハバパマヤャラワ", U"イィキギシジチヂニヒビピミリ",
      U"ウゥクグスズツヅヌフブプムユュルヴ", U"エェケゲセゼテデネヘベペメレ",
      U"オォコゴソゾトドノホボポモヨョロヲ"};
  static const char32_t vowels[5] = {U'ア', U'イ', U'ウ', U'エ', U'オ'};
  auto vowelOf = [&](char32_t c) {
    for (int v = 0; v < 5; ++v)
      if (rows[v].find(c) != std::u32string::npos) return v;
    return -1;
  };
  for (char32_t c : in) {
    if (c == U'、' || c == U'。' || c == U' ') continue;
    int prev = out.empty() ? -1 : vowelOf(out.back());
    if (c == 0x30FC && prev >= 0) c = vowels[prev];
    else if (c == U'ウ' && prev == 4) c = U'オ';
    else if (c == U'イ' && prev == 3) c = U'エ';
    else if (c == U'ヅ') c = U'ズ';
    else if (c == U'ヂ') c = U'ジ';
    else if (c == U'ヲ') c = U'オ';
    out.push_back(c);
  }
  std::string s;
  for (char32_t c : out) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

// The value of `tag` on a line of a list or course file, as the game reads it.
bool TagValue(const std::string& line, const std::string& tag, std::string& value) {
  std::string open = "<" + tag + ">", close = "</" + tag + ">";
  size_t a = line.find(open), b = line.find(close);
  if (a == std::string::npos || b == std::string::npos || b < a) return false;
  value = line.substr(a + open.size(), b - a - open.size());
  return true;
}

struct Spoken {
  std::string where, expected, said;  // what the reading should be, and the text that says it
  bool expectedIsReading;             // expected is already a reading (the clips' kana)
};

// Every record of a list or course file (ended by `endTag`) that has both tags, as pairs of
// ("name kana", text), the name from `nameTag`.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& path, const char* kanaTag,
                                                       const char* textTag, const char* nameTag,
                                                       const std::string& endTag) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::pair<std::string, std::string>> out;
  std::string line, kana, text, name;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string u = zuvspeech::Cp932ToUtf8(line), v;
    if (TagValue(u, nameTag, v)) name = v;
    if (TagValue(u, textTag, v)) text = v;
    if (TagValue(u, kanaTag, v)) kana = v;
    if (u.find(endTag) != std::string::npos) {
      if (!kana.empty() && !text.empty()) out.emplace_back(name + " " + kana, text);
      kana.clear();
      text.clear();
    }
  }
  return out;
}

// Each line of `texts` read by ZuvSpeak in one run.
std::vector<std::string> Readings(const std::vector<std::string>& texts) {
  // A file of this process's own: ctest runs the tests side by side.
  static int calls = 0;
  std::string path = testing::TempDir() + "speech_readings_" + std::to_string(getpid()) + "_" +
                     std::to_string(++calls) + ".txt";
  {
    std::ofstream f(path, std::ios::binary);
    for (const std::string& t : texts) f << t << "\n";
  }
  Result r = ZuvSpeak({"--readings"}, {}, path);
  std::remove(path.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out;
  std::istringstream lines(r.out);
  for (std::string l; std::getline(lines, l);) out.push_back(l);
  return out;
}

// Each clip says its TEXT; its KANA is the reading meant, written as it sounds (a particle
// は as わ). The help screen speaks its KANA through the library; the place names of the
// cross-country courses are spoken as their kana. Each must read as its text does.
TEST(SpeechReading, EveryKanaOfTheDataSetReadsAsItsText) {
  if (!HaveOpenJTalk()) GTEST_SKIP() << "Open JTalk or its voice is not installed";
  std::vector<Spoken> all;
  for (auto& [kana, text] : Pairs(TARVEL_SOURCE_DIR "/data/voice/list.zxm", "KANA", "TEXT", "NAME", "</DATA>")) {
    size_t space = kana.find(' ');
    all.push_back({"voice " + kana, zuvspeech::PhoneticKana(kana.substr(space + 1)), text, true});
  }
  for (auto& [kana, text] : Pairs(TARVEL_SOURCE_DIR "/data/voiceh/list.zxm", "KANA", "TEXT", "NAME", "</DATA>")) {
    size_t space = kana.find(' ');
    all.push_back({"help " + kana, kana.substr(space + 1), text, false});
  }
  for (int m = 1; m <= 7; ++m) {
    std::string path = TARVEL_SOURCE_DIR "/data/map4/map" + std::to_string(m) + ".xml";
    for (auto& [kana, text] : Pairs(path, "TEXT2", "TEXT1", "X", "</MAPPOINT>"))
      all.push_back({"course " + kana, kana.substr(kana.find(' ') + 1), text, false});
  }
  ASSERT_GT(all.size(), 550u);
  std::vector<std::string> texts;
  for (const Spoken& s : all) {
    texts.push_back(s.said);
    if (!s.expectedIsReading) texts.push_back(s.expected);
  }
  std::vector<std::string> read = Readings(texts);
  ASSERT_EQ(read.size(), texts.size());
  size_t k = 0;
  for (const Spoken& s : all) {
    std::string said = read[k++];
    std::string expected = s.expectedIsReading ? s.expected : read[k++];
    // A text with nothing to say (the decimal point ".") leaves the clip to its kana.
    if (said.empty() && s.expectedIsReading) continue;
    EXPECT_EQ(Canonical(said), Canonical(expected)) << s.where << ": " << s.said << " -> " << said;
  }
}

// A picture that cannot be made is said by its name in words: the folder and extension,
// which the voice would spell letter by letter, are left out.
TEST(SpeechReading, PictureNamesAreReadAsWords) {
  if (!HaveOpenJTalk()) GTEST_SKIP() << "Open JTalk or its voice is not installed";
  const ReadingCase cases[] = {
      {"image\\road001.png", "ロードゼロゼロイチ"},
      {"image\\wall005.png", "ウォールゼロゼロゴ"},
      {"image\\meterhari.png", "メーター、ハリ"},
      {"image\\gameover_title.bmp", "ゲームオーバー、タイトル"},
      {"material\\box_kaihuku.PNG", "ボックス、カイフク"},
      {"material/hyousiki.png", "ヒョーシキ"},
      {"yfield.png", "ワイ、フィールド"},
  };
  std::vector<std::string> said;
  for (const ReadingCase& c : cases) said.push_back(SpokenPictureName(c.text));
  std::vector<std::string> read = Readings(said);
  ASSERT_EQ(read.size(), std::size(cases));
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], cases[i].reading) << cases[i].text << " -> " << said[i];
}

// The help pages as the library gets them from the window menu's page: no word misread,
// and a pause at every line break.
TEST(SpeechReading, HelpPagesAreReadRight) {
  if (!HaveOpenJTalk()) GTEST_SKIP() << "Open JTalk or its voice is not installed";
  const unsigned pages[] = {32791, 32792, 32793, 32824, 32825, 32826, 32827};
  std::vector<std::string> texts;
  std::vector<size_t> lineCount;
  for (unsigned id : pages) {
    std::vector<std::string> lines = CDXMenu::SplitLines(CTarvelDlg::HelpPageText(id));
    texts.push_back(CZuvAquesTalkDll2::PrepareText(CDXMenu::PageSpeech(lines)));
    size_t n = 0;
    for (const std::string& l : lines) n += !l.empty() && l != "。";
    lineCount.push_back(n);
  }
  std::vector<std::string> read = Readings(texts);
  ASSERT_EQ(read.size(), texts.size());
  for (size_t i = 0; i < read.size(); ++i) {
    for (const char* wrong : {"キンズク", "イーエスシー", "ジョーヤジルシ", "カヤジルシ", "シモヤジルシ", "サンプンノイチ",
                              "ジャクシノホー", "コースセツメーノーマル"})
      EXPECT_EQ(read[i].find(wrong), std::string::npos) << pages[i] << ": " << wrong << "\n" << read[i];
    size_t pauses = 0;
    for (size_t p = 0; (p = read[i].find("。", p)) != std::string::npos; p += 3) ++pauses;
    // one after each line, and one in the keys after the title
    EXPECT_GE(pauses + 1, lineCount[i] + 1) << pages[i] << "\n" << read[i];
  }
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
