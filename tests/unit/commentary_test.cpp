// The commentary over a small voice list of its own: every clip is two loud samples whose value
// names the record, so the phrase buffer tells which clips a phrase was made of, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/text.h"
#include "race/CarMaterial.h"
#include "race/VoiceAnnouncement.h"
#include "sound/AquesTalk.h"
#include "sound_fixture.h"

namespace fs = std::filesystem;
using Clip = std::pair<int, int>;
using Clips = std::vector<Clip>;

namespace {

std::vector<std::string> g_spoken;
unsigned char* RecordingSynthe(const char* cp932, int, int* size) {
  g_spoken.push_back(plat::Cp932ToUtf8(cp932));
  *size = 0;
  return nullptr;
}
void FreeNothing(unsigned char*) {}

struct Rec {
  int no, item, mode2;
  std::string name;  // empty: "c<no>_<item>_<n>"
};

std::vector<Rec> Fixture() {
  std::vector<Rec> r;
  auto range = [&](int no, int from, int to) {
    for (int i = from; i <= to; ++i) r.push_back({no, i, 0, ""});
  };
  for (int scale : {1, 10, 100, 1000, 10000})
    for (int d = 1; d <= 9; ++d) r.push_back({2, d * scale, 0, ""});
  range(1, 1, 8);
  range(3, 1, 8);
  range(10, 2, 3);
  range(11, 1, 10);
  range(12, 1, 2);
  range(13, 1, 7);
  range(14, 1, 2);
  range(15, 1, 12);
  range(16, 1, 4);
  range(17, 1, 6);
  range(18, 1, 8);
  range(19, 1, 6);
  range(20, 1, 3);
  range(30, 1, 1);
  range(40, 1, 1);
  range(41, 1, 6);
  range(50, 1, 5);
  range(51, 1, 10);
  range(52, 1, 59);
  range(53, 1, 9);
  range(55, 1, 8);
  range(60, 1, 8);
  r.push_back({60, 100, 0, ""});
  range(70, 1, 1);
  range(80, 1, 5);
  range(100, 5, 7);
  range(109, 1, 7);
  range(110, 1, 1);
  range(202, 4, 4);
  range(300, 1, 7);
  range(310, 1, 1);
  for (int c : {320, 330, 331, 340, 341, 350, 351, 360, 361, 370, 371}) range(c, 1, 8);
  // two alternatives, one withdrawn record, one name written with blanks
  r.push_back({99, 1, 0, ""});
  r.push_back({99, 1, 0, ""});
  r.push_back({99, 2, 1, ""});
  r.push_back({99, 3, 0, "spaced　na me"});
  return r;
}

class Commentary : public soundtest::LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    g_VoiceMemory = VoiceMemory();
    g_spoken.clear();
    g_AquesTalkDll.SetSynthesizerForTest(RecordingSynthe, FreeNothing);
    plat::Srand(1);
    old_ = fs::current_path();
    WriteProgramFolder(dir_.Path(), Fixture(), 4096);
    Open(v_);
  }
  void TearDown() override {
    g_AquesTalkDll.SetSynthesizerForTest(nullptr, nullptr);
    fs::current_path(old_);
    LoopbackTest::TearDown();
  }

  // voice\list.zxm with the records, one clip each, and a phrase buffer of `memSamples`.
  void WriteProgramFolder(const fs::path& at, const std::vector<Rec>& recs, size_t memSamples) {
    fs::create_directories(at / "voice");
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
      std::ofstream(at / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::string text;
    std::map<Clip, int> count;
    int serial = 0;
    for (const Rec& r : recs) {
      ++serial;
      std::string name = r.name.empty() ? "c" + std::to_string(r.no) + "_" + std::to_string(r.item) + "_" +
                                              std::to_string(++count[{r.no, r.item}])
                                        : r.name;
      text += "<DATA>\r\n<NAME>" + name + "</NAME>\r\n<TEXT>[" + std::to_string(r.no) + "," + std::to_string(r.item) +
              "]</TEXT>\r\n<NO>" + std::to_string(r.no) + "</NO>\r\n<MODE1>" + std::to_string(r.item) +
              "</MODE1>\r\n<MODE2>" + std::to_string(r.mode2) + "</MODE2>\r\n</DATA>\r\n";
      std::string file = name;
      for (const char* blank : {" ", "　"})
        for (size_t p; (p = file.find(blank)) != std::string::npos;) file.erase(p, std::string(blank).size());
      const int16_t s = static_cast<int16_t>(1000 + serial);
      write("voice/" + file + ".zwv", soundtest::MonoWave16({s, static_cast<int16_t>(-s)}, 22050));
    }
    std::ofstream(at / "voice" / "list.zxm", std::ios::binary) << plat::Utf8ToCp932(text);
    write("voice/mem.zwv", soundtest::MonoWave16(std::vector<int16_t>(memSamples, 0), 22050));
    fs::current_path(at);
  }

  void Open(CVoiceAnnouncement& v) {
    v.m_Sound.m_nDevice = 1;
    v.InitSound(const_cast<void*>(Window()), "");
    v.LoadVoiceClips();
  }

  // The clips in the phrase buffer, in order, as (category, item).
  Clips Heard(CVoiceAnnouncement& v) const {
    Clips out;
    if (!v.m_Sound.HasBuffer(0)) return out;
    const uint8_t* d = v.m_Sound.m_pDSBuffer[0].Data();
    const size_t n = v.m_Sound.m_dwWriteOffset[0];
    for (size_t i = 0; i + 1 < n; i += 2) {
      const int s = static_cast<int16_t>(d[i] | (d[i + 1] << 8));
      if (s <= 1000) continue;
      const size_t serial = static_cast<size_t>(s - 1000);
      if (serial >= 1 && serial <= v.m_arVoice.size())
        out.push_back({v.m_arVoice[serial - 1]->NO, v.m_arVoice[serial - 1]->MODE1});
    }
    return out;
  }
  // What a number reader appends, starting from an empty phrase.
  template <class F>
  Clips Say(F f) {
    v_.m_Sound.ClearPhraseBuffer();
    f();
    return Heard(v_);
  }

  fs::path old_;
  CVoiceAnnouncement v_;
};

