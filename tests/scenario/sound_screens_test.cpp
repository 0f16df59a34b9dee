// The sound check, the volume setting and the course information, reached from the main menu
// and heard as a player hears them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

using scenario::Keys;
const auto& Base = scenario::BaseName;

const char* const kCheckGuide =
    "おんせいかくにん、エンターキーでおんせいかくにん、じょうげキーでほかのおんせい、くるまガイドひだり";
const char* const kVolumeGuide =
    "おんりょうせってい、エンターキーでおんせいかくにん、じょうげキーでほかのおんせい、さゆうキーでボリュームちょうせい、びーじーえむ";
constexpr int kSpeechFloor = -300;
const char* const kMenuGuide =
    "ターベルつーきどう、エンターキーでゲームかいし、じょうげキーでほかモードへうつります";

// One key every `gap` ms from `start`; returns the time after the last one.
// "op file slot" of every sound event at time t (loads left out).
std::vector<std::string> SoundsAt(const scenario::Run& run, long t) {
  std::vector<std::string> out;
  for (const auto& e : run.Of("sound")) {
    if (e.t != t || e.Get("op") == "load") continue;
    // The music thread's own player shows up here too; the music is checked by its own lines.
    if (e.Get("file").find("bgm\\") != std::string::npos) continue;
    std::string s = e.Get("op") + " " + Base(e.Get("file")) + " " + e.Get("slot");
    if (e.Get("op") == "volume") s += " " + e.Get("volume");
    out.push_back(s);
  }
  return out;
}

std::vector<std::pair<long, std::string>> Scenes(const scenario::Run& run) {
  std::vector<std::pair<long, std::string>> out;
  for (const auto& e : run.Of("scene")) out.emplace_back(e.t, e.Get("id"));
  return out;
}

std::vector<std::string> SpokenAt(const scenario::Run& run, long t) {
  std::vector<std::string> out;
  for (const auto& e : run.Of("speak"))
    if (e.t == t) out.push_back(e.Get("text"));
  return out;
}

// The last music volume asked for at or before t; "" when none.
std::string MusicVolumeAt(const scenario::Run& run, long t) {
  std::string v;
  for (const auto& e : run.Of("music"))
    if (e.t <= t && e.Get("op") == "volume") v = e.Get("volume");
  return v;
}

