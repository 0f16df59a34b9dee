// The pages of OpenAL's voice table that no voice has used, given back to the system.
#pragma once
#include <cstddef>

namespace plat::audio_detail {

// Notes the blocks of 1 MiB or more this thread allocates through aligned_alloc while it
// stands (OpenAL's voice table when a context is made). GiveBackZeroPages returns the bytes of those blocks' pages that hold
// only zeros to the system; nothing may write to the blocks meanwhile (the device stopped).
class NotingLargeBlocks {
 public:
  NotingLargeBlocks();
  ~NotingLargeBlocks();
  NotingLargeBlocks(const NotingLargeBlocks&) = delete;
  NotingLargeBlocks& operator=(const NotingLargeBlocks&) = delete;
  size_t GiveBackZeroPages();
};

}  // namespace plat::audio_detail