// A car on a lap of n pieces.
struct TestCar {
  explicit TestCar(int n) : pieces(static_cast<size_t>(n)) {
    for (auto& p : pieces) car.m_arPiece.push_back(&p);
    car.m_nLapTarget = 2;
  }
  std::vector<RoadPiece> pieces;
  CCarMaterial car;
};

}  // namespace

TEST_F(Commentary, ListRecordsPickingAndClipNames) {
  ASSERT_EQ(v_.LoadVoiceList(), static_cast<int>(Fixture().size()));
  EXPECT_EQ(v_.LoadVoiceList(), static_cast<int>(Fixture().size()));  // read once
  EXPECT_EQ(v_.m_arVoice.front()->nSerial, 1);
  EXPECT_EQ(v_.m_arVoice.back()->NAME, "spacedname");
  // both alternatives come up; the withdrawn record and an unknown pair never do
  std::set<int> seen;
  for (int i = 0; i < 64; ++i) seen.insert(v_.PickEntry(99, 1)->nSerial);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(v_.PickEntry(99, 2), nullptr);
  EXPECT_EQ(v_.PickEntry(7, 7), nullptr);
  EXPECT_EQ(v_.SayPhrase(99, 2), "");
  // the clip of a name with blanks is found under the name without them
  EXPECT_EQ(v_.SayPhrase(99, 3), "[99,3]");
  EXPECT_EQ(Heard(v_), (Clips{{99, 3}}));
}

