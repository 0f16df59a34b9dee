/*
 * Supplies a weak, empty destructor that a strong definition overrides.
 */
#include "platform/audio.h"

namespace plat {
__attribute__((weak)) SoundBuffer::~SoundBuffer() {}
}  // namespace plat
