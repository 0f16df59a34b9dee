// When the race calls the commentary: the elapsed-time line, the event comment that keeps the
// scheduled chains quiet, and the chains taking turns, on a loop course with the game's own
// voice list (no sound device: the phrases are silent, their texts are still returned).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "course_fixture.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "race/ZuvRaceGame.h"
#include "race/ZuvRaceGameSchool.h"
#include "sound/AquesTalk.h"

namespace fs = std::filesystem;

namespace {

void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

std::vector<std::string> g_spoken;
unsigned char* RecordingSynthe(const char* cp932, int, int* size) {
  g_spoken.push_back(plat::Cp932ToUtf8(cp932));
  *size = 0;
  return nullptr;
}
void FreeNothing(unsigned char*) {}

class RaceCommentary : public testing::Test {
 protected:
  void SetUp() override {
    g_spoken.clear();
    g_VoiceMemory = VoiceMemory();
    g_AquesTalkDll.SetSynthesizerForTest(RecordingSynthe, FreeNothing);
    old_ = fs::current_path();
    Load(std::make_unique<CZuvRaceGame>());
  }
  // The race (or the driving school) on the loop, with its cars and the game's commentary.
  void Load(std::unique_ptr<CZuvRaceGame> race) {
    const std::string path = dir_.Write(
        "map1/map1.xml",
        coursetest::CourseText({{0, 0, 0}, {0, 0, 3000}, {3000, 0, 3000}, {3000, 0, 0}}, /*loop=*/1, /*laps=*/2));
    race_ = std::move(race);
    RaceSetup setup;
    setup.testRun = 1;
    race_->SetUp(setup);
    race_->LoadWithoutModels();
    ASSERT_EQ(race_->LoadCourseFrom({path}), 1);
    race_->SetObjectPos();
    race_->SetupCars();
    race_->ShareRoadPieces();
    ASSERT_FALSE(race_->Cars().empty());
    fs::current_path(fs::path(TARVEL_BUILD_DIR) / "data");
    race_->LoadCommentary();
    ASSERT_GT(race_->Commentary().m_Announcer.m_arVoice.size(), 100u);
  }
  void TearDown() override {
    g_AquesTalkDll.SetSynthesizerForTest(nullptr, nullptr);
    fs::current_path(old_);
  }
  coursetest::TempDir dir_;
  fs::path old_;
  std::unique_ptr<CZuvRaceGame> race_;
};

}  // namespace

TEST_F(RaceCommentary, ElapsedTimeIsSaidEveryHalfMinuteFromTheFirstMinute) {
  CCarMaterial& car = *race_->PlayerCar();
  car.m_dwStartTick = plat::GetTickCount();
  std::vector<std::pair<int, std::string>> heard;
  for (int s = 0; s <= 150; ++s) {
    g_spoken.clear();
    race_->AnnounceElapsedTime(car);
    race_->AnnounceElapsedTime(car);  // a second frame in the same second says nothing more
    for (auto& t : g_spoken) heard.emplace_back(s, t);
    Advance(1000);
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {60, "1ふんをけいか"}, {90, "1ふんさんじゅうびょうをけいか"}, {120, "2ふんをけいか"}, {150, "2ふんさんじゅうびょうをけいか"}};
  EXPECT_EQ(heard, expected);
  // Lessons keep quiet.
  Load(std::make_unique<CZuvRaceGameSchool>());
  CCarMaterial& pupil = *race_->PlayerCar();
  pupil.m_dwStartTick = plat::GetTickCount() - 60000;
  g_spoken.clear();
  race_->AnnounceElapsedTime(pupil);
  EXPECT_TRUE(g_spoken.empty());
}