TEST_F(Commentary, NumbersTimesAndDistances) {
  struct Case {
    const char* what;
    std::function<std::string()> say;
    std::string text;
    Clips clips;
  };
  const std::vector<Case> cases = {
      {"1234", [&] { return v_.SayNumber(1234); }, "1234", {{2, 1000}, {2, 200}, {2, 30}, {2, 4}}},
      {"123456 leaves out the ten-thousands", [&] { return v_.SayNumber(123456); }, "123456",
       {{2, 3000}, {2, 400}, {2, 50}, {2, 6}}},
      {"0", [&] { return v_.SayNumber(0); }, "0", {}},
      {"300", [&] { return v_.SayThousandths(300); }, "[53,3]", {{53, 3}}},
      {"250", [&] { return v_.SayThousandths(250); }, "250[50,1]", {{2, 200}, {2, 50}, {50, 1}}},
      {"1500", [&] { return v_.SayThousandths(1500); }, "1[50,5]5[50,2]", {{2, 1}, {50, 5}, {2, 5}, {50, 2}}},
      {"2000", [&] { return v_.SayThousandths(2000); }, "2[50,2]", {{2, 2}, {50, 2}}},
      {"59 s", [&] { return v_.SayMinSec(59000); }, "[52,59]", {{52, 59}}},
      {"2 min", [&] { return v_.SayMinSec(120000); }, "[51,2]", {{51, 2}}},
      {"95 s", [&] { return v_.SayMinSec(95400); }, "[51,1][52,35]", {{51, 1}, {52, 35}}},
  };
  for (const Case& c : cases) {
    std::string text;
    Clips got = Say([&] { text = c.say(); });
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(got, c.clips) << c.what;
  }
}

TEST_F(Commentary, CarNamesFollowTheOwnNameFlags) {
  v_.m_bNamedCar[1] = 1;  // car number 2
  EXPECT_EQ(Say([&] { v_.SayCarName(2, 1); }), (Clips{{320, 2}}));
  EXPECT_EQ(Say([&] { v_.SayCarName(3, 1); }), (Clips{{3, 3}}));
  EXPECT_EQ(Say([&] { v_.SayCarName(11, 1); }), Clips{});  // past the table: no own name, no clip
  EXPECT_EQ(v_.SayRearEnd(1, 2), "[320,2][3,3][310,1]");
}

TEST_F(Commentary, APhraseNeverRunsPastThePhraseBuffer) {
  CVoiceAnnouncement small;
  WriteProgramFolder(fs::path(dir_.Path()) / "small", Fixture(), 5);  // room for two clips and a half
  Open(small);
  EXPECT_EQ(small.SayNumber(1234), "1234");
  EXPECT_EQ(small.m_Sound.m_dwWriteOffset[0], 10u);
  EXPECT_EQ(small.m_Sound.m_pDSBuffer[0].Bytes(), 10u);
  EXPECT_EQ(Heard(small), (Clips{{2, 1000}, {2, 200}, {2, 30}}));
  EXPECT_EQ(small.SayMinSec(1000), "[52,1]");  // a full buffer still gives the text
}

TEST_F(Commentary, ProgressThroughTheLap) {
  TestCar t(40);
  v_.m_arRoadPiece.resize(40);
  auto at = [&](int lap, int piece) {
    t.car.m_nLap = lap;
    t.car.m_nPiece = piece;
    std::string s = v_.SayProgress(&t.car);
    return s.empty() ? 0 : std::stoi(s.substr(4));
  };
  const int normal[][2] = {{10, 1}, {11, 0}, {20, 2}, {30, 3}, {35, 0}, {39, 4}};
  for (auto& c : normal) EXPECT_EQ(at(0, c[0]), c[1]) << c[0];
  EXPECT_EQ(v_.m_bFinalStretch, 0);
  const int final[][2] = {{10, 1}, {20, 5}, {30, 8}, {35, 9}, {36, 7}, {39, 10}};
  for (auto& c : final) EXPECT_EQ(at(1, c[0]), c[1]) << c[0];
  EXPECT_EQ(v_.m_bFinalStretch, 1);
  EXPECT_EQ(at(1, 39), 0);  // the same piece twice is said once
}

