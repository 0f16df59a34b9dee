// The sound player's bookkeeping, the volumes and the speech wrapper's text handling.
#include <gtest/gtest.h>

#include "sound/AquesTalk.h"
#include "sound/SoundCheckList.h"
#include "sound/SoundPlay.h"
#include "sound/SoundVolume.h"
#include "sound/WaveFile.h"
#include "platform/text.h"
#include "sound_fixture.h"

using namespace soundtest;

namespace {

// Checks the sound player, the volume list and the speech wrapper by what they report: return
// codes, buffer sizes, recorded volumes and the text handed to the synthesiser. A player test
// builds a CSoundPlay, picks the device through m_nDevice, opens it with a window, then loads or
// plays files written to a temporary directory. Player and speech share the global g_SoundVolume,
// so the fixture zeroes its slot volumes before each test and puts a saved copy back afterwards.
// The speech tests replace the library with functions that record their input or fail.
class SoundPlayer : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    for (int& v : g_SoundVolume.m_nSlotVolume) v = 0;
    // The copy is taken after the zeroing, so TearDown brings back zero slot volumes along with
    // the file list as it was, dropping entries a test has added.
    saved_ = g_SoundVolume;
    // Two silent samples, three loud ones, three silent: 16 bytes whole, 6 once trimmed.
    loud_ = dir_.Write("loud.zwv", MonoWave16({0, 0, 9000, -9000, 9000, 0, 0, 0}, 22050));
  }
  void TearDown() override {
    g_SoundVolume = saved_;
    LoopbackTest::TearDown();
  }
  CSoundVolume saved_;
  std::string loud_;
};

TEST_F(SoundPlayer, WithoutAWindowNothingOpensOrPlays) {
  plat::CloseAudioDevice();
  CSoundPlay p;
  // The file is registered while no device is open; the same entry serves the Play that succeeds
  // below, which loads it without a LoadSound call.
  p.AddFile(1, loud_, 0);
  EXPECT_EQ(p.OpenDevice(nullptr), 0);
  EXPECT_EQ(p.Play(1, 0, 0), 0);
  EXPECT_FALSE(p.HasBuffer(1));
  EXPECT_EQ(p.OpenDevice(Window()), 1);
  EXPECT_EQ(p.Play(1, 0, 0), 1);
}

TEST_F(SoundPlayer, SlotNumbersOutsideTheTablesDoNothing) {
  CSoundPlay p;
  ASSERT_EQ(p.OpenDevice(Window()), 1);
  // Key 101 is given a file too, so the refusals below cannot be put down to a missing AddFile.
  p.AddFile(101, loud_, 0);
  for (int slot : {-1, 101, 150, 100000}) {
    EXPECT_EQ(p.Play(slot, 0, 0), 0) << slot;
    EXPECT_EQ(p.LoadSound(loud_, slot, 0), E_FAIL) << slot;
    EXPECT_EQ(p.AppendClip(slot, 1), E_FAIL) << slot;
    EXPECT_EQ(p.SetPosition(slot, 1, 2, 3), 0) << slot;
    // These calls have no result checked here; the loop asks only that they return and leave the
    // status at 0.
    p.SetVolume(slot, -100);
    p.SetFrequency(slot, 100);
    p.SetPan(slot, 100);
    p.StopSlot(slot);
    EXPECT_EQ(p.GetStatus(slot), 0u);
  }
}

TEST_F(SoundPlayer, LoadsByKeyAndTellsFailureApart) {
  CSoundPlay p;
  ASSERT_EQ(p.OpenDevice(Window()), 1);
  p.AddFile(4, loud_, 0);
  // FindKey gives the entry's index, not the key: key 4 was added first, so it is 0, and -1 means
  // unknown.
  EXPECT_EQ(p.FindKey(4), 0);
  EXPECT_EQ(p.FindKey(5), -1);
  EXPECT_EQ(p.LoadSound("", 5, 0), E_FAIL);  // nothing registered under the key
  EXPECT_EQ(p.LoadSound("", 4, 0), S_OK);
  EXPECT_TRUE(p.Has3DBuffer(4));
  EXPECT_EQ(p.LoadSound(dir_.Path() + "/none.zwv", 6, 0), E_FAIL);
  EXPECT_FALSE(p.HasBuffer(6));
  // A name that exists only in upper case passes the file test.
  dir_.Write("UPPER.ZWV", MonoWave16({9000, -9000}, 22050));
  EXPECT_EQ(p.LoadSound(dir_.Path() + "/upper.zwv", 7, 0), S_OK);
  // A 3D load applies the slot's recorded volume.
  g_SoundVolume.m_nSlotVolume[8] = -700;
  // The volume has to be recorded before the load, since no SetVolume call follows to apply it.
  EXPECT_EQ(p.LoadSound(loud_, 8, 0), S_OK);
  EXPECT_EQ(p.GetVolume(8), -700);
}