std::string Ini(const scenario::Run& run) {
  std::ifstream in(fs::path(run.dir) / "config/Brennick/Tarvel2/main.ini");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool HasSetting(const std::string& ini, const std::string& key, int value) {
  return ini.find("\n" + key + "=dword:" + std::to_string(value) + "\n") != std::string::npos ||
         ini.find("\n" + key + "=" + std::to_string(value) + "\n") != std::string::npos;
}

TEST(SoundCheck, EachEntryLoopsUntilTheNextAndTheWayBackLeadsToTheMenu) {
  std::ostringstream script;
  long t = scenario::MenuCursorTo(script, 500, "音声確認", 100);
  const long open = t + 300;
  script << open << " key Enter\n";
  const long play0 = open + 500, down = play0 + 500, play1 = down + 100, up1 = play1 + 400, up2 = up1 + 100;
  script << play0 << " key Enter\n" << down << " key Down\n" << play1 << " key Enter\n";
  script << up1 << " key Up\n" << up2 << " key Up\n";
  const long last = Keys(script, up2 + 300, 100, "Down", 25) - 100;  // to 戻る
  const long back = last + 500;
  script << back << " key Enter\n";
  t = scenario::MenuCursorTo(script, back + 500, "音声確認", 100);
  const long open2 = t + 300, esc = open2 + 500;
  script << open2 << " key Enter\n" << esc << " key Esc\n" << esc + 500 << " end\n";

  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  std::vector<std::pair<long, std::string>> want = {{0, "0"}, {open, "2"}, {back, "0"}, {open2, "2"}, {esc, "0"}};
  EXPECT_EQ(Scenes(run), want);

  EXPECT_EQ(SpokenAt(run, open), std::vector<std::string>{kCheckGuide});
  EXPECT_EQ(SpokenAt(run, down), std::vector<std::string>{"車ガイド右"});
  EXPECT_EQ(SpokenAt(run, up1), std::vector<std::string>{"車ガイド左"});
  EXPECT_EQ(SpokenAt(run, up2), std::vector<std::string>{"車ガイド左"});
  EXPECT_EQ(SpokenAt(run, last), std::vector<std::string>{"もどる"});
  EXPECT_TRUE(SpokenAt(run, play0).empty()) << "Enter plays the sound, it says nothing";

  // The two guide entries share one file and are heard from their own sides.
  EXPECT_EQ(SoundsAt(run, play0), (std::vector<std::string>{"loop Guide.zwv 0", "pos Guide.zwv 0"}));
  EXPECT_EQ(SoundsAt(run, play1),
            (std::vector<std::string>{"stop Guide.zwv 0", "loop Guide.zwv 1", "pos Guide.zwv 1"}));
  std::vector<std::string> sides;
  for (const auto& e : run.Of("sound"))
    if (e.Get("op") == "pos" && (e.t == play0 || e.t == play1)) sides.push_back(e.Get("pos"));
  ASSERT_EQ(sides.size(), 2u);
  EXPECT_EQ(sides[0].rfind("[-", 0), 0u) << "車ガイド左 from the left: " << sides[0];
  EXPECT_EQ(sides[1].rfind("[-", 0), std::string::npos) << "車ガイド右 from the right: " << sides[1];
  // Up on the first line: the end click, then the line again with its click.
  EXPECT_EQ(SoundsAt(run, up2), (std::vector<std::string>{"play ClickNG.zwv 2", "play ClickUpDown.zwv 1"}));

  // Enter on 戻る: the looping sample stops with the music, and the menu's music comes back.
  std::vector<std::string> musicAtBack;
  for (const auto& e : run.Of("music"))
    if (e.t == back) musicAtBack.push_back(e.Get("op"));
  ASSERT_FALSE(musicAtBack.empty());
  EXPECT_EQ(musicAtBack.front(), "stop");
  EXPECT_EQ(musicAtBack.back(), "play");
  EXPECT_EQ(SpokenAt(run, back), std::vector<std::string>{kMenuGuide});
}

TEST(VolumeSetting, LeftAndRightChangeTheCategoriesWhichTheSettingsKeep) {
  std::ostringstream script;
  long t = scenario::MenuCursorTo(script, 500, "音量設定", 100);
  const long open = t + 300;
  script << open << " key Enter\n";
  const long right = open + 500;
  script << right << " key Right\n";            // BGM at 0 stays 0
  const long lefts = right + 200;
  t = Keys(script, lefts, 100, "Left", 10);     // BGM to -1000, the game sounds stay
  const long downGame = t + 200, enterGame = downGame + 200;
  script << downGame << " key Down\n" << enterGame << " key Enter\n";
  const long downVoice = enterGame + 300;
  script << downVoice << " key Down\n";
  t = Keys(script, downVoice + 200, 50, "Left", 41);  // 実況 to -4000 and one press more
  const long enterVoice = t + 200;
  script << enterVoice << " key Enter\n";
  const long esc = enterVoice + 500;
  script << esc << " key Esc\n" << esc + 500 << " end\n";

  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  std::vector<std::pair<long, std::string>> want = {{0, "0"}, {open, "42"}, {esc, "0"}};
  EXPECT_EQ(Scenes(run), want);
  EXPECT_EQ(SpokenAt(run, open), std::vector<std::string>{kVolumeGuide});

  // Every change is heard at its new level and its level is said: on BGM the music starts once
  // and follows each press; no click plays. At the limit only the end click sounds.
  auto musicOps = [&](long at) {
    std::vector<std::string> ops;
    for (const auto& e : run.Of("music"))
      if (e.t == at) ops.push_back(e.Get("op"));
    return ops;
  };
  EXPECT_TRUE(musicOps(right).empty());
  EXPECT_TRUE(SpokenAt(run, right).empty());
  EXPECT_EQ(SoundsAt(run, right), std::vector<std::string>{"play ClickNG.zwv 2"});
  EXPECT_EQ(musicOps(lefts), (std::vector<std::string>{"volume", "play"}));
  EXPECT_EQ(MusicVolumeAt(run, lefts), "-100");
  EXPECT_EQ(MusicVolumeAt(run, lefts + 900), "-1000");
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(SpokenAt(run, lefts + 100 * k), std::vector<std::string>{std::to_string(39 - k)}) << k;
    EXPECT_TRUE(SoundsAt(run, lefts + 100 * k).empty()) << k;
  }
  EXPECT_EQ(SpokenAt(run, downGame), std::vector<std::string>{"げーむおん、40"});

  // Enter on ゲーム音: its sample loops at the game-sound volume, which BGM left alone.
  std::vector<std::string> game = SoundsAt(run, enterGame);
  ASSERT_FALSE(game.empty());
  EXPECT_EQ(game.front(), "loop EngineStart.zwv 1");
  for (const std::string& op : game)
    EXPECT_EQ(op.rfind("volume EngineStart.zwv 1 -", 0), std::string::npos) << ::testing::PrintToString(game);
  EXPECT_EQ(MusicVolumeAt(run, enterGame), "-1000");

  // Left on 実況: the commentary clip plays once at each new level, down to the floor (the
  // first press loads it, then sets the level).
  const long firstVoiceLeft = downVoice + 200;
  EXPECT_EQ(SoundsAt(run, firstVoiceLeft), (std::vector<std::string>{"play 10-1-1.zwv 2", "volume 10-1-1.zwv 2 -100"}));
  EXPECT_EQ(SoundsAt(run, firstVoiceLeft + 39 * 50),
            (std::vector<std::string>{"volume 10-1-1.zwv 2 -4000", "play 10-1-1.zwv 2"}));
  EXPECT_EQ(SpokenAt(run, firstVoiceLeft + 39 * 50), std::vector<std::string>{"0"});
  EXPECT_EQ(SoundsAt(run, firstVoiceLeft + 40 * 50), std::vector<std::string>{"play ClickNG.zwv 2"});  // at the floor
  EXPECT_TRUE(SpokenAt(run, firstVoiceLeft + 40 * 50).empty());

  // Enter on 実況: the first sample stops and the commentary clip loops at the floor volume.
  std::vector<std::string> voice = SoundsAt(run, enterVoice);
  ASSERT_GE(voice.size(), 3u);
  EXPECT_EQ(voice[0], "stop EngineStart.zwv 1");
  auto loop = std::find(voice.begin(), voice.end(), "loop 10-1-1.zwv 2");
  ASSERT_NE(loop, voice.end()) << ::testing::PrintToString(voice);
  EXPECT_NE(std::find(voice.begin(), voice.end(), "volume 10-1-1.zwv 2 -4000"), voice.end()) << ::testing::PrintToString(voice);

  const std::string ini = Ini(run);
  EXPECT_TRUE(HasSetting(ini, "soundvol_0", -1000)) << ini;
  EXPECT_TRUE(HasSetting(ini, "soundvol_1", 0));
  EXPECT_TRUE(HasSetting(ini, "soundvol_2", -4000));
  EXPECT_TRUE(HasSetting(ini, "soundvol_3", 0));

  // The next run starts from the kept volumes; 初期値に戻す puts every one back at once.
  std::ostringstream again;
  t = scenario::MenuCursorTo(again, 500, "音量設定", 100);
  again << t + 300 << " key Enter\n";
  const long leftAgain = t + 800;
  again << leftAgain << " key Left\n";  // BGM from the kept -1000
  t = Keys(again, leftAgain + 200, 100, "Down", 5);
  const long reset = t + 200;
  again << reset << " key Enter\n" << reset + 500 << " key Esc\n" << reset + 1000 << " end\n";
  scenario::Options opt;
  opt.reuseDir = run.dir;
  scenario::Run second = scenario::RunGame(again.str(), opt);
  ASSERT_EQ(second.exitCode, 0);
  EXPECT_EQ(MusicVolumeAt(second, leftAgain), "-1100");
  EXPECT_EQ(SpokenAt(second, reset - 300), std::vector<std::string>{"しょきちにもどす"});
  EXPECT_EQ(MusicVolumeAt(second, reset), "0");
  EXPECT_EQ(SpokenAt(second, reset), std::vector<std::string>{"すべてのおんりょうをしょきちにもどしました"});
  const std::string ini2 = Ini(second);
  for (int i : {0, 1, 2, 3, 4, 49}) EXPECT_TRUE(HasSetting(ini2, "soundvol_" + std::to_string(i), 0)) << i;
}