// The speech library's samples for a lap's number, 16-bit mono as the clips were made.
int16_t g_lapWave[400];
unsigned char* LapSynthe(const char* cp932, int, int* size) {
  g_spoken.push_back(plat::Cp932ToUtf8(cp932));
  for (auto& s : g_lapWave) s = 3000;
  *size = static_cast<int>(sizeof g_lapWave);
  return reinterpret_cast<unsigned char*>(g_lapWave);
}

// No clip says "2周目": it is synthesised into the phrase buffer and plays as a phrase, in the
// commentary's voice and at its level, not as a line of the speech slot.
TEST_F(Commentary, ALapsNumberIsAPhraseOfTheSynthesisedSamples) {
  g_AquesTalkDll.SetSynthesizerForTest(LapSynthe, FreeNothing);
  TestCar t(40);
  t.car.m_nLapTarget = 3;
  t.car.m_nLap = 1;
  EXPECT_EQ(v_.SayLapStart(&t.car), "2周目");
  EXPECT_EQ(g_spoken, std::vector<std::string>{"2周目"});
  ASSERT_EQ(v_.m_Sound.m_dwWriteOffset[0], sizeof g_lapWave);
  const uint8_t* d = v_.m_Sound.m_pDSBuffer[0].Data();
  EXPECT_EQ(static_cast<int16_t>(d[0] | (d[1] << 8)), 3000);
  EXPECT_TRUE(v_.m_Sound.PhraseClips().empty());
  EXPECT_FALSE(g_AquesTalkDll.IsSpeaking());
}

TEST_F(Commentary, CurveAheadSpeaksOnTheTurnsOnly) {
  struct Case { std::vector<int> lanes; std::vector<std::string> said; };
  const std::vector<Case> cases = {
      {{0, 2, 3, -1, 0, 1, -3}, {"", "[13,6]", "", "[13,2]", "[13,1]", "[13,5]", "[13,4]"}},
      // a course that bends only one way: every bend after a straight, the first one too
      {{-1, -2, 0, -3, 0, -1}, {"[13,2]", "", "[13,1]", "[13,4]", "[13,1]", "[13,2]"}},
  };
  for (const Case& c : cases) {
    v_.m_nLastCurve = -999;
    for (size_t i = 0; i < c.lanes.size(); ++i) EXPECT_EQ(v_.SayCurveAhead(c.lanes[i]), c.said[i]) << i;
  }
}

TEST_F(Commentary, PlaceChangesNameTheCarsPassed) {
  TestCar t(40);
  const std::vector<int> order = {5, 6, 0, 7, 1};
  struct Case { int from, to; std::string text; };
  const std::vector<Case> cases = {
      {4, 2, "[3,1][3,8][12,2][55,2]"},  // passed the cars at positions 2 and 3
      {2, 4, "[3,7][3,1][12,1][55,4]"},  // passed by the cars at positions 1 and 2
      {3, 1, "[55,1]"},
  };
  for (const Case& c : cases) {
    v_.m_nLastPlace = c.from;
    t.car.m_nPlace = c.to;
    EXPECT_EQ(v_.SayPositionChange(&t.car, order), c.text) << c.from << "->" << c.to;
    EXPECT_EQ(v_.m_nLastPlace, c.to);
  }
  // level, right behind the car ahead: said once after the start, then not again
  CCarMaterial ahead;
  ahead.m_nCarNo = 4;
  t.car.m_nPlace = v_.m_nLastPlace = 2;
  t.car.m_pAhead = &ahead;
  t.car.m_nGapAhead = 0;
  t.car.m_nGapBehind = -1;
  EXPECT_EQ(v_.SayPositionChange(&t.car, order), "[3,5][15,2]");
  EXPECT_EQ(v_.SayPositionChange(&t.car, order), "");
  v_.m_bEndurance = 1;
  v_.m_nLastPlace = 5;
  EXPECT_EQ(v_.SayPositionChange(&t.car, order), "");
}

