// The sound file reader: good files in their variants, and bad ones that must load nothing.
#include <gtest/gtest.h>

#include "sound/WaveFile.h"
#include "sound_fixture.h"

using namespace soundtest;

namespace {

// Wave images are built in memory, sometimes damaged byte by byte, and handed to ParseWave, which
// yields either the format and samples or nothing plus a message. The bad files sit in a table
// that one test walks with trimming off and on. Later tests pin down which bytes trimming keeps,
// and the last one goes through the disk, where messages arrive at a hook instead of a string.
std::optional<WaveData> Parse(const std::vector<uint8_t>& f, bool trim, std::string* msg) {
  return ParseWave(f.data(), f.size(), trim, msg);
}

// The image is 52 bytes: RIFF size at 4, form type at 8, format size at 16, format body at 20,
// data header at 36, samples at 44. The damage done below relies on these offsets.
std::vector<uint8_t> Good16() { return MonoWave16({1000, -1000, 2000, -2000}, 22050); }

TEST(WaveReader, ReadsVariantsOfAGoodFile) {
  std::string msg;
  // A 16-byte format chunk, an 18-byte one, and a LIST chunk between format and data.
  auto a = Parse(Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples16({5, 6}))}), false, &msg);
  auto b = Parse(Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16, true)), Chunk("data", Samples16({5, 6}))}), false, &msg);
  // The LIST body has 5 bytes and so a pad byte; the reader must step over 6 to land on the data
  // chunk.
  auto c = Parse(Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("LIST", {'I', 'N', 'F', 'O', 1}),
                       Chunk("data", {10, 20, 30})}), false, &msg);
  ASSERT_TRUE(a && b && c) << msg;
  EXPECT_EQ(a->samples, Samples16({5, 6}));
  EXPECT_EQ(b->samples, Samples16({5, 6}));
  EXPECT_EQ(a->format.nSamplesPerSec, 22050u);
  // The 16-byte format has no extension size, so this must be 0 and not the first bytes of the
  // next chunk.
  EXPECT_EQ(a->format.cbSize, 0);
  EXPECT_EQ(c->format.wBitsPerSample, 8);
  EXPECT_EQ(c->samples, (std::vector<uint8_t>{10, 20, 30}));  // untrimmed: as stored, odd or not
}

// One damaged file, a name for failure output, and the exact message the reader must give.
struct BadCase {
  const char* name;
  std::vector<uint8_t> file;
  const char* message;  // empty: fails without a message
};