// A program folder holding one course of キャノンボール with two text points between others,
// long enough to give a road (a shorter one is refused at the race's start).
std::string CourseFolder() {
  fs::path dir = fs::temp_directory_path() / ("tarvel_info_run_" + std::to_string(::getpid()));
  fs::create_directories(dir / "map4");
  // Code page 932 bytes of 梅田 / うめだ and 淀川 大橋 / よどがわ おおはし.
  const std::string umeda = "\x94\x7e\x93\x63", umedaKana = "\x82\xa4\x82\xdf\x82\xbe";
  const std::string yodo = "\x9f\x80\x90\xec \x91\xe5\x8b\xb4",
                    yodoKana = "\x82\xe6\x82\xc7\x82\xaa\x82\xed \x82\xa8\x82\xa8\x82\xcd\x82\xb5";
  std::ofstream out(dir / "map4" / "map1.xml", std::ios::binary);
  out << "<BAISUU>1</BAISUU>\r\n<MAPLOOP>0</MAPLOOP>\r\n"
      << "<MAPPOINT>\r\n<X>0</X>\r\n<Z>0</Z>\r\n<MODE1>1</MODE1>\r\n</MAPPOINT>\r\n"
      << "<MAPPOINT>\r\n<X>0</X>\r\n<Z>1000</Z>\r\n<MODE1>10</MODE1>\r\n<TEXT1>" << umeda << "</TEXT1>\r\n<TEXT2>"
      << umedaKana << "</TEXT2>\r\n</MAPPOINT>\r\n"
      << "<MAPPOINT>\r\n<X>0</X>\r\n<Z>2000</Z>\r\n<MODE1>10</MODE1>\r\n<TEXT1>" << yodo << "</TEXT1>\r\n<TEXT2>"
      << yodoKana << "</TEXT2>\r\n</MAPPOINT>\r\n"
      << "<MAPPOINT>\r\n<X>0</X>\r\n<Z>3000</Z>\r\n<MODE1>2</MODE1>\r\n</MAPPOINT>\r\n";
  return dir.string();
}

