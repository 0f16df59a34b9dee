// Shared between the audio service and its two device backends.
#pragma once
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <mutex>

#include "platform/audio_pages.h"

namespace plat::audio_detail {

// The device and context a backend opened; null device when it could not.
struct OpenedDevice {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  bool setupFailed = false;  // a device was there but gave no context
};

// Real backend: the default playback device, with HRTF and the limiter when `spatial`; null
// device without a sound card.
OpenedDevice OpenRealDevice(bool spatial);
// Sets HRTF and the limiter of an open real device anew; false when the device cannot.
bool ResetRealDevice(ALCdevice* device, bool spatial);
// Loopback backend: stereo 16-bit at detail::kLoopbackRate with HRTF, rendered on demand.
OpenedDevice OpenLoopbackDevice();
// Called by the service once the loopback context is current (starts the time listener).
void LoopbackStarted(ALCdevice* device);
// Called before the loopback device closes.
void LoopbackStopping();
// The audio service's one lock: every AL call of the run is made holding it, so the headless
// render on the window's thread never meets a call from the music thread half-way.
std::recursive_mutex& AudioLock();
// Reports the streams' played blocks (takes the lock itself; never call it holding it).
void PollStreams();

}  // namespace plat::audio_detail