std::vector<BadCase> BadFiles() {
  std::vector<BadCase> t;
  auto good = Good16();
  t.push_back({"empty", {}, ""});
  t.push_back({"shorter than a chunk header", {'R', 'I', 'F', 'F'}, ""});
  auto notWave = good;
  // Bytes 8 to 11 hold the form type; the RIFF mark in front of them stays intact.
  notWave[8] = 'A', notWave[9] = 'V', notWave[10] = 'I', notWave[11] = ' ';
  t.push_back({"form type not WAVE", notWave, "これはWAVファイルではありません"});
  auto notRiff = good;
  notRiff[3] = 'X';
  t.push_back({"not RIFF", notRiff, "これはWAVファイルではありません"});
  t.push_back({"no format chunk", Riff({Chunk("data", Samples16({1, 2}))}), "fmt チャンクが見つかりません"});
  // The format body starts at byte 20, so only 10 of its 16 bytes are left.
  t.push_back({"truncated in the format", std::vector<uint8_t>(good.begin(), good.begin() + 30), "WAVフォーマットの読み込み失敗"});
  t.push_back({"format chunk too short",
               Riff({Chunk("fmt ", {1, 0, 1, 0, 0x22, 0x56, 0, 0}), Chunk("data", Samples16({1}))}),
               "WAVフォーマットの読み込み失敗"});
  t.push_back({"compressed", Riff({Chunk("fmt ", Fmt(2, 1, 22050, 4)), Chunk("data", {1, 2})}),
               "リニアPCMフォーマットを想定しています"});
  t.push_back({"float", Riff({Chunk("fmt ", Fmt(3, 1, 22050, 32)), Chunk("data", {1, 2, 3, 4})}),
               "リニアPCMフォーマットを想定しています"});
  t.push_back({"24-bit", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 24)), Chunk("data", {1, 2, 3})}),
               "リニアPCMフォーマットを想定しています"});
  t.push_back({"rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), Chunk("data", {1, 2})}),
               "リニアPCMフォーマットを想定しています"});
  t.push_back({"stereo", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", Samples16({1, 2}))}),
               "音源はモノラルである必要があります"});
  // Zero channels is reported as not mono, the same as two, and not as a wrong format.
  t.push_back({"no channels", Riff({Chunk("fmt ", Fmt(1, 0, 22050, 16)), Chunk("data", Samples16({1, 2}))}),
               "音源はモノラルである必要があります"});
  // The 18-byte form lets the format be read in full, so it is the search for data that fails.
  t.push_back({"no data chunk", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16, true))}), "dataチャンクが見つかりません"});
  // A 16-byte format chunk that ends the file: its 18 bytes cannot be read.
  t.push_back({"format chunk ends the file", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16))}), "WAVフォーマットの読み込み失敗"});
  auto cut = good;
  // Leaves 5 of the 8 bytes that the data header promises.
  cut.resize(cut.size() - 3);  // the data chunk claims more than is left
  t.push_back({"truncated in the data", cut, "dataチャンクが見つかりません"});
  auto lying = good;
  // The last 12 bytes are the data size and four samples, so this sets the size to 0xFFFFFF.
  lying[lying.size() - 12] = 0xFF, lying[lying.size() - 11] = 0xFF, lying[lying.size() - 10] = 0xFF;
  t.push_back({"data size lies (oversized)", lying, "dataチャンクが見つかりません"});
  auto lyingFmt = Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", Samples16({1, 2}))});
  // The format size becomes 0x7FFFFFF0. The format itself can still be read, but the step to the
  // next chunk goes far past the end.
  lyingFmt[16] = 0xF0, lyingFmt[17] = 0xFF, lyingFmt[18] = 0xFF, lyingFmt[19] = 0x7F;
  t.push_back({"format size lies", lyingFmt, "dataチャンクが見つかりません"});
  auto skipLies = Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("junk", {1, 2}), Chunk("data", Samples16({1}))});
  // The junk chunk starts at 36 and its size at 40, which becomes 0x7F0000FF, so skipping it must
  // not wrap round or read outside the file.
  skipLies[36 + 4] = 0xFF, skipLies[36 + 7] = 0x7F;
  t.push_back({"skipped chunk size lies", skipLies, "dataチャンクが見つかりません"});
  return t;
}

TEST(WaveReader, BadFilesGiveTheirMessageAndNothing) {
  for (const auto& c : BadFiles()) {
    // Preset so that the cases with an empty message prove that the reader clears the string.
    std::string msg = "unset";
    auto w = Parse(c.file, false, &msg);
    EXPECT_FALSE(w.has_value()) << c.name;
    EXPECT_EQ(msg, c.message) << c.name;
    // Trimming changes nothing of the checks.
    EXPECT_FALSE(Parse(c.file, true, &msg).has_value()) << c.name;
  }
}

TEST(WaveReader, RiffSizeLargerThanTheFileIsCutToTheFile) {
  auto f = Good16();
  // The outer size claims 0xFFFFFFFF, yet all four samples must still be read.
  f[4] = 0xFF, f[5] = 0xFF, f[6] = 0xFF, f[7] = 0xFF;
  std::string msg;
  auto w = Parse(f, false, &msg);
  ASSERT_TRUE(w) << msg;
  EXPECT_EQ(w->samples.size(), 8u);
}

TEST(WaveReader, TrimsSilence16Bit) {
  // 150 silent samples (300 bytes), loud data, a silent tail; the last loud sample stays.
  std::vector<int16_t> s(150, 799);
  // Silence is judged on both sides of zero: -799 counts as quiet just as 799 does.
  s[3] = -799;
  // The 100 is quiet but lies between loud samples, and only the ends are trimmed.
  s.insert(s.end(), {3000, 100, -3000});
  s.insert(s.end(), 20, 0);
  std::string msg;
  auto w = Parse(MonoWave16(s, 22050), true, &msg);
  ASSERT_TRUE(w) << msg;
  EXPECT_EQ(w->samples, Samples16({3000, 100, -3000}));

  size_t begin = 0, length = 0;
  auto bytes = Samples16(s);
  // Start and length come back in bytes: 150 samples of 2 bytes are skipped and three are kept.
  TrimSilence(bytes.data(), bytes.size(), 16, begin, length);
  EXPECT_EQ(begin, 300u);
  EXPECT_EQ(length, 6u);
}