TEST(CourseInformation, ComesBeforeACannonballCourseAndEveryLeavingKeyGoesToTheRace) {
  const std::string folder = CourseFolder();
  for (const char* leave : {"Enter", "Space", "Esc"}) {
    std::ostringstream script;
    long t = scenario::MenuItem(script, 500, "キャノンボール", 100);
    script << t + 500 << " key Enter\n";  // ノーマル
    const long info = t + 1000;
    script << info << " key Enter\n";  // the first equipment
    const long d1 = info + 500;
    t = Keys(script, d1, 200, "Down", 5);  // three lines on, two past the end
    const long leaveAt = t + 300;
    script << leaveAt << " key " << leave << "\n" << leaveAt + 500 << " end\n";

    scenario::Options opt;
    opt.programDir = folder;
    scenario::Run run = scenario::RunGame(script.str(), opt);
    ASSERT_EQ(run.exitCode, 0) << leave;
    std::vector<std::string> ids;
    for (const auto& s : Scenes(run)) ids.push_back(s.second);
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "8", "7", "30", "1"})) << leave;
    EXPECT_EQ(Scenes(run).back().first, leaveAt) << leave;

    EXPECT_EQ(SpokenAt(run, info),
              std::vector<std::string>{"こーすせつめい、じょうげきーでしょうさいせつめい、うめだ"}) << leave;
    EXPECT_EQ(SpokenAt(run, d1), std::vector<std::string>{"よどがわおおはし"}) << "blanks are gone";
    EXPECT_EQ(SpokenAt(run, d1 + 200), std::vector<std::string>{"ライバル、おおさかのおおかみ"});
    EXPECT_EQ(SpokenAt(run, d1 + 400), std::vector<std::string>{"ひっさつ、ばくれつたーぼ"});
    EXPECT_EQ(SpokenAt(run, d1 + 800), std::vector<std::string>{"ひっさつ、ばくれつたーぼ"}) << "stays on the last line";
    // The screen itself leaves without a word; whatever the race says once it is built
    // comes after the switch.
    for (const auto& e : run.events) {
      if (e.t != leaveAt) continue;
      if (e.kind == "scene") break;
      EXPECT_NE(e.kind, "speak") << leave << ": " << e.Get("text");
    }
  }
  fs::remove_all(folder);
}

}  // namespace

