// OpenAL Soft makes the table of all its voices when a context is made (256 of them, fixed,
// whatever the context asks for) and zero-fills it: 7.4 MiB resident, of which a race uses
// the first few dozen voices. The blocks OpenAL allocates while a context is made are noted
// here, and the pages of them that still hold only zeros are given back: they read as zeros
// again, and a voice takes pages anew only when it first plays.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/audio_pages.h"

namespace plat::audio_detail {
namespace {

struct Block {
  uintptr_t at = 0;
  size_t bytes = 0;
};
// Only the thread that makes the context notes, and only its own allocations.
thread_local bool t_noting = false;
thread_local std::array<Block, 8> t_blocks;
thread_local size_t t_count = 0;

// Small blocks are not worth a look: the voice table is one block of megabytes.
constexpr size_t kWorthNoting = 1u << 20;

// A block let go before its pages are looked at may be read here: what it holds is only
// compared, never trusted.
__attribute__((no_sanitize("address"))) bool AllZero(const uint64_t* p, size_t words) {
  for (size_t i = 0; i < words; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace

NotingLargeBlocks::NotingLargeBlocks() {
  t_count = 0;
  t_noting = true;
}

NotingLargeBlocks::~NotingLargeBlocks() { t_noting = false; }

size_t NotingLargeBlocks::GiveBackZeroPages() {
  const bool was = t_noting;
  t_noting = false;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  size_t given = 0;
  for (size_t b = 0; b < t_count; ++b) {
    // Whole pages inside the block only: its first and last may be shared with others.
    uintptr_t at = (t_blocks[b].at + page - 1) & ~(page - 1);
    const uintptr_t end = (t_blocks[b].at + t_blocks[b].bytes) & ~(page - 1);
    // A block let go again while the context was made may be unmapped by now.
    unsigned char resident[1];
    if (at >= end || mincore(reinterpret_cast<void*>(at), page, resident) != 0 ||
        mincore(reinterpret_cast<void*>(end - page), page, resident) != 0)
      continue;
    // Each run of zero pages goes back in one call.
    uintptr_t run = at;
    auto giveRun = [&](uintptr_t upTo) {
      if (upTo > run && madvise(reinterpret_cast<void*>(run), upTo - run, MADV_DONTNEED) == 0) given += upTo - run;
    };
    for (; at < end; at += page) {
      if (AllZero(reinterpret_cast<const uint64_t*>(at), page / sizeof(uint64_t))) continue;
      giveRun(at);
      run = at + page;
    }
    giveRun(end);
  }
  t_noting = was;
  return given;
}

}  // namespace plat::audio_detail

// OpenAL Soft allocates through aligned_alloc; the program's own definition comes before the C
// library's for every library it loads, and hands each call on to the next definition.
extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept {
  using Fn = void* (*)(size_t, size_t);
  static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "aligned_alloc"));
  if (!next) return nullptr;
  void* p = next(alignment, size);
  using namespace plat::audio_detail;
  if (t_noting && p && size >= kWorthNoting && t_count < t_blocks.size())
    t_blocks[t_count++] = {reinterpret_cast<uintptr_t>(p), size};
  return p;
}
