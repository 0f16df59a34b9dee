// The real audio device: OpenAL Soft's default playback device, about 10 ms periods
// (alsoft.conf beside the binary), HRTF and the output limiter on for the race.
#include <array>
#include <cstdio>

#include "platform/audio_internal.h"

namespace plat::audio_detail {

namespace {
// The limiter keeps a full mix (engines, a crash and the commentary at once) from clipping.
// The period itself comes from the alsoft.conf shipped beside the binary: this OpenAL takes
// it from there, not from ALC_REFRESH.
// No effect sends: the game uses no effects, and each of the context's voices would keep
// per-channel state for every send.
std::array<ALCint, 9> Attributes(bool spatial) {
  const ALCint on = spatial ? ALC_TRUE : ALC_FALSE;
  return {ALC_HRTF_SOFT, on, ALC_REFRESH, 100, ALC_OUTPUT_LIMITER_SOFT, on, ALC_MAX_AUXILIARY_SENDS, 0, 0};
}
}  // namespace

bool ResetRealDevice(ALCdevice* device, bool spatial) {
  if (!alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) return false;
  auto reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
  const auto attrs = Attributes(spatial);
  return reset && reset(device, attrs.data()) == ALC_TRUE;
}

OpenedDevice OpenRealDevice(bool spatial) {
  OpenedDevice out;
  // OpenAL does not fall back to its null backend when there is no sound card: the caller
  // then runs silently.
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) {
    std::fprintf(stderr, "audio: no sound device could be opened; the game runs silently\n");
    return out;
  }
  const auto attrs = Attributes(spatial);
  NotingLargeBlocks made;
  ALCcontext* ctx = alcCreateContext(dev, attrs.data());
  if (ctx && alcIsExtensionPresent(dev, "ALC_SOFT_pause_device")) {
    // The mixer is stopped while the voice table's untouched pages are given back.
    auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(dev, "alcDevicePauseSOFT"));
    auto resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(dev, "alcDeviceResumeSOFT"));
    if (pause && resume) {
      pause(dev);
      made.GiveBackZeroPages();
      resume(dev);
    }
  }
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
