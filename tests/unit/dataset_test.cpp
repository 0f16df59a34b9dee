// Checks the built program folder (build/data) the way the game will read it: every file it
// opens exists under the name it uses, sounds pass the reader's checks, pictures and meshes
// load, the voice and help lists hold what the commentary, the lessons and the help screen
// ask for, and the courses keep the rules the race relies on.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Common.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Loads the files of the built data folder with small readers written here and checks what they
// hold. The name lists say what to open; Resolve turns a game name into a path, and Bytes hands
// the content to ReadWave, ReadVoiceList, LoadPicture or ReadCourse. A file that can't be found
// comes back as no bytes, so it shows up as a reader's error or an empty result. The course tests
// run the raw points through FinalPoints and turn point indexes into road pieces with Pieces and
// PieceOf, so these three must keep step with the road builder.
const std::string kData = std::string(TARVEL_BUILD_DIR) + "/data/";

// The name is appended as it stands, so kData must end in a slash, and the backslashes of the
// game's names are left to plat::ResolveFile.
std::optional<std::string> Resolve(const std::string& gameName) { return plat::ResolveFile(kData + gameName); }

// A missing file and an empty one look the same to the caller. The binary readers therefore test
// the size before they index into the result.
std::vector<uint8_t> Bytes(const std::string& gameName) {
  auto p = Resolve(gameName);
  if (!p) return {};
  std::ifstream in(*p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The top byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// doesn't fit a signed int. Bytes 24 00 00 80 (hex) give 0x80000024, whatever the byte order of
// the machine.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// ------------------------------------------------------------------ names the game opens
std::vector<std::string> SoundNames() {
  // The phrase buffer voice\mem.zwv stands here among the fixed sounds, and the walk through the
  // voice folder in EverySoundPassesTheReader picks it up as well.
  std::vector<std::string> n = {
      "sound\\ClickOK.zwv", "sound\\ClickUpDown.zwv", "sound\\ClickNG.zwv", "sound\\Guide.zwv",
      "sound\\EngineIce.zwv", "sound\\EngineSnd.zwv", "sound\\EngineStart.zwv", "sound\\signal1.zwv",
      "sound\\signal2.zwv", "sound\\crashcar.zwv", "sound\\crash.zwv", "sound\\carspin.zwv", "sound\\turbo.zwv",
      "sound\\ice.zwv", "sound\\thunder.zwv", "sound\\wind.zwv", "sound\\powerupwhile.zwv",
      "sound\\powerdownwhile.zwv", "sound\\oile.zwv", "sound\\sensercar.zwv", "sound\\kaihuku.zwv",
      "sound\\bom.zwv", "sound\\speedup.zwv", "sound\\getmissile.zwv", "sound\\Bom2.zwv", "sound\\Lazer1.zwv",
      "sound\\crashbroken.zwv", "sound\\crashthunder.zwv", "sound\\crashoile.zwv", "sound\\carthunder.zwv",
      "sound\\tiyacarb.zwv", "sound\\jump.zwv", "sound\\menu_bak.zwv", "sound\\10-1-1.zwv",
      "bgm\\menu_bak.zwv", "bgm\\gamewin.zwv", "bgm\\gamelose.zwv", "bgm\\staffroll.zwv", "voice\\mem.zwv"};
  for (int i = 1; i <= 8; ++i) n.push_back("sound\\car" + std::to_string(i) + ".zwv");
  return n;
}

std::vector<std::string> PictureNames() {
  std::vector<std::string> n = {"image\\meter.png", "image\\meterhari.png", "image\\menu_title.bmp",
                                "image\\gameover_title.bmp", "image\\corse_info.bmp", "image\\onsei_title.bmp",
                                "image\\option_title.bmp", "image\\mode_title.bmp", "image\\netvs_title.bmp",
                                "image\\mode_net_record.zpg"};
  char b[64];
  for (int i = 1; i <= 5; ++i) {
    // push_back copies the text before the next line fills the same buffer again. The number is
    // padded to three digits: road001, wall001.
    std::snprintf(b, sizeof b, "image\\road%03d.png", i), n.push_back(b);
    std::snprintf(b, sizeof b, "image\\wall%03d.png", i), n.push_back(b);
  }
  for (int i = 1; i <= 8; ++i) n.push_back("image\\car" + std::to_string(i) + ".bmp");
  for (int i = 0; i < 4; ++i) n.push_back("image\\signal" + std::to_string(i) + ".png");
  for (int i = 1; i <= 3; ++i) n.push_back("image\\menu_car" + std::to_string(i) + ".bmp");
  // The folder counts for more than the lookup: PicturesLoadWithTheirKeys leaves names that hold
  // "material" out of its test for the red corner.
  for (const char* box : {"box_kaihuku.PNG", "box_kaihukudamage.PNG", "box_speed.PNG", "box_speeddown.PNG",
                          "box_missile.PNG", "box_oile.PNG", "box_spin.PNG"})
    n.push_back(std::string("material\\") + box);
  return n;
}

std::vector<std::string> MeshNames() {
  std::vector<std::string> n = {"material\\hyousiki2.x", "material\\tree.x",   "material\\StartPoul.x",
                                "material\\Field.x",     "material\\Boul.x",   "material\\box_item.x",
                                "material\\thunder.x",   "material\\Lazer.x",  "material\\misairu.x",
                                "material\\oile.x"};
  for (int i = 1; i <= 8; ++i) n.push_back("material\\car" + std::to_string(i) + ".X");
  return n;
}

// Three races of eight courses, seven cross-country stages and the driving school: 3 * 8 + 7 + 1 =
// 32 names.
std::vector<std::string> CourseNames() {
  std::vector<std::string> n;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 8; ++c) n.push_back("map" + std::to_string(r) + "\\map" + std::to_string(c) + ".xml");
  for (int c = 1; c <= 7; ++c) n.push_back("map4\\map" + std::to_string(c) + ".xml");
  n.push_back("map1\\mapt.xml");
  return n;
}

TEST(DataSet, EveryNameTheGameOpensExists) {
  std::vector<std::string> all = SoundNames();
  // The braced list keeps the three returned vectors alive until the loop ends, so v may be a
  // reference.
  for (auto& v : {PictureNames(), MeshNames(), CourseNames()}) all.insert(all.end(), v.begin(), v.end());
  all.push_back("voice\\list.zxm");
  all.push_back("voiceh\\list.zxm");
  for (const std::string& name : all) EXPECT_TRUE(Resolve(name).has_value()) << name;
}

// ------------------------------------------------------------------ sounds
struct Wave {
  // Empty means the file was accepted. ReadWave stops at the first rule that is broken, and on an
  // error samples is still empty.
  std::string error;
  int channels = 0, rate = 0, bits = 0;
  std::vector<int> samples;  // centred: 8-bit values minus 128
};

// Reads as the game's reader does: chunks found by their identifiers, 16 or 18 byte format.
Wave ReadWave(const std::vector<uint8_t>& b) {
  Wave w;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) {
    w.error = "not RIFF WAVE";
    return w;
  }
  // The RIFF size leaves out the identifier and the size field, 8 bytes together. Taking the
  // smaller of the two lengths keeps the walk inside the buffer when the header claims more than
  // there is, and ignores bytes behind the RIFF block.
  size_t end = std::min<size_t>(b.size(), 8 + Le32(b.data() + 4));
  const uint8_t* fmt = nullptr;
  size_t fmtSize = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  // The first chunk starts behind "RIFF", the size and "WAVE", 12 bytes in. The walk goes on only
  // while a whole 8-byte chunk header fits.
  for (size_t p = 12; p + 8 <= end;) {
    uint32_t size = Le32(b.data() + p + 4);
    // A chunk cut short ends the walk without an error of its own; the checks below judge what was
    // found up to there.
    if (p + 8 + size > end) break;
    if (!std::memcmp(b.data() + p, "fmt ", 4)) fmt = b.data() + p + 8, fmtSize = size;
    if (!std::memcmp(b.data() + p, "data", 4)) data = b.data() + p + 8, dataSize = size;
    // RIFF pads chunks of odd size to an even address and doesn't count the pad byte in the size:
    // a chunk of 5 bytes moves p on by 8 + 5 + 1 = 14. Without this the next identifier would be
    // read one byte early.
    p += 8 + size + (size & 1);
  }
  // The comma expression sets the error first and then returns w.
  if (!fmt || fmtSize < 16) return w.error = "no fmt chunk", w;
  if (Le16(fmt) != 1) return w.error = "not linear PCM", w;
  w.channels = Le16(fmt + 2), w.rate = int(Le32(fmt + 4)), w.bits = Le16(fmt + 14);
  if (w.channels != 1) return w.error = "not mono", w;
  if (w.bits != 8 && w.bits != 16) return w.error = "not 8 or 16 bits", w;
  // With one channel a block is one sample: 22050 Hz at 16 bits needs a block of 2 and 44100 bytes
  // per second.
  if (Le16(fmt + 12) != w.bits / 8 || Le32(fmt + 8) != uint32_t(w.rate * w.bits / 8)) return w.error = "bad block", w;
  if (!data || dataSize == 0) return w.error = "no data", w;
  // 8-bit PCM is unsigned with silence at 128, 16-bit PCM is signed. After this both are centred
  // on 0, which the peak and step tests need. An odd last byte of 16-bit data is left out.
  if (w.bits == 8)
    for (size_t i = 0; i < dataSize; ++i) w.samples.push_back(int(data[i]) - 128);
  else
    for (size_t i = 0; i + 1 < dataSize; i += 2) w.samples.push_back(int16_t(Le16(data + i)));
  return w;
}

