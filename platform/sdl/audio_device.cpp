// The real audio device: OpenAL Soft's default playback device, HRTF on, about 10 ms periods
// (alsoft.conf beside the binary), output limiter on.
#include <cstdio>

#include "platform/audio_internal.h"

namespace plat::audio_detail {

OpenedDevice OpenRealDevice() {
  OpenedDevice out;
  // OpenAL does not fall back to its null backend when there is no sound card: the caller
  // then runs silently.
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) {
    std::fprintf(stderr, "audio: no sound device could be opened; the game runs silently\n");
    return out;
  }
  // The limiter keeps a full mix (engines, a crash and the commentary at once) from
  // clipping. The period itself comes from the alsoft.conf shipped beside the binary: this
  // OpenAL takes it from there, not from ALC_REFRESH.
  const ALCint attrs[] = {ALC_HRTF_SOFT, ALC_TRUE, ALC_REFRESH, 100, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  if (!ctx) {
    std::fprintf(stderr, "audio: the sound device gave no context; the game runs silently\n");
    alcCloseDevice(dev);
    out.setupFailed = true;
    return out;
  }
  out.device = dev;
  out.context = ctx;
  return out;
}

}  // namespace plat::audio_detail