TEST_F(Commentary, GapsAlternateBetweenShortAndWithDistance) {
  TestCar t(40);
  // level with the neighbours: once
  t.car.m_nPlace = 2;
  t.car.m_nGapAhead = 0;
  t.car.m_nGapBehind = -1;
  EXPECT_EQ(v_.SayGap(&t.car), "[17,1]");
  EXPECT_EQ(v_.SayGap(&t.car), "");
  // leading far ahead: first without, then with the distance to the nearest car behind
  t.car.m_nPlace = 1;
  t.car.m_nGapAhead = -1;
  t.car.m_nProgressDiff[0] = 0;
  t.car.m_nProgressDiff[1] = 30;
  t.car.m_nProgressDiff[2] = 12;
  struct Case { int gapBehind; const char* text; };
  const Case lead[] = {{12, "[15,11]"}, {12, ""}, {17, "[15,10]1[50,5]2[50,2]"}, {22, "[15,11]"}};
  for (const Case& c : lead) {
    t.car.m_nGapBehind = c.gapBehind;
    EXPECT_EQ(v_.SayGap(&t.car), c.text) << c.gapBehind;
  }
  // behind: the deficit to the leader, near enough to be said with its distance
  t.car.m_nPlace = 3;
  t.car.m_nGapAhead = 1;
  t.car.m_nGapBehind = 2;
  t.car.m_nProgressDiff[1] = -3;
  t.car.m_nProgressDiff[2] = -1;
  EXPECT_EQ(v_.SayGap(&t.car), "[15,9][53,3]");
  v_.m_bEndurance = 1;
  t.car.m_nGapAhead = 4;
  EXPECT_EQ(v_.SayGap(&t.car), "");
}

TEST_F(Commentary, SimpleGeneratorGates) {
  TestCar t(40);
  // every second call
  EXPECT_EQ(v_.SayGroup14OnAlternateCalls(), "");
  EXPECT_EQ(v_.SayGroup14OnAlternateCalls(), "[14,1]");
  EXPECT_EQ(v_.SayGroup14OnAlternateCalls(), "");
  // one call in three, none in the final stretch
  const char* third[] = {"[110,1]", "", "", "[110,1]"};
  for (const char* s : third) EXPECT_EQ(v_.SayGroup110(), s);
  v_.m_bFinalStretch = 1;
  EXPECT_EQ(v_.SayGroup110(), "");
  v_.m_bFinalStretch = 0;
  // the boost once per boost
  t.car.m_nBoost = 5;
  EXPECT_EQ(v_.SayGroup70Once(&t.car), "[70,1]");
  EXPECT_EQ(v_.SayGroup70Once(&t.car), "");
  t.car.m_nBoost = 0;
  EXPECT_EQ(v_.SayGroup70Once(&t.car), "");
  t.car.m_nBoost = 3;
  EXPECT_EQ(v_.SayGroup70Once(&t.car), "[70,1]");
  // the speed in whole units, said when it changes: 7.9 is 7 x 20000 thousandths
  t.car.m_dSpeed = 7.9;
  EXPECT_EQ(v_.SaySpeedChange(&t.car), "[19,5]140[50,2]");
  EXPECT_EQ(Heard(v_), (Clips{{19, 5}, {2, 100}, {2, 40}, {50, 2}}));
  t.car.m_dSpeed = 7.2;
  EXPECT_EQ(v_.SaySpeedChange(&t.car), "");
  t.car.m_dSpeed = 0.5;
  EXPECT_EQ(v_.SaySpeedChange(&t.car), "");
  // every 50 fast updates, the two comments in turn
  t.car.m_dSpeed = 3.0;
  const int fast[] = {10, 50, 60, 100, 150};
  const char* every[] = {"", "[14,2]", "", "[19,5]60[50,2]", "[14,2]"};
  for (size_t i = 0; i < std::size(fast); ++i) {
    t.car.m_nFastCount = fast[i];
    EXPECT_EQ(v_.SayEvery50(&t.car), every[i]) << fast[i];
  }
  // the weapon stock
  EXPECT_EQ(v_.SayWeaponStock(&t.car), "");
  t.car.m_nAmmo[5] = 2;
  t.car.m_nAmmo[7] = 1;
  EXPECT_EQ(v_.SayWeaponStock(&t.car), "[109,1][109,5][2,2][109,7][2,1]");
  // the surface two pieces ahead, wrapping past the last piece to piece 0
  v_.m_arRoadPiece.resize(40);
  v_.m_arRoadPiece[0].nCornerValue[0] = 2;
  v_.m_arRoadPiece[5].nCornerValue[0] = 1;
  t.car.m_nPiece = 3;
  EXPECT_EQ(v_.SayUpcomingSection(&t.car), "[80,2]");
  EXPECT_EQ(v_.SayUpcomingSection(&t.car), "");
  t.car.m_nPiece = 38;
  EXPECT_EQ(v_.SayUpcomingSection(&t.car), "[80,3]");
}