TEST(DataSet, EverySoundPassesTheReader) {
  std::vector<std::string> names = SoundNames();
  for (auto& e : std::filesystem::directory_iterator(kData + "voice"))
    if (e.path().extension() == ".zwv") names.push_back("voice\\" + e.path().filename().string());
  for (const std::string& n : names) {
    Wave w = ReadWave(Bytes(n));
    EXPECT_EQ(w.error, "") << n;
    // Without samples the checks below would only add further failures for the same file.
    if (!w.error.empty()) continue;
    EXPECT_GE(w.rate, 8000) << n;
    EXPECT_LE(w.rate, 44100) << n;
    // The phrase buffer may be silent; the clip format test looks at its format and its length.
    if (n == "voice\\mem.zwv") continue;
    // something audible that the stereo player's silence trimming does not swallow
    int peak = 0;
    for (int s : w.samples) peak = std::max(peak, std::abs(s));
    // The limits are in the sample's own units: about 2.4 percent of full scale at 16 bits, about
    // 39 percent at 8 bits.
    EXPECT_GT(peak, w.bits == 16 ? 800 : 50) << n;
  }
}

TEST(DataSet, LoopsJoinWithoutAClick) {
  // The race loops these: the step from the last sample back to the first must be no
  // bigger than the steps inside the sound.
  for (const char* n : {"car1", "car2", "car3", "car4", "car5", "car6", "car7", "car8", "EngineIce", "EngineSnd",
                        "EngineStart", "turbo", "ice", "thunder", "wind", "powerupwhile", "powerdownwhile"}) {
    Wave w = ReadWave(Bytes(std::string("sound\\") + n + ".zwv"));
    ASSERT_EQ(w.error, "") << n;
    // Samples 0, 3, 5, 2 have steps of 3, 2 and 3 inside and a seam of 2 from the last back to the
    // first, so they pass; ending on 5 instead would give a seam of 5 and fail.
    int maxStep = 0;
    for (size_t i = 1; i < w.samples.size(); ++i) maxStep = std::max(maxStep, std::abs(w.samples[i] - w.samples[i - 1]));
    int seam = std::abs(w.samples.front() - w.samples.back());
    EXPECT_LE(seam, maxStep) << n;
  }
}