TEST_F(SoundPlayer, BadFileShowsItsMessageAndLeavesTheSlotAsItWas) {
  std::string stereo = dir_.Write("st.zwv", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", {1, 2, 3, 4})}));
  std::vector<std::string> boxes;
  // The hook holds a reference to the local boxes, so it must be taken off before the test
  // returns.
  SetSoundMessageHook([&](const std::string& t) { boxes.push_back(t); });
  CSoundPlay p;
  ASSERT_EQ(p.OpenDevice(Window()), 1);
  // Slot 2 is filled first, so that the failed load has a buffer it could have lost.
  ASSERT_EQ(p.LoadSound(loud_, 2, 0), S_OK);
  EXPECT_EQ(p.LoadSound(stereo, 2, 0), E_FAIL);
  SetSoundMessageHook(nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{"音源はモノラルである必要があります"});
  EXPECT_TRUE(p.HasBuffer(2));
}

TEST_F(SoundPlayer, StereoPlayerFoldsSlotsAndTakesVolumesFromTheList) {
  // The entry holds the bare file name while the load below passes a full path, so the lookup goes
  // by the name part.
  g_SoundVolume.AddEntry("loud.zwv", "test", -300);
  std::string other = dir_.Write("other.zwv", MonoWave16({9000, -9000, 9000}, 22050));
  CSoundPlay p;
  // The device number is chosen before OpenDevice; 1 gives plain stereo buffers, the default gives
  // 3D ones.
  p.m_nDevice = 1;
  ASSERT_EQ(p.OpenDevice(Window()), 1);
  // Slot 7 lands in slot 1 on this device, while slot 0 further down stays 0.
  EXPECT_EQ(p.LoadSound(loud_, 7, 0), S_OK);
  EXPECT_TRUE(p.HasBuffer(1));
  EXPECT_FALSE(p.HasBuffer(7));
  EXPECT_FALSE(p.Has3DBuffer(1));
  EXPECT_EQ(p.GetVolume(1), -300);
  // A file not in the list plays one hundredth of a decibel down.
  EXPECT_EQ(p.LoadSound(other, 0, 0), S_OK);
  EXPECT_EQ(p.GetVolume(0), -1);
}

TEST_F(SoundPlayer, PlayTrimsOnTheStereoDeviceOnly) {
  CSoundPlay stereo, positional;
  stereo.m_nDevice = 1;
  ASSERT_EQ(stereo.OpenDevice(Window()), 1);
  ASSERT_EQ(positional.OpenDevice(Window()), 1);
  stereo.AddFile(0, loud_, 0);
  positional.AddFile(0, loud_, 0);
  ASSERT_EQ(stereo.Play(0, 0, 0), 1);
  ASSERT_EQ(positional.Play(0, 0, 0), 1);
  EXPECT_EQ(stereo.m_dwBufferBytes[0], 6u);  // the three loud samples
  EXPECT_EQ(positional.m_dwBufferBytes[0], 16u);
  EXPECT_EQ(stereo.m_nLastSlot, 0);
  // The music is loaded without trimming.
  ASSERT_EQ(stereo.LoadSound(loud_, 0, 0), S_OK);
  EXPECT_EQ(stereo.m_dwBufferBytes[0], 16u);
}

TEST_F(SoundPlayer, ClipsAppendedPastThePhraseBufferAreCut) {
  // The phrase buffer holds 8 samples; the clips 3 and 7 (16-bit, trimmed to what is loud).
  std::string mem = dir_.Write("mem.zwv", MonoWave16(std::vector<int16_t>(8, 0), 22050));
  std::string a = dir_.Write("a.zwv", MonoWave16({1000, 1001, 1002}, 22050));
  std::string b = dir_.Write("b.zwv", MonoWave16({2000, 2001, 2002, 2003, 2004, 2005, 2006}, 22050));
  for (int device : {1, 0}) {
    CSoundPlay p;
    p.m_nDevice = device;
    ASSERT_EQ(p.OpenDevice(Window()), 1);
    p.AddFile(0, mem, 0);
    p.AddFile(1, a, 0);
    p.AddFile(2, b, 0);
    ASSERT_EQ(p.AppendClip(1, 0), S_OK) << device;
    // The first clip took 6 of the 16 bytes, so 10 are left for these 14: samples 2000 to 2004 go
    // in and two are dropped. A cut clip still returns S_OK.
    ASSERT_EQ(p.AppendClip(2, 1), S_OK) << device;
    ASSERT_EQ(p.AppendClip(2, 1), S_OK) << device;  // no room left at all
    // Has to hold before the next lines read 16 bytes straight from the buffer.
    ASSERT_EQ(p.m_pDSBuffer[0].Bytes(), 16u);
    EXPECT_EQ(p.m_dwWriteOffset[0], 16u) << device;
    std::vector<uint8_t> got(p.m_pDSBuffer[0].Data(), p.m_pDSBuffer[0].Data() + 16);
    EXPECT_EQ(got, Samples16({1000, 1001, 1002, 2000, 2001, 2002, 2003, 2004})) << device;

    // Clearing zeroes the samples and rewinds the write offset but keeps the buffer and its size.
    ASSERT_EQ(p.ClearPhraseBuffer(), S_OK);
    EXPECT_EQ(p.m_dwWriteOffset[0], 0u);
    got.assign(p.m_pDSBuffer[0].Data(), p.m_pDSBuffer[0].Data() + 16);
    EXPECT_EQ(got, std::vector<uint8_t>(16, 0));
  }
}

TEST_F(SoundPlayer, SpeechSlotTakesRawSamples) {
  CSoundPlay p;
  p.m_nDevice = 1;
  plat::CloseAudioDevice();
  EXPECT_EQ(p.PlayPcmInSpeechSlot("\1\2", 2), E_FAIL);  // no device
  ASSERT_EQ(p.OpenDevice(Window()), 1);
  // Raw samples carry no header, so the slot itself supplies the 8000 Hz checked below; the tone
  // is made at that rate.
  auto s = Samples16(Sine(400, 8000, 0.2, 9000));
  g_SoundVolume.m_nSlotVolume[SpeechSlot] = -500;
  ASSERT_EQ(p.PlayPcmInSpeechSlot(s.data(), s.size()), S_OK);
  EXPECT_EQ(p.m_nLastSlot, SpeechSlot);
  EXPECT_EQ(p.m_pDSBuffer[SpeechSlot].Format().samplesPerSec, 8000u);
  EXPECT_EQ(p.GetVolume(SpeechSlot), -500);
  // An exact match, so the looping flag must be off: speech plays once.
  EXPECT_EQ(p.GetStatus(SpeechSlot), plat::SOUND_STATUS_PLAYING);
  EXPECT_EQ(p.PlayPcmInSpeechSlot(nullptr, 0), E_FAIL);
}

TEST(SoundVolumes, ListLookups) {
  CSoundVolume v;
  v.AddEntry("Guide.zwv", "ガイド", 0);
  v.AddEntry("a.zwv", "A", -300);
  v.AddEntry("b.zwv", "B", 300);
  // An unlisted file gives -1, which stays distinct from a listed file at volume 0, as on the next
  // line.
  EXPECT_EQ(v.VolumeOfFile("nothere.zwv"), -1);
  EXPECT_EQ(v.VolumeOfFile("guide.ZWV"), 0);
  EXPECT_EQ(v.VolumeOfFile("a.zwv"), -300);
  // The list keeps magnitudes: -300 and 300 are both stored as 300 and both read back as -300.
  EXPECT_EQ(v.VolumeOfFile("b.zwv"), -300);
  EXPECT_EQ(v.m_nVolumes[1], 300u);
  EXPECT_EQ(v.IndexOfFile("GUIDE.zwv"), 0);
  EXPECT_EQ(v.GetLabel(0), "ガイド");
  EXPECT_EQ(v.GetLabel(3), "");
  EXPECT_EQ(v.GetFile(-1), "");
}

TEST(SoundVolumes, StoredCategoryVolumesAreHeldWithinRange) {
  int stored[kSoundVolCount] = {};
  stored[0] = -5000;
  stored[1] = 300;
  stored[2] = -4000;
  stored[3] = -4000;  // speech kept by an older version where nothing can be heard
  stored[4] = -1234;
  stored[49] = -4001;
  LoadSoundVolumes(stored);
  EXPECT_EQ(g_nSoundVol[0], -4000);
  EXPECT_EQ(g_nSoundVol[1], 0);
  EXPECT_EQ(g_nSoundVol[2], -4000);
  // The same -4000 stays as it is at index 2; only the speech entry is raised to its own minimum.
  EXPECT_EQ(g_nSoundVol[3], kSpeechVolMin);
  EXPECT_EQ(g_nSoundVol[4], -1234);
  EXPECT_EQ(g_nSoundVol[49], -4000);
  int none[kSoundVolCount] = {};
  // g_nSoundVol is global, so it is set back to zeros for whatever test runs next.
  LoadSoundVolumes(none);
}

TEST(SoundVolumes, CheckListHasItsTwentyFiveEntries) {
  CSoundVolume v;
  BuildSoundCheckList(v);
  ASSERT_EQ(v.GetCount(), 25);
  EXPECT_EQ(v.GetLabel(0), "車ガイド左");
  EXPECT_EQ(v.GetFile(0), "Guide.zwv");
  // Two entries may share one file, so a file name alone does not single out a row of this list.
  EXPECT_EQ(v.GetFile(1), "Guide.zwv");
  EXPECT_EQ(v.GetLabel(24), "車衝突センサー");
  EXPECT_EQ(v.GetFile(24), "sensercar.zwv");
  for (int i = 0; i < 25; ++i) EXPECT_EQ(v.m_nVolumes[i], 0u);
}

// A library stand-in that records what reached it.
std::vector<std::string> g_heard;
// Each call adds "text|speed" to g_heard, which a test must clear first, and returns 800 zero
// bytes from malloc, to be released with FreeIt.
unsigned char* RecordingSynthe(const char* cp932, int speed, int* size) {
  g_heard.push_back(std::string(cp932) + "|" + std::to_string(speed));
  auto* w = static_cast<unsigned char*>(std::malloc(800));
  std::memset(w, 0, 800);
  *size = 800;
  return w;
}
// A synthesiser that gives no wave: null and size 0.
unsigned char* FailingSynthe(const char*, int, int* size) {
  *size = 0;
  return nullptr;
}
void FreeIt(unsigned char* p) { std::free(p); }

TEST(Speech, TextsWithNothingToSayReachNoLibrary) {
  CZuvAquesTalkDll2 t;
  EXPECT_EQ(t.Speak("れーすいち"), 0);  // no library: silent
  t.SetSynthesizerForTest(RecordingSynthe, FreeIt);
  g_heard.clear();
  for (const char* s : {"", "。", "\r\n", "\n\r\r", " ", "　", "  \r\n "}) EXPECT_EQ(t.Speak(s), 0) << s;
  // Speak also returns 0 without a library, so only the empty record proves that these texts were
  // stopped before the synthesiser.
  EXPECT_TRUE(g_heard.empty());
}

TEST(Speech, ReplacementsWorkOnWholeCharacters) {
  // ぢ becomes じ and ヂ becomes ジ, づ stays, the line break goes, and the pairs グァ and グォ shrink to ガ
  // and ゴ.
  EXPECT_EQ(CZuvAquesTalkDll2::PrepareText("ぢづヂ\r\nグァグォ"), "じづジガゴ");
  EXPECT_EQ(CZuvAquesTalkDll2::PrepareText("近づく"), "近づく");
  // "ヂ" in code page 932 is 0x83 0x61: a byte match could take the tail of another
  // character and the "a" after it; on decoded text it cannot.
  EXPECT_EQ(CZuvAquesTalkDll2::PrepareText("aヂa"), "aジa");
  CZuvAquesTalkDll2 t;
  t.SetSynthesizerForTest(RecordingSynthe, FreeIt);
  g_heard.clear();
  int size = 0;
  unsigned char* w = t.Synthesize("みぢかいグォ", size);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(size, 800);
  // The caller gives the wave back through the wrapper, which also clears m_pWave.
  t.FreeWave(w);
  EXPECT_EQ(t.m_pWave, nullptr);
  ASSERT_EQ(g_heard.size(), 1u);
  // The text arrives already replaced and converted to code page 932, at speed 100.
  EXPECT_EQ(g_heard[0], plat::Utf8ToCp932("みじかいゴ") + "|100");
}

class SpeechPlayback : public LoopbackTest {};

TEST_F(SpeechPlayback, SpeakReturnsWhatHappened) {
  CZuvAquesTalkDll2 t;
  t.SetSynthesizerForTest(RecordingSynthe, FreeIt);
  // Without a window the device is not opened: the wave comes but cannot be played.
  plat::CloseAudioDevice();
  t.LoadEngine();
  EXPECT_EQ(t.Speak("あ"), 0);
  t.m_hWnd = Window();
  // The window is only taken up by loading the engine again, which opens the device.
  t.LoadEngine();
  EXPECT_EQ(t.Speak("  あ"), 1);
  t.SetSynthesizerForTest(FailingSynthe, FreeIt);
  EXPECT_EQ(t.Speak("あ"), 0);
  t.SetSpeechVolume(-900);
  EXPECT_EQ(g_SoundVolume.m_nSlotVolume[SpeechSlot], -900);
  // This fixture does not reset slot volumes as SoundPlayer does, so the test undoes its own
  // change.
  g_SoundVolume.m_nSlotVolume[SpeechSlot] = 0;
}

}  // namespace