TEST_F(Commentary, StatusCycleCarriesOverAndHoldsToFourInTheFinalStretch) {
  TestCar t(40);
  t.car.m_nPlace = 3;
  EXPECT_EQ(v_.SayStatusText(&t.car, {}), "[30,1]");
  EXPECT_EQ(v_.SayStatusText(&t.car, {}), "[40,1]");
  // a second announcer (the next race) continues the cycle
  CVoiceAnnouncement next;
  Open(next);
  EXPECT_EQ(next.SayStatusText(&t.car, {}), "[18,3]");
  t.car.m_nPiece = 35;
  EXPECT_EQ(next.SayStatusText(&t.car, {}), "[19,2]4[50,5]5[50,2]");  // 45 pieces left
  next.m_bFinalStretch = 1;
  g_VoiceMemory.nStatus = 9;
  EXPECT_EQ(next.SayStatusText(&t.car, {}), "[18,3]");
  EXPECT_EQ(g_VoiceMemory.nStatus, 3);
  g_VoiceMemory.nStatus = 6;
  next.SayStatusText(&t.car, {});
  EXPECT_EQ(g_VoiceMemory.nStatus, 3);
  // in the endurance race the distance is the one covered: a lap and 35 pieces
  next.m_bFinalStretch = 0;
  next.m_bEndurance = 1;
  t.car.m_nLap = 1;
  g_VoiceMemory.nStatus = 3;
  EXPECT_EQ(next.SayStatusText(&t.car, {}), "[19,6]7[50,5]5[50,2]");
}

TEST_F(Commentary, StartDamageEventsFinishAndLessons) {
  TestCar t(40);
  v_.m_nCarCount = 5;
  EXPECT_EQ(v_.SayRaceStart(&t.car, 0), "[19,1]8[50,2] [60,5]");  // 2 laps of 40 pieces
  t.car.m_nPlace = 2;
  EXPECT_EQ(v_.SayRaceStart(&t.car, 1), "[10,3]");
  v_.m_bEndurance = 1;
  EXPECT_EQ(v_.SayRaceStart(&t.car, 0), "[51,10] [60,100]");
  v_.m_bEndurance = 0;

  t.car.m_nDamage = 2;
  EXPECT_EQ(v_.SayDamage(&t.car), "ボディ損傷　速度20％低下");
  EXPECT_EQ(v_.SayDamage(&t.car), "");
  t.car.m_nDamage = 1;
  EXPECT_EQ(v_.SayDamage(&t.car), "ボディ回復　速度90％に増加");
  t.car.m_nDamage = 9;
  EXPECT_EQ(v_.SayDamage(&t.car), "ボディ損傷　速度50％低下");
  EXPECT_EQ(t.car.m_nDamage, 5);
  ASSERT_EQ(g_spoken.size(), 3u);
  EXPECT_EQ(g_spoken[1], "ボディかいふく.そくど<NUMK VAL=90 COUNTER=ぱーせんと>にぞうか");

  t.car.m_nCarNo = 2;
  EXPECT_EQ(v_.SayItemEvent(3, 5, &t.car), "");  // event 3 looks in category 0
  EXPECT_EQ(v_.SayItemEvent(1, 5, &t.car), "[3,3][100,5]");
  EXPECT_EQ(v_.SayCrashEvent(3, 0, 4), "[3,1][3,5][16,3]");
  EXPECT_EQ(v_.SayCrashEvent(2), "[16,2]");
  EXPECT_EQ(v_.SayRivalMove(0, 4), "[300,4]");
  EXPECT_EQ(v_.SayRivalMove(3, 4), "");
  EXPECT_EQ(v_.SayLessonLine(2, 4), "[202,4]");

  t.car.m_dwStartTick = 1000;
  t.car.m_dwEndTick = 96000;
  t.car.m_nFinishPlace = 3;
  EXPECT_EQ(v_.SayFinish(&t.car, 3), "[51,1][52,35][3,3][1,3][20,3]");
  EXPECT_EQ(Heard(v_), (Clips{{51, 1}, {52, 35}, {3, 3}, {1, 3}, {20, 3}}));
  // The player hears the place with the time, a win and a fourth place alike.
  t.car.m_nFinishPlace = 1;
  EXPECT_EQ(v_.SayFinish(&t.car, 1), "[51,1][52,35][1,1][20,1]");
  t.car.m_nFinishPlace = 4;
  EXPECT_EQ(v_.SayFinish(&t.car, 2), "[51,1][52,35][1,4][20,2]");
}