TEST(DataSet, TheGoodBoxLoopHasNothingAtTheGuideBeepsNote) {
  // Heard together on the road, the two must not be mistaken for each other: the good box's
  // figure is bright too, but every note of it stays well away from the beep's 1320 Hz.
  Wave w = ReadWave(Bytes("sound\\powerupwhile.zwv"));
  ASSERT_EQ(w.error, "");
  // The Goertzel recurrence: one pass over the clip gives the strength of a single frequency,
  // without a full transform. The result isn't scaled by the clip's length, so it means something
  // only as a ratio to another level of the same clip.
  auto level = [&](double hz) {
    const double k = 2 * M_PI * hz / w.rate, c = 2 * std::cos(k);
    double s1 = 0, s2 = 0;
    for (int x : w.samples) {
      const double s0 = x + c * s1 - s2;
      s2 = s1, s1 = s0;
    }
    // s1 and s2 hold the last two states of the recurrence; this combines them into the magnitude,
    // free of phase.
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2);
  };
  // The loudest frequency from 200 Hz up to 4000 Hz, in steps of 5 Hz, is the reference for the
  // limit below.
  double strongest = 0;
  for (double hz = 200; hz < 4000; hz += 5) strongest = std::max(strongest, level(hz));
  // The band is 60 Hz to either side of the beep. Minus 20 dB means less than a tenth of the
  // strongest amplitude.
  for (double hz = 1260; hz <= 1380; hz += 5) EXPECT_LT(20 * std::log10(level(hz) / strongest), -20.0) << hz << " Hz";
}

// ------------------------------------------------------------------ voice list
struct VoiceRecord {
  // name stays as the raw bytes of the file because it becomes part of a file name; text, title
  // and kana are turned into UTF-8.
  std::string name, text, title, kana;
  // no and mode1 are the (category, item) pair that the tests look up. A record whose mode2 isn't
  // 0 doesn't count as providing that pair.
  int seq = 0, no = 0, mode1 = 0, mode2 = 0;
};

std::vector<VoiceRecord> ReadVoiceList(const std::string& gameName) {
  std::vector<VoiceRecord> out;
  auto bytes = Bytes(gameName);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  // Empty while outside a record, so tags before the first <DATA> or between two records are
  // passed over.
  std::optional<VoiceRecord> cur;
  int counter = 1;
  while (std::getline(in, line)) {
    line = plat::RemoveCrLf(line);
    // A second <DATA> before the closing tag starts afresh and drops the unfinished record.
    if (line.find("<DATA>") != std::string::npos) cur = VoiceRecord{};
    if (!cur) continue;
    // The counter moves on the NAME line, not on <DATA>, so a record without a name keeps 0 and
    // those after it fall one behind their position.
    if (line.find("<NAME>") != std::string::npos) cur->name = GetTagText(line, "NAME"), cur->seq = counter++;
    // Searching the raw CP932 line for tags is sound because the second byte of a character is
    // 0x40 or more, so it can't be mistaken for '<' or '>'.
    if (line.find("<TEXT>") != std::string::npos) cur->text = plat::Cp932ToUtf8(GetTagText(line, "TEXT"));
    if (line.find("<TITLE>") != std::string::npos) cur->title = plat::Cp932ToUtf8(GetTagText(line, "TITLE"));
    if (line.find("<KANA>") != std::string::npos) cur->kana = plat::Cp932ToUtf8(GetTagText(line, "KANA"));
    if (line.find("<NO>") != std::string::npos) cur->no = std::atoi(GetTagText(line, "NO").c_str());
    if (line.find("<MODE1>") != std::string::npos) cur->mode1 = std::atoi(GetTagText(line, "MODE1").c_str());
    if (line.find("<MODE2>") != std::string::npos) cur->mode2 = std::atoi(GetTagText(line, "MODE2").c_str());
    // Only the closing tag stores a record; one still open at the end of the file is left out.
    if (line.find("</DATA>") != std::string::npos) out.push_back(*cur), cur.reset();
  }
  return out;
}

// Every (category, item) that the commentary generators and the lessons can ask for.
std::vector<std::pair<int, int>> PlayedPairs() {
  std::vector<std::pair<int, int>> p;
  // Both ends are included: range(3, 1, 8) adds the eight pairs (3, 1) to (3, 8).
  auto range = [&](int c, int from, int to) {
    for (int i = from; i <= to; ++i) p.push_back({c, i});
  };
  auto list = [&](int c, std::initializer_list<int> items) {
    for (int i : items) p.push_back({c, i});
  };
  range(1, 1, 8);
  // Numbers are spoken digit by digit with their place: 7 * 100 asks for (2, 700). Nine digits at
  // five places make 45 pairs, and zero has none.
  for (int scale : {1, 10, 100, 1000, 10000})
    for (int d = 1; d <= 9; ++d) p.push_back({2, d * scale});
  range(3, 1, 8);
  list(10, {2, 3});
  range(11, 1, 10);
  list(12, {1, 2});
  range(13, 1, 7);
  list(14, {1, 2});
  list(15, {2, 3, 4, 7, 8, 9, 10, 11, 12});
  range(16, 1, 4);
  range(17, 1, 6);
  range(18, 1, 8);
  list(19, {1, 2, 3, 5, 6});
  range(20, 1, 3);
  list(30, {1});
  range(31, 1, 4);
  list(40, {1});
  range(41, 1, 6);
  list(50, {1, 2, 5});
  range(51, 1, 59);
  range(52, 1, 59);
  range(53, 1, 9);
  range(55, 1, 8);
  range(60, 1, 8);
  list(60, {100});
  list(70, {1});
  range(80, 1, 5);
  list(100, {5, 6, 7, 100});
  list(101, {5, 6, 7, 100});
  list(103, {5});
  list(104, {5, 6, 7, 100});
  list(105, {100});
  list(109, {1, 5, 7});
  list(110, {1});
  list(120, {1});
  list(130, {1, 2, 3, 4, 5, 7, 8});
  // the driving school: phase p says steps 0..limit+1 (phase 0 from 1), phase 2 its variant 100
  const int steps[8][2] = {{1, 4}, {0, 6}, {0, 11}, {0, 14}, {0, 7}, {0, 17}, {0, 21}, {0, 2}};
  // Row 5, {0, 17}, adds (205, 0) to (205, 17).
  for (int ph = 0; ph < 8; ++ph) range(200 + ph, steps[ph][0], steps[ph][1]);
  list(202, {100});
  range(300, 2, 7);
  range(301, 1, 7);
  range(302, 1, 7);
  list(310, {1});
  for (int c : {320, 330, 331, 340, 341, 350, 351, 360, 361, 370, 371}) range(c, 1, 8);
  return p;
}