TEST(WaveReader, TrimsSilence8BitAgainst128Plus50) {
  // 79 and 177 are silence, 78 and 178 are not.
  auto f = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {79, 177, 128, 178, 90, 78, 128, 128, 128})});
  std::string msg;
  auto w = Parse(f, true, &msg);
  ASSERT_TRUE(w) << msg;
  // Kept from 178; the tail is scanned in two-byte steps, testing the even byte of each.
  EXPECT_EQ(w->samples, (std::vector<uint8_t>{178, 90, 78, 128}));
}

TEST(WaveReader, OddTrimmedLengthIsPaddedWithSilenceNotReadPastTheData) {
  // Three loud 8-bit samples: the length becomes 4 with a silent fourth, whatever follows.
  auto f = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {200, 10, 200}), Chunk("junk", {77, 77})});
  std::string msg;
  auto w = Parse(f, true, &msg);
  ASSERT_TRUE(w) << msg;
  // The fourth byte is 128, the 8-bit midpoint, and not the chunk's zero pad byte, which would be
  // a loud click.
  EXPECT_EQ(w->samples, (std::vector<uint8_t>{200, 10, 200, 128}));
}

TEST(WaveReader, AllSilentClipIsKeptWhole) {
  std::string msg;
  auto w = Parse(MonoWave16({0, 5, -5, 0}, 22050), true, &msg);
  ASSERT_TRUE(w) << msg;
  // Trimming would leave nothing of this clip, so all four samples stay.
  EXPECT_EQ(w->samples.size(), 8u);
}

TEST(WaveReader, FileOnDiskAndItsMessageBox) {
  TempDir dir;
  std::string good = dir.Write("GOOD.ZWV", Good16());
  std::string bad = dir.Write("bad.zwv", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", {1, 2, 3, 4})}));
  std::vector<std::string> boxes;
  SetSoundMessageHook([&](const std::string& t) { boxes.push_back(t); });
  // Found through the any-case resolver.
  EXPECT_TRUE(ReadWaveFile(dir.Path() + "/good.zwv", false).has_value());
  EXPECT_FALSE(ReadWaveFile(bad, false).has_value());
  EXPECT_FALSE(ReadWaveFile(dir.Path() + "/missing.zwv", false).has_value());
  // Cleared before `boxes` is destroyed, since the hook refers to it.
  SetSoundMessageHook(nullptr);
  // Only the stereo file raises a box; the missing one fails silently.
  EXPECT_EQ(boxes, std::vector<std::string>{"音源はモノラルである必要があります"});
}

// The music's reader takes a file from disk a piece at a time: it must take and refuse exactly
// what the whole-file reader does, with its messages, and give the same samples.
TEST(WaveReader, TheStreamingReaderAgreesWithTheWholeFileReader) {
  TempDir dir;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"good16", Good16()}};
  auto cutRiff = Good16();
  cutRiff[4] = 0xFF, cutRiff[5] = 0xFF, cutRiff[6] = 0xFF, cutRiff[7] = 0xFF;
  files.emplace_back("riff size past the end", cutRiff);
  files.emplace_back("odd chunk before the data",
                     Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("LIST", {1, 2, 3}), Chunk("data", {10, 20, 30})}));
  for (const auto& c : BadFiles()) files.emplace_back(c.name, c.file);
  int n = 0;
  for (const auto& [name, bytes] : files) {
    const std::string path = dir.Write("f" + std::to_string(n++) + ".zwv", bytes);
    std::string whole = "unset", streamed = "unset";
    auto w = Parse(bytes, false, &whole);
    WaveFileStream s;
    const bool opened = s.Open(path, &streamed);
    ASSERT_EQ(opened, w.has_value()) << name;
    EXPECT_EQ(streamed, whole) << name;
    if (!opened) continue;
    EXPECT_EQ(s.Format().nSamplesPerSec, w->format.nSamplesPerSec) << name;
    EXPECT_EQ(s.Format().wBitsPerSample, w->format.wBitsPerSample) << name;
    ASSERT_EQ(s.DataBytes(), w->samples.size()) << name;
    // Read in pieces that do not line up with the data's end, and past it.
    std::vector<uint8_t> got;
    uint8_t piece[3];
    for (size_t at = 0;; at += sizeof piece) {
      const size_t k = s.Read(at, piece, sizeof piece);
      if (k == 0) break;
      got.insert(got.end(), piece, piece + k);
    }
    EXPECT_EQ(got, w->samples) << name;
  }
  WaveFileStream missing;
  std::string msg = "unset";
  EXPECT_FALSE(missing.Open(dir.Path() + "/missing.zwv", &msg));
  EXPECT_EQ(msg, "") << "a missing file is no message";
}

}  // namespace