TEST_F(Commentary, PaceAgainstTheCourseRecord) {
  TestCar t(40);
  v_.m_nPaceLimit = 100000;                        // 1:40
  v_.m_dwStartTick = plat::GetTickCount() - 30000;  // 30 s driven
  t.car.m_nPiece = 20;                             // a quarter of two laps: 25 s at record pace
  EXPECT_EQ(v_.SayPace(&t.car), "[41,1][51,1][52,40][41,2]");
  EXPECT_EQ(v_.SayPace(&t.car), "[41,5][52,5][41,6]");  // 5 s behind
  EXPECT_EQ(v_.SayPace(&t.car), "");
  EXPECT_EQ(v_.SayPace(&t.car), "[41,1][51,1][52,40][41,2]");
  t.car.m_nPiece = 36;  // 45 s at record pace: 15 s ahead
  EXPECT_EQ(v_.SayPace(&t.car), "[41,3][52,15][41,4]");
  v_.m_nPaceLimit = -1;  // no record: nothing, while the count goes on (past 2, unrestarted)
  EXPECT_EQ(v_.SayPace(&t.car), "");
  EXPECT_EQ(g_VoiceMemory.nPace, 3);
  v_.m_bEndurance = 1;
  v_.m_nPaceLimit = 100000;
  EXPECT_EQ(v_.SayPace(&t.car), "");
  EXPECT_EQ(g_VoiceMemory.nPace, 3);
}

TEST_F(Commentary, BattlesCallNamedCarsByTheirNames) {
  v_.m_bNamedCar[0] = v_.m_bNamedCar[1] = 1;
  EXPECT_EQ(v_.SayLeadBattle(0, 3), "[330,1][341,4]");
  EXPECT_EQ(v_.SayLeadBattle(3, 1), "[340,4][331,2]");
  const std::tuple<int, int, const char*> close[] = {
      {0, 1, "[350,2]"}, {0, 4, "[351,5]"}, {1, 0, "[360,1]"}, {1, 2, "[361,3]"}, {2, 1, "[370,2]"}, {2, 6, "[371,7]"}, {3, 1, ""}};
  for (auto& [kind, index, text] : close) EXPECT_EQ(v_.SayRivalClose(kind, index), text) << kind << " " << index;
}

TEST(NumberToKana, ReadsEachPlaceWithItsSoundChanges) {
  const std::pair<int, const char*> cases[] = {
      {0, ""}, {1, "1"}, {10, "じゅう"}, {300, "さんびゃく"}, {1234, "せん2百3十4"},
      {3800, "さんぜんはっぴゃく"}, {8600, "はっせんろっぴゃく"}, {25000, "2万5千"}, {21, "2十1"},
  };
  for (auto& c : cases) EXPECT_EQ(NumberToKana(c.first), c.second) << c.first;
}
