// The voice table's untouched pages go back to the system, what the blocks hold stays, and a
// device with every voice taken skips the next sound.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_pages.h"
#include "sound_fixture.h"

namespace {

using plat::audio_detail::NotingLargeBlocks;

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// Whether each page the block covers whole is resident.
std::vector<bool> Resident(const unsigned char* p, size_t bytes) {
  auto first = (reinterpret_cast<uintptr_t>(p) + kPage - 1) / kPage * kPage;
  auto end = (reinterpret_cast<uintptr_t>(p) + bytes) / kPage * kPage;
  std::vector<unsigned char> v((end - first) / kPage);
  EXPECT_EQ(mincore(reinterpret_cast<void*>(first), end - first, v.data()), 0);
  std::vector<bool> out;
  for (unsigned char c : v) out.push_back(c & 1);
  return out;
}

TEST(VoicePages, OnlyWholeZeroPagesOfBlocksNotedGoAndEveryByteStays) {
  const size_t bytes = 3 * 1024 * 1024 + 112;  // ends inside a page (a multiple of the alignment)
  unsigned char* noted;
  unsigned char* small;
  {
    NotingLargeBlocks made;
    noted = static_cast<unsigned char*>(aligned_alloc(16, bytes));
    small = static_cast<unsigned char*>(aligned_alloc(16, 64 * 1024));
    ASSERT_NE(noted, nullptr);
    ASSERT_NE(small, nullptr);
    std::memset(noted, 0, bytes);
    std::memset(small, 0, 64 * 1024);
    // Marks on the first and last byte (pages shared with whatever lies around), and one
    // in the middle of a whole page.
    noted[0] = 1;
    noted[bytes - 1] = 2;
    noted[bytes / 2] = 3;
    const std::vector<unsigned char> before(noted, noted + bytes);
    const size_t given = made.GiveBackZeroPages();
    const std::vector<bool> resident = Resident(noted, bytes);
    // Every whole page but the one marked in the middle.
    EXPECT_EQ(given, (resident.size() - 1) * kPage);
    size_t still = 0;
    for (bool r : resident) still += r;
    EXPECT_EQ(still, 1u);
    EXPECT_EQ(std::memcmp(before.data(), noted, bytes), 0);
    // Written again, a page given back holds what is written.
    noted[kPage * 5] = 7;
    EXPECT_EQ(noted[kPage * 5], 7);
    EXPECT_EQ(noted[kPage * 5 + 1], 0);
  }
  // Blocks from outside the noting, or too small to be worth it, are left resident.
  unsigned char* other = static_cast<unsigned char*>(aligned_alloc(16, 2 * 1024 * 1024));
  ASSERT_NE(other, nullptr);
  std::memset(other, 0, 2 * 1024 * 1024);
  {
    NotingLargeBlocks made;
    EXPECT_EQ(made.GiveBackZeroPages(), 0u);
  }
  for (bool r : Resident(other, 2 * 1024 * 1024)) EXPECT_TRUE(r);
  for (bool r : Resident(small, 64 * 1024)) EXPECT_TRUE(r);
  std::free(other);
  std::free(small);
  std::free(noted);
}

TEST(VoicePages, ABlockLetGoBeforeTheLookIsSkipped) {
  // Larger than any block the C library keeps in its heap: freeing it unmaps it (under the
  // address sanitizer it is kept aside instead, and may be given back).
  const size_t bytes = 40 * 1024 * 1024;
  NotingLargeBlocks made;
  void* p = aligned_alloc(4096, bytes);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0, bytes);
  std::free(p);
  made.GiveBackZeroPages();  // reads nothing that is gone
}

class VoicesRunOut : public soundtest::LoopbackTest {};

TEST_F(VoicesRunOut, ASoundWithNoVoiceLeftIsSkippedAndWhatPlaysGoesOn) {
  ASSERT_NE(plat::OpenAudioDevice(), nullptr);
  std::vector<int16_t> tone(22050);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(8000 * std::sin(i * 0.125));
  const plat::PcmFormat fmt{22050, 16};
  auto make = [&] { return plat::SoundBuffer::Create(plat::VoiceKind::Positional, fmt, tone.data(), tone.size() * 2); };
  plat::SoundBuffer engine = make();
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine.Play(true));
  // Far more sounds than the device has voices: the last ones find none.
  std::vector<plat::SoundBuffer> more;
  for (int i = 0; i < 400; ++i) more.push_back(make());
  const auto made = static_cast<size_t>(std::count_if(more.begin(), more.end(), [](auto& b) { return bool(b); }));
  ASSERT_LT(made, more.size());
  plat::SoundBuffer& none = more.back();
  EXPECT_FALSE(none);
  EXPECT_FALSE(none.Play(false));
  none.FadeOut(50);
  // A fade-out takes a voice of its own: with none left the sound just stops.
  more.front().Play(false);
  more.front().FadeOut(50);
  EXPECT_GT(soundtest::Rms(soundtest::Mix::Render(0.2).left), 100.0);  // the engine still sounds
  engine.Stop();
  EXPECT_LT(soundtest::Rms(soundtest::Mix::Render(0.1).left, 2400), 1.0);
  // A voice let go is there for the next sound.
  more.front().Release();
  plat::SoundBuffer next = make();
  EXPECT_TRUE(next);
}

}  // namespace
