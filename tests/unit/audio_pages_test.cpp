// The voice table's untouched pages go back to the system; what the blocks hold stays.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio_pages.h"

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
  const size_t bytes = 3 * 1024 * 1024 + 100;  // ends inside a page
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

}  // namespace