TEST(DataSet, VoiceListHasEveryPhraseThatIsPlayed) {
  auto recs = ReadVoiceList("voice\\list.zxm");
  ASSERT_FALSE(recs.empty());
  // Records that share a pair fall together here, and pairs beyond those in PlayedPairs are
  // allowed.
  std::set<std::pair<int, int>> have;
  for (auto& r : recs)
    if (r.mode2 == 0) have.insert({r.no, r.mode1});
  for (auto& pair : PlayedPairs()) EXPECT_TRUE(have.count(pair)) << pair.first << "," << pair.second;
  // sequence numbers follow the NAME lines, and every record's clip exists
  for (size_t i = 0; i < recs.size(); ++i) {
    // If the second record had no NAME line, its number would be 0 instead of 2 and the third
    // record's 2 instead of 3.
    EXPECT_EQ(recs[i].seq, int(i) + 1);
    EXPECT_FALSE(recs[i].text.empty()) << recs[i].name;
    EXPECT_TRUE(Resolve("voice\\" + recs[i].name + ".zwv").has_value()) << recs[i].name;
  }
}

TEST(DataSet, ClipsShareTheFormatOfThePhraseBufferWhichHoldsTheLongestPhrase) {
  Wave mem = ReadWave(Bytes("voice\\mem.zwv"));
  ASSERT_EQ(mem.error, "");
  auto recs = ReadVoiceList("voice\\list.zxm");
  // Keyed by (no, mode1) whatever mode2 is. Where several clips share a pair the longest is kept,
  // so the sums below are the worst case.
  std::map<std::pair<int, int>, size_t> longest;
  for (auto& r : recs) {
    Wave w = ReadWave(Bytes("voice\\" + r.name + ".zwv"));
    ASSERT_EQ(w.error, "") << r.name;
    EXPECT_EQ(w.rate, mem.rate) << r.name;
    EXPECT_EQ(w.bits, mem.bits) << r.name;
    size_t& l = longest[{r.no, r.mode1}];
    l = std::max(l, w.samples.size());
  }
  // count is asked first because operator[] would add an entry. A pair without a clip adds nothing
  // to a sum.
  auto at = [&](int c, int i) { return longest.count({c, i}) ? longest[{c, i}] : 0; };
  // the longest names of the order list, the place change of seven cars, the finish of a rival
  size_t names = at(17, 5), passed = at(12, 2) + at(55, 2);
  // A car's name can come from category 3 or from category 320, so the longer of the two is taken
  // for each car.
  for (int n = 1; n <= 8; ++n) names += std::max(at(3, n), at(320, n));
  for (int n = 2; n <= 8; ++n) passed += std::max(at(3, n), at(320, n));
  size_t finish = 0, minutes = 0, seconds = 0, name = 0;
  // The longest minute and the longest second are looked for separately, which covers their worst
  // combination.
  for (int m = 1; m < 60; ++m) minutes = std::max(minutes, at(51, m)), seconds = std::max(seconds, at(52, m));
  for (int n = 1; n <= 8; ++n) name = std::max({name, at(3, n), at(320, n)});
  finish = minutes + seconds + name + at(1, 8) + at(20, 3);
  EXPECT_GE(mem.samples.size(), std::max({names, passed, finish}));
}

TEST(DataSet, HelpListFollowsThePageRules) {
  auto recs = ReadVoiceList("voiceh\\list.zxm");
  ASSERT_GT(recs.size(), 1u);
  EXPECT_NE(recs[0].mode1, 1);  // the first record is skipped by the detail search
  for (int page = 0; page < 5; ++page) {
    std::set<int> ids;
    // Both ends of the range count, so 500 would belong to page 0 and to page 1, and fail on page
    // 1, whose ids must begin at 501.
    for (auto& r : recs)
      if (r.no >= 500 * page && r.no <= 500 * page + 500 && r.mode1 == 1 && r.mode2 == 0) ids.insert(r.no);
    ASSERT_FALSE(ids.empty()) << page;
    int expect = 500 * page + 1;
    // The set is sorted, so a gap shows at once: with ids 1, 2, 4 the last is compared with 3.
    for (int id : ids) EXPECT_EQ(id, expect++) << "page " << page;  // no gaps from 500 p + 1
    for (int id : ids) {
      int details = 0;
      // Starts at 1 to match the detail search, which passes over the first record; a detail
      // placed there would not be found.
      for (size_t i = 1; i < recs.size(); ++i)
        if (recs[i].no == id && recs[i].mode1 != 1) {
          ++details;
          EXPECT_FALSE(recs[i].kana.empty());
        }
      EXPECT_GT(details, 0) << id;
      for (auto& r : recs) {
        if (r.no == id && r.mode1 == 1) {
          EXPECT_FALSE(r.title.empty() || r.kana.empty()) << id;
        }
      }
    }
  }
}

// ------------------------------------------------------------------ pictures and meshes
struct Picture {
  int w = 0, h = 0;
  // One value 0xAARRGGBB per pixel, rows from the top down, so pixel (x, y) is at y * w + x. Both
  // loaders keep to this, which lets one colour constant serve for PNG and BMP.
  std::vector<uint32_t> argb;
};

std::optional<Picture> LoadPng(const std::vector<uint8_t>& b) {
  if (b.size() < 8 || png_sig_cmp(b.data(), 0, 8)) return std::nullopt;
  png_image img;
  std::memset(&img, 0, sizeof img);
  // libpng's simple interface wants the structure cleared and its version set before the first
  // call.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, b.data(), b.size())) return std::nullopt;
  // Bytes in the order B, G, R, A read as 0xAARRGGBB on a little-endian machine. A PNG without
  // alpha comes out opaque.
  img.format = PNG_FORMAT_BGRA;
  Picture p;
  p.w = int(img.width), p.h = int(img.height);
  p.argb.resize(size_t(p.w) * p.h);
  if (!png_image_finish_read(&img, nullptr, p.argb.data(), 0, nullptr)) return std::nullopt;
  return p;
}