namespace {

// The speech and click lines have no sample slot of their own: a change on 説明 says a short
// line at the new level, one on 選択音 plays the choice click at it.
TEST(VolumeSetting, SpeechAndClickChangesAreHeardAtTheNewLevel) {
  std::ostringstream script;
  long t = scenario::MenuCursorTo(script, 500, "音量設定", 100);
  const long open = t + 300;
  script << open << " key Enter\n";
  t = Keys(script, open + 500, 100, "Down", 3);  // 説明
  const long speechLeft = t + 200, clickDown = speechLeft + 300, clickLeft = clickDown + 300;
  script << speechLeft << " key Left\n" << clickDown << " key Down\n" << clickLeft << " key Left\n";
  script << clickLeft + 500 << " key Esc\n" << clickLeft + 1000 << " end\n";

  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(SpokenAt(run, speechLeft), std::vector<std::string>{"39"});
  EXPECT_EQ(SpokenAt(run, clickDown), std::vector<std::string>{"せんたくおん、40"});
  EXPECT_EQ(SpokenAt(run, clickLeft), std::vector<std::string>{"39"});
  EXPECT_EQ(SoundsAt(run, clickLeft), (std::vector<std::string>{"volume ClickOK.zwv 0 -100", "play ClickOK.zwv 0"}));
  const std::string ini = Ini(run);
  EXPECT_TRUE(HasSetting(ini, "soundvol_3", -100)) << ini;
  EXPECT_TRUE(HasSetting(ini, "soundvol_4", -100));
}

// Replaces stored settings in a run's main.ini, as a player editing it (or an older version) left it.
void SetStored(const scenario::Run& run, const std::vector<std::pair<std::string, int>>& values) {
  const fs::path ini = fs::path(run.dir) / "config/Brennick/Tarvel2/main.ini";
  std::string text = scenario::ReadAll(ini.string());
  for (const auto& [key, value] : values) {
    const size_t p = text.find("\n" + key + "=");
    ASSERT_NE(p, std::string::npos) << key;
    text.replace(p + 1, text.find('\n', p + 1) - p - 1, key + "=dword:" + std::to_string(value));
  }
  std::ofstream(ini) << text;
}

// Speech turned all the way down in an older version: the menu's guide is still heard well over
// the music, and the value is raised where it is kept.
TEST(VolumeSetting, SpeechStoredAtTheBottomIsStillHeardOverTheMusic) {
  scenario::Run first = scenario::RunGame("100 end\n");
  ASSERT_EQ(first.exitCode, 0);
  SetStored(first, {{"soundvol_3", -4000}});
  scenario::Options opt;
  opt.reuseDir = first.dir;
  const std::string wav = scenario::AudioOut("speech_floor");
  opt.env = {"TARVEL_AUDIO_OUT=" + wav};
  scenario::Run run = scenario::RunGame("13000 end\n", opt);
  ASSERT_EQ(run.exitCode, 0);
  const auto mix = scenario::ReadMix(wav);
  fs::remove(wav);
  const scenario::Event* line = run.First("line", "text", kMenuGuide);
  ASSERT_NE(line, nullptr);
  const double guideEnd = line->Int("ms") / 1000.0;
  ASSERT_LT(guideEnd + 1, 7.0);
  const double guide = scenario::SoundingDb(mix, 0.2, guideEnd - 0.2);
  const double music = scenario::SoundingDb(mix, guideEnd + 1, 12.5);
  EXPECT_GT(music, -40) << "the music plays";
  EXPECT_GE(guide, music + 6) << "guide " << guide << " dBFS over music " << music << " dBFS";
  EXPECT_TRUE(HasSetting(Ini(run), "soundvol_3", kSpeechFloor)) << Ini(run);

  // The volume screen goes no lower either, and says so with the end click.
  std::ostringstream script;
  long t = scenario::MenuCursorTo(script, 500, "音量設定", 100);
  script << t + 300 << " key Enter\n";
  t = Keys(script, t + 800, 100, "Down", 3);  // 説明
  const long left = t + 200;
  script << left << " key Left\n" << left + 500 << " key Esc\n" << left + 1000 << " end\n";
  scenario::Options again;
  again.reuseDir = first.dir;
  scenario::Run second = scenario::RunGame(script.str(), again);
  ASSERT_EQ(second.exitCode, 0);
  EXPECT_EQ(SpokenAt(second, left - 300), std::vector<std::string>{"せつめい、37"});
  EXPECT_EQ(SoundsAt(second, left), std::vector<std::string>{"play ClickNG.zwv 2"});
  EXPECT_TRUE(HasSetting(Ini(second), "soundvol_3", kSpeechFloor));
}

// The menu music all the way down, through the screen: the race's engine is still at full level.
TEST(VolumeSetting, MusicAtItsLowestLeavesTheEngineAtFullLevel) {
  std::ostringstream script;
  long t = scenario::MenuCursorTo(script, 500, "音量設定", 100);
  script << t + 300 << " key Enter\n";
  t = Keys(script, t + 800, 50, "Left", 41);   // BGM to its lowest and a press more
  script << t + 200 << " key Esc\n";
  const long menu = t + 200;
  script << menu + 1000 << " key Enter\n" << menu + 2000 << " key Enter\n" << menu + 3000 << " key Enter\n";
  const long race = menu + 3000;
  script << race + 12000 << " end\n";
  scenario::Run run = scenario::RunGame(script.str());
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_NE(run.First("scene", "id", "1", race), nullptr);
  EXPECT_TRUE(HasSetting(Ini(run), "soundvol_0", -4000));
  EXPECT_TRUE(HasSetting(Ini(run), "soundvol_1", 0));
  bool engine = false;
  for (const auto& e : run.Of("sound")) {
    if (e.t < race || Base(e.Get("file")) != "car1.zwv") continue;
    engine = engine || e.Get("op") == "loop";
    if (e.Get("op") == "volume") {
      EXPECT_EQ(e.Int("volume"), 0) << e.raw;
    }
  }
  EXPECT_TRUE(engine) << "the player's engine is heard";
}

}  // namespace