TEST_F(RaceCommentary, AnEventCommentWinsAndTheChainsTakeTurns) {
  CZuvRaceGame& r = *race_;
  CCarMaterial& car = *r.PlayerCar();
  car.m_nPiece = 1;
  std::vector<int> order = {r.PlayerCarIndex()};
  Advance(5000);
  const uint32_t before = r.Commentary().m_dwLastCommentTick;
  r.Commentary().m_strComment = "event";
  r.ScheduledCommentary(order);
  EXPECT_EQ(r.Commentary().m_strComment, "event");
  EXPECT_EQ(r.Commentary().m_dwLastCommentTick, before);  // the chains waited
  EXPECT_EQ(r.Commentary().m_nCommentChain, 0);

  // A test run's second chain starts with the test-run comment.
  r.Commentary().m_strComment.clear();
  r.Commentary().m_nCommentChain = 1;
  r.ScheduledCommentary(order);
  EXPECT_EQ(r.Commentary().m_strComment, r.Commentary().m_Announcer.PickEntry(110, 1)->TEXT);
  EXPECT_EQ(r.Commentary().m_nCommentChain, 2);
  EXPECT_EQ(r.Commentary().m_dwLastCommentTick, plat::GetTickCount());
  // Within the pause nothing more.
  r.Commentary().m_strComment.clear();
  Advance(2000);
  r.ScheduledCommentary(order);
  EXPECT_EQ(r.Commentary().m_strComment, "");
  // After it the first chain: a boost is announced.
  car.m_nBoost = 5;
  Advance(1500);
  r.ScheduledCommentary(order);
  EXPECT_EQ(r.Commentary().m_strComment, r.Commentary().m_Announcer.PickEntry(70, 1)->TEXT);
  EXPECT_EQ(r.Commentary().m_nCommentChain, 1);
  // Next pause: the first chain offers only its last-lap comment, so the second one speaks.
  r.Commentary().m_strComment.clear();
  Advance(3100);
  r.ScheduledCommentary(order);
  EXPECT_FALSE(r.Commentary().m_strComment.empty());
  EXPECT_EQ(r.Commentary().m_nCommentChain, 2);
}

TEST(RaceCommentaryClips, TheStartPhraseIsMadeOfTheGamesOwnClips) {
  // The race distance and the field lie past the hundredth record of the list: their clips
  // are read by key, not from a slot.
  plat::detail::UseLoopbackAudio();
  fs::path old = fs::current_path();
  fs::current_path(fs::path(TARVEL_BUILD_DIR) / "data");
  {
    static int window;
    CZuvRaceGame race;
    RaceSetup setup;
    setup.window = &window;
    race.SetUp(setup);
    for (int i = 0; i < 3; ++i) race.AddCar(std::make_unique<CCarMaterial>());  // a field of three
    race.LoadCommentary();
    CCarMaterial car;
    std::vector<RoadPiece> lap(120);
    for (auto& p : lap) car.m_arPiece.push_back(&p);
    car.m_nLapTarget = 2;
    const std::string text = race.Commentary().m_Announcer.SayRaceStart(&car, 0);
    EXPECT_NE(text.find("24"), std::string::npos) << text;  // 2 laps of 120 pieces: 24 km
    CSoundPlay& s = race.Commentary().m_Announcer.m_Sound;
    ASSERT_TRUE(s.HasBuffer(0));
    auto check = [&](const char* what) {
      const size_t used = s.m_dwWriteOffset[0];
      EXPECT_GT(used, 4000u) << what;  // over an eighth of a second of speech
      EXPECT_LE(used, s.m_pDSBuffer[0].Bytes()) << what;
      size_t loud = 0;
      for (size_t i = 0; i + 1 < used; i += 2)
        if (std::abs(static_cast<int16_t>(s.m_pDSBuffer[0].Data()[i] | (s.m_pDSBuffer[0].Data()[i + 1] << 8))) > 800) ++loud;
      EXPECT_GT(loud, used / 40) << what;
    };
    check("start");
    EXPECT_EQ(race.Commentary().m_Announcer.m_nVoiceSlot, 0);
    ASSERT_GT(race.Commentary().m_Announcer.PickEntry(60, 3)->nSerial, 100);
    EXPECT_FALSE(race.Commentary().m_Announcer.SayPhrase(60, 3).empty());
    check("the field alone");
  }
  fs::current_path(old);
  plat::CloseAudioDevice();
}