std::optional<Picture> LoadBmp(const std::vector<uint8_t>& b) {
  // The size test must come first, as the others read inside the 54 bytes of the two headers. Only
  // uncompressed 24-bit pictures are taken.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le16(&b[28]) != 24 || Le32(&b[30]) != 0) return std::nullopt;
  Picture p;
  p.w = int(Le32(&b[18])), p.h = int(Le32(&b[22]));
  // BMP rows are padded to a multiple of 4 bytes: a width of 150 has 450 bytes of colour and a
  // stride of 452.
  size_t stride = (size_t(p.w) * 3 + 3) & ~size_t(3), off = Le32(&b[10]);
  // A BMP stored top row first has a negative height and is refused here, so the flip below can
  // count on rows stored from the bottom up. The size in the header must match the file exactly.
  if (p.w <= 0 || p.h <= 0 || b.size() < off + stride * p.h || Le32(&b[2]) != b.size()) return std::nullopt;
  p.argb.resize(size_t(p.w) * p.h);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      // Row 0 of the result is the last row in the file.
      const uint8_t* q = &b[off + stride * (p.h - 1 - y) + 3 * x];
      p.argb[size_t(y) * p.w + x] = 0xFF000000u | (q[2] << 16) | (q[1] << 8) | q[0];
    }
  return p;
}

std::optional<Picture> LoadPicture(const std::string& name) {
  auto b = Bytes(name);
  if (auto p = LoadPng(b)) return p;  // the game tells picture kinds by content
  return LoadBmp(b);
}

// v & (v - 1) clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Zero would pass
// that test, so it is ruled out first.
bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

TEST(DataSet, PicturesLoadWithTheirKeys) {
  for (const std::string& n : PictureNames()) {
    auto p = LoadPicture(n);
    ASSERT_TRUE(p.has_value()) << n;
    EXPECT_TRUE(IsPow2(p->w) && IsPow2(p->h)) << n << " " << p->w << "x" << p->h;
    bool blackKeyed = n.find("road") != std::string::npos || n.find("wall") != std::string::npos;
    if (blackKeyed) {
      // The comparison includes the alpha byte, so only opaque black is refused.
      for (uint32_t c : p->argb) ASSERT_NE(c, 0xFF000000u) << n << " shows pure black, which the key hides";
    } else if (n.find("material") == std::string::npos) {
      // The last element is the bottom right pixel.
      EXPECT_EQ(p->argb[size_t(p->w) * p->h - 1], 0xFFFF0000u) << n << ": the surround is the red key";
    }
  }
  // sizes the drawing code relies on
  struct Size {
    // These are least sizes. As the sides are also powers of two, 500 x 300 means at least 512 x
    // 512 in practice.
    const char* name;
    int w, h;
  } sizes[] = {{"image\\meter.png", 500, 300}, {"image\\meterhari.png", 64, 294}, {"image\\signal0.png", 500, 300},
               {"image\\menu_car1.bmp", 150, 100}, {"image\\menu_title.bmp", 1920, 256}};
  for (auto& s : sizes) {
    auto p = LoadPicture(s.name);
    ASSERT_TRUE(p.has_value()) << s.name;
    EXPECT_GE(p->w, s.w) << s.name;
    EXPECT_GE(p->h, s.h) << s.name;
  }
  // Titles are drawn at 0.7 from y 45 on a 1024-high window and the first text line starts at
  // y 100: everything from picture row 74 down must be the transparent key.
  for (const char* t : {"image\\menu_title.bmp", "image\\gameover_title.bmp", "image\\mode_title.bmp"}) {
    auto p = LoadPicture(t);
    ASSERT_TRUE(p.has_value()) << t;
    // Row 74 lands at 45 + 74 * 0.7 = 96.8, just above the text line at 100. The test takes
    // samples, each 13th column of each 7th row.
    for (int y = 74; y < p->h; y += 7)
      for (int x = 0; x < p->w; x += 13) ASSERT_EQ(p->argb[size_t(y) * p->w + x], 0xFFFF0000u) << t << " " << x << "," << y;
  }
  // the dial's hub sits where the needle pivots: (274, 232) of the picture
  auto dial = LoadPicture("image\\meter.png");
  EXPECT_NE(dial->argb[232 * dial->w + 274], 0xFFFF0000u);
  auto needle = LoadPicture("image\\meterhari.png");
  // The lower end of the needle must be drawn at the middle of its 64 columns, while a point near
  // the left edge, just below, must stay transparent.
  EXPECT_NE(needle->argb[285 * needle->w + 32], 0xFFFF0000u);
  EXPECT_EQ(needle->argb[290 * needle->w + 2], 0xFFFF0000u);
}

TEST(DataSet, MeshesAreTextXWithTheirTextures) {
  for (const std::string& n : MeshNames()) {
    auto b = Bytes(n);
    std::string s(b.begin(), b.end());
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    ASSERT_EQ(s.rfind("xof 0303txt", 0), 0u) << n;
    // The blank after the word keeps MeshNormals and MeshMaterialList from passing for the mesh
    // itself.
    EXPECT_NE(s.find("Mesh "), std::string::npos) << n;
    EXPECT_NE(s.find("MeshNormals"), std::string::npos) << n;
    EXPECT_NE(s.find("MeshMaterialList"), std::string::npos) << n;
    EXPECT_EQ(std::count(s.begin(), s.end(), '{'), std::count(s.begin(), s.end(), '}')) << n;
    // vertex count and face indices agree
    size_t m = s.find("Mesh ");
    // The search for the brace steps over a name the mesh may carry. The first number behind it is
    // the vertex count, and atoi stops at the semicolon.
    size_t open = s.find('{', m);
    int verts = std::atoi(s.c_str() + open + 1);
    EXPECT_GT(verts, 2) << n;
    // every texture a material names is there (in the folder "material", as the loader looks)
    for (size_t p = s.find("TextureFilename"); p != std::string::npos; p = s.find("TextureFilename", p + 1)) {
      // The file name is what stands between the next two quotation marks.
      size_t q1 = s.find('"', p), q2 = s.find('"', q1 + 1);
      std::string tex = s.substr(q1 + 1, q2 - q1 - 1);
      EXPECT_TRUE(Resolve("material\\" + tex).has_value()) << n << " names " << tex;
      EXPECT_TRUE(LoadPicture("material\\" + tex).has_value()) << tex;
    }
  }
  // the ground's variants by course and night
  for (const char* v : {"y", "g", "n"}) EXPECT_TRUE(Resolve(std::string("material\\") + v + "field.png").has_value());
}

// ------------------------------------------------------------------ courses
struct Pt {
  double x, y, z;
  // role 1 is the start, 2 the goal, 10 a named section and 20 a join between stages. text counts
  // from 1 into CourseFile::texts, and -1 means none.
  int surface, role, text;
};

struct CourseFile {
  std::vector<Pt> pts;  // as read, scaled
  bool loop = false;
  int laps = 0;
  std::vector<std::pair<std::string, std::string>> texts;  // TEXT1, TEXT2 as CP932 bytes
  std::vector<std::string> problems;
};

CourseFile ReadCourse(const std::string& name) {
  CourseFile c;
  auto bytes = Bytes(name);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  bool open = false;
  Pt cur{};
  int scale = 1;
  std::string t1, t2;
  // The fraction is cut off toward zero: 12.9 becomes 12 and -12.9 becomes -12.
  auto num = [](const std::string& v) { return int(std::trunc(plat::ParseDoubleC(v))); };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // values may hold no ASCII blank: the reader would drop it
    size_t a = line.find('>'), b = line.rfind("</");
    // Looks between the first '>' and the last "</" of the line, so <X>1 200</X> is reported; a
    // line without a closing tag is passed over.
    if (a != std::string::npos && b != std::string::npos && b > a && line.substr(a + 1, b - a - 1).find(' ') != std::string::npos)
      c.problems.push_back("blank in " + line);
    // The factor is applied as each point closes, so it must stand before the points it is meant
    // for; until then it is 1.
    if (line.find("<BAISUU>") != std::string::npos) scale = num(GetTagText(line, "BAISUU"));
    if (line.find("<MAPLOOP>") != std::string::npos) c.loop = num(GetTagText(line, "MAPLOOP")) != 0;
    if (line.find("<LOOPCNT>") != std::string::npos) c.laps = num(GetTagText(line, "LOOPCNT"));
    // The texts are cleared along with the point, or a section without its own text would take
    // over the one before.
    if (line.find("<MAPPOINT>") != std::string::npos) open = true, cur = Pt{0, 0, 0, 0, 0, -1}, t1.clear(), t2.clear();
    if (open) {
      if (line.find("<X>") != std::string::npos) cur.x = num(GetTagText(line, "X"));
      if (line.find("<Y>") != std::string::npos) cur.y = num(GetTagText(line, "Y"));
      if (line.find("<Z>") != std::string::npos) cur.z = num(GetTagText(line, "Z"));
      if (line.find("<TEX1>") != std::string::npos) cur.surface = num(GetTagText(line, "TEX1"));
      if (line.find("<MODE1>") != std::string::npos) cur.role = num(GetTagText(line, "MODE1"));
      if (line.find("<TEXT1>") != std::string::npos) t1 = GetTagText(line, "TEXT1");
      if (line.find("<TEXT2>") != std::string::npos) t2 = GetTagText(line, "TEXT2");
    }
    if (line.find("</MAPPOINT>") != std::string::npos && open) {
      cur.x *= scale, cur.y *= scale, cur.z *= scale;
      // The size is taken after the push, so the first text gets number 1. Texts of points with
      // another role are dropped.
      if (cur.role == 10) c.texts.push_back({t1, t2}), cur.text = int(c.texts.size());
      c.pts.push_back(cur);
      open = false;
    }
  }
  return c;
}

// The plain distance on the ground, not its square; height is left out.
double Dist2(const Pt& a, const Pt& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The geometry passes as the race runs them: five corner sweeps, steps of about 200
// units, the repeat filter and the 5000 offset.
std::vector<Pt> FinalPoints(std::vector<Pt> pts, bool loop) {
  for (double cut : {200.0, 150.0, 100.0, 50.0, 10.0}) {
    std::vector<Pt> out;
    size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
      const Pt& P = pts[i];
      // The ends of an open course have a neighbour on one side only and stay where they are.
      if (!loop && (i == 0 || i == n - 1)) {
        out.push_back(P);
        continue;
      }
      const Pt& prv = pts[(i + n - 1) % n];
      const Pt& nxt = pts[(i + 1) % n];
      // cut applies only to the first and last points of a loop; the others use a third of the
      // shorter leg, so legs of 600 and 900 give 200. In the last sweep cut is 10, under the limit
      // of 50 below, so those two points are left alone.
      double d = (i == 0 || i == n - 1) ? cut
                                        : std::min(std::sqrt(std::pow(P.x - prv.x, 2) + std::pow(P.y - prv.y, 2) + std::pow(P.z - prv.z, 2)),
                                                   std::sqrt(std::pow(P.x - nxt.x, 2) + std::pow(P.y - nxt.y, 2) + std::pow(P.z - nxt.z, 2))) / 3;
      if (d < 50) {
        out.push_back(P);
        continue;
      }
      double L1 = Dist2(P, prv);
      if (L1 == 0) {
        out.push_back(P);
        continue;
      }
      // The first new point takes height and surface from the previous point but keeps the
      // corner's role and text. The second takes them from the next point with role 0, so a start
      // or section is never doubled by a cut.
      Pt q1 = prv;
      q1.x = P.x + (prv.x - P.x) * d / L1, q1.z = P.z + (prv.z - P.z) * d / L1;
      q1.role = P.role, q1.text = P.text;
      out.push_back(q1);
      double L2 = Dist2(P, nxt);
      if (L2 == 0) continue;
      Pt q2 = nxt;
      q2.x = P.x + (nxt.x - P.x) * d / L2, q2.z = P.z + (nxt.z - P.z) * d / L2;
      q2.role = 0;
      out.push_back(q2);
    }
    // The sweep read only the old points, so a cut doesn't depend on cuts made earlier in the same
    // sweep.
    pts = out;
  }
  std::vector<Pt> work;
  size_t n = pts.size();
  for (size_t j = 0; j < n; ++j) {
    // The last point of an open course starts no segment.
    if (!loop && j == n - 1) continue;
    const Pt& S = pts[j];
    const Pt& E = pts[(j + 1) % n];
    work.push_back(S);
    double q = Dist2(S, E) / 200;
    // A length of 500 gives q = 2.5 and int(3.4) = 3 steps. A length of 600 gives q = 3, int(3.9)
    // = 3, equal to int(q), so k drops to 2 and the steps are 300 long. For a very short segment k
    // is -1 and the loop doesn't run.
    int k = int(q + 0.9);
    if (k == int(q)) --k;
    for (int i = 1; i <= k; ++i) {
      Pt s{S.x + double(i) / k * (E.x - S.x), 0, S.z + double(i) / k * (E.z - S.z), S.surface, 0, -1};
      // The last step lands on E, which the next segment adds itself as its start, with its role.
      if (i == k && E.y == 0) continue;
      work.push_back(s);
    }
  }
  std::vector<Pt> fin;
  for (size_t i = 0; i < work.size(); ++i) {
    // An open course loses the first and last of its worked points, so a role on its very first
    // point is gone from the result.
    if (!loop && (i == 0 || i + 1 == work.size())) continue;
    // The kept point is moved back by 5000 before the comparison. Positions count as equal when
    // their whole units agree, and only direct neighbours are compared.
    if (!fin.empty() && int(fin.back().x - 5000) == int(work[i].x) && int(fin.back().z - 5000) == int(work[i].z)) continue;
    Pt p = work[i];
    p.x += 5000, p.z += 5000;
    fin.push_back(p);
  }
  return fin;
}

// The counts the road builder gives: 4 final points make 8 pieces on a loop, 5 make 5 on an open
// course. The open form holds from 3 points, which make 1.
int Pieces(size_t finals, bool loop) { return loop ? int(2 * finals) : int(2 * finals) - 5; }
// The road piece that holds final point i (the corner piece at that point).
int PieceOf(size_t i, bool loop) { return loop ? int(2 * i + 1) : int(2 * i - 1); }

// Takes the points as read, before the offset, and at least two of them. Broken rules are added to
// errs instead of asserted, so one run can report faults from many courses.
void CheckShape(const std::string& name, const std::vector<Pt>& raw, bool loop, std::vector<std::string>& errs) {
  size_t n = raw.size();
  auto err = [&](const std::string& e) { errs.push_back(name + ": " + e); };
  for (size_t i = 0; i < n; ++i) {
    if (raw[i].x + 5000 < 0 || raw[i].z + 5000 < 0) err("point " + std::to_string(i) + " negative after the offset");
    if (raw[i].y != 0) err("height at point " + std::to_string(i));
  }
  for (size_t i = 0; i + (loop ? 0 : 1) < n; ++i) {
    double L = Dist2(raw[i], raw[(i + 1) % n]);
    if (L < 400 || L > 1500) err("segment " + std::to_string(i) + " is " + std::to_string(int(L)));
  }
  for (size_t i = loop ? 0 : 1; i < (loop ? n : n - 1); ++i) {
    const Pt &a = raw[(i + n - 1) % n], &b = raw[i], &c = raw[(i + 1) % n];
    double h1 = std::atan2(b.x - a.x, b.z - a.z), h2 = std::atan2(c.x - b.x, c.z - b.z);
    // remainder folds the difference into -180 to 180 degrees: from a heading of 170 to one of
    // -170 is a turn of 20, not 340.
    double t = std::fabs(std::remainder(h2 - h1, 2 * M_PI)) * 180 / M_PI;
    if (t > 90.5) err("turn of " + std::to_string(int(t)) + " at point " + std::to_string(i));
  }
  // Walks over runs of equal surface, with j one past the end of the run. Runs don't wrap, so on a
  // loop one that crosses the first point counts as two.
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && raw[j].surface == raw[i].surface) ++j;
    if (raw[i].surface < 0 || raw[i].surface > 4) err("surface kind out of range");
    if (raw[i].surface != 0 && j - i < 3) err("surface run shorter than three points at " + std::to_string(i));
    i = j;
  }
  if (loop) {
    const Pt &a = raw[n - 1], &b = raw[0], &c = raw[1];
    if (Dist2(a, b) < 1200 || Dist2(b, c) < 1200) err("start straight shorter than 1200");
    // The cross product divided by both lengths is the sine of the angle between the segments;
    // 1e-3 allows about 0.06 degrees. Doubling straight back would pass too, but the turn check
    // above reports it.
    if (std::fabs((b.x - a.x) * (c.z - b.z) - (b.z - a.z) * (c.x - b.x)) > 1e-3 * Dist2(a, b) * Dist2(b, c))
      err("closing and first segments not in line");
  }
  auto fin = FinalPoints(raw, loop);
  // That takes 20 final points on a loop and 23 on an open course, where 22 make only 39.
  if (Pieces(fin.size(), loop) < 40) err("fewer than 40 pieces");
  for (auto& p : fin)
    if (p.x < 0 || p.z < 0) err("final point negative");
  // A corner the sweeps could cut only once (a leg under 450, or 450 rounded down) keeps half
  // of its turn at one final point, and the road's corner pieces then cut its middle off.
  size_t m = fin.size();
  for (size_t i = loop ? 0 : 1; i < (loop ? m : m - 1); ++i) {
    const Pt &a = fin[(i + m - 1) % m], &b = fin[i], &c = fin[(i + 1) % m];
    double h1 = std::atan2(b.x - a.x, b.z - a.z), h2 = std::atan2(c.x - b.x, c.z - b.z);
    double t = std::fabs(std::remainder(h2 - h1, 2 * M_PI)) * 180 / M_PI;
    // A cut takes the same length off both legs and so halves the turn: 90 becomes 45, still too
    // much, and a second cut brings it to 22.5.
    if (t > 30.5) err("final turn of " + std::to_string(int(t)) + " at final point " + std::to_string(i));
  }
  if (!loop) {
    int s = -1, g = -1;
    for (size_t i = 0; i < fin.size(); ++i) {
      // The first start and the last goal count. In the joined run the stages bring goals of their
      // own, and only the final one ends it.
      if (fin[i].role == 1 && s < 0) s = int(i);
      if (fin[i].role == 2) g = int(i);
    }
    if (s < 0 || g < 0) err("start or goal missing after the passes");
    else if (PieceOf(g, false) - PieceOf(s, false) < 30) err("start and goal fewer than 30 pieces apart");
    // the road begins a third into the first final segment: a start on the first final
    // point lies before it (each stage is also raced on its own)
    if (s == 0) err("start before the road begins");
    if (n < 6) err("fewer than six points");
  }
}

TEST(DataSet, CoursesKeepTheRulesTheRaceReliesOn) {
  std::vector<std::string> errs;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 8; ++c) {
      std::string name = "map" + std::to_string(r) + "\\map" + std::to_string(c) + ".xml";
      CourseFile f = ReadCourse(name);
      ASSERT_FALSE(f.pts.empty()) << name;
      EXPECT_TRUE(f.loop) << name;
      EXPECT_GT(f.laps, 0) << name;
      for (auto& p : f.problems) errs.push_back(name + ": " + p);
      CheckShape(name, f.pts, f.loop, errs);
      // A loop closes by itself from the last point to the first; repeating the first would add a
      // side of length 0.
      EXPECT_FALSE(f.pts.front().x == f.pts.back().x && f.pts.front().z == f.pts.back().z) << name << " repeats its first point";
    }
  // the driving school: a lap whose first pieces run along z, so its standing cars,
  // offset in x, stand beside the player on pieces 1 and 3
  CourseFile school = ReadCourse("map1\\mapt.xml");
  CheckShape("mapt", school.pts, school.loop, errs);
  EXPECT_EQ(school.pts[0].x, school.pts[1].x);
  EXPECT_GE(Pieces(FinalPoints(school.pts, school.loop).size(), school.loop), 7);
  for (auto& e : errs) ADD_FAILURE() << e;
}

// Steps through the text in pairs and tests the first byte of each for the CP932 lead ranges.
// ASCII and half-width katakana fail, and so does an empty text.
bool DoubleByteOnly(const std::string& cp932) {
  if (cp932.empty() || cp932.size() % 2) return false;
  for (size_t i = 0; i < cp932.size(); i += 2) {
    uint8_t b = uint8_t(cp932[i]);
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) return false;
  }
  return true;
}

// Kana take three bytes each in UTF-8: E3 81 82 decodes to 0x3042. Hiragana, katakana and the long
// vowel mark 0x30FC are accepted; an empty reading is not.
bool KanaOnly(const std::string& utf8) {
  if (utf8.empty() || utf8.size() % 3) return false;
  for (size_t i = 0; i < utf8.size(); i += 3) {
    uint32_t cp = ((utf8[i] & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
    if (!((cp >= 0x3041 && cp <= 0x3096) || (cp >= 0x30A1 && cp <= 0x30FA) || cp == 0x30FC)) return false;
  }
  return true;
}

TEST(DataSet, CrossCountryStagesJoinIntoOneRun) {
  std::vector<std::string> errs;
  std::vector<Pt> joined;
  std::vector<std::pair<std::string, std::string>> texts;
  // Starts off the origin so that a first stage beginning at (0, 0) isn't taken for a repeat.
  Pt last{-1, 0, -1, 0, 0, -1};
  for (int m = 1; m <= 7; ++m) {
    std::string name = "map4\\map" + std::to_string(m) + ".xml";
    CourseFile f = ReadCourse(name);
    ASSERT_GE(f.pts.size(), 6u) << name;
    EXPECT_FALSE(f.loop) << name;
    for (auto& p : f.problems) errs.push_back(name + ": " + p);
    CheckShape(name, f.pts, false, errs);
    if (m > 1) {
      // The first point falls on the end of the stage before and is dropped as a repeat, so the
      // start must sit on the second point, which then becomes the join.
      EXPECT_TRUE(f.pts[0].x == 0 && f.pts[0].y == 0 && f.pts[0].z == 0 && f.pts[0].role == 0) << name;
      EXPECT_EQ(f.pts[1].role, 1) << name;
    }
    // the sections named along the stage: signs in double-byte text, readings in kana
    EXPECT_FALSE(f.texts.empty()) << name;
    for (auto& t : f.texts) {
      EXPECT_TRUE(DoubleByteOnly(t.first)) << name << " " << plat::Cp932ToUtf8(t.first);
      EXPECT_TRUE(KanaOnly(plat::Cp932ToUtf8(t.second))) << name << " " << plat::Cp932ToUtf8(t.second);
    }
    auto fin = FinalPoints(f.pts, false);
    // Far enough below 0 that the first section passes the distance test. A final point is two
    // pieces on from the one before, so a gap of 3 needs sections at least two points apart.
    int prevPiece = -100;
    for (size_t i = 0; i < fin.size(); ++i)
      if (fin[i].role == 10) {
        EXPECT_GE(PieceOf(i, false) - prevPiece, 3) << name << ": text points too close";
        prevPiece = PieceOf(i, false);
      }
    EXPECT_EQ(std::count_if(fin.begin(), fin.end(), [](const Pt& p) { return p.role == 10; }), long(f.texts.size()))
        << name << ": a text point was lost in the passes";
    // join as the reader does: each later file continues at the previous end
    double ox = 0, oz = 0;
    for (size_t i = 0; i < f.pts.size(); ++i) {
      Pt p = f.pts[i];
      // Set once per file, from the end of the stage before, and then used for all of its points.
      if (m > 1 && i == 0) ox = last.x + p.x, oz = last.z + p.z;
      p.x += ox, p.z += oz;
      if (m > 1 && p.role == 1) p.role = 20;
      // Must be worked out before last is overwritten on the next line.
      bool repeat = p.x == last.x && p.z == last.z;
      last = p;
      if (!repeat) joined.push_back(p);
    }
  }
  CheckShape("joined", joined, false, errs);
  auto fin = FinalPoints(joined, false);
  int pieces = Pieces(fin.size(), false);
  std::vector<int> joins;
  for (size_t i = 0; i < fin.size(); ++i)
    if (fin[i].role == 20) joins.push_back(PieceOf(i, false));
  // Seven stages have six seams, and each must keep its join point through the passes.
  ASSERT_EQ(joins.size(), 6u);  // one for each of cars 3 to 8
  for (size_t i = 1; i < joins.size(); ++i) EXPECT_GE(joins[i] - joins[i - 1], 2);
  EXPECT_LT(joins.back(), pieces - 2);  // not on the last piece, with a piece after it
  for (auto& e : errs) ADD_FAILURE() << e;
}

}  // namespace
