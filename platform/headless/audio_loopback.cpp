// The headless audio device: OpenAL Soft's loopback device, rendered on virtual time. Each
// span the clock moves over is rendered to exactly its frames, so the mix lines up with the
// trace's times; TARVEL_AUDIO_OUT receives the whole stereo mix as a WAV file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace plat {
namespace audio_detail {
namespace {

using RenderFn = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);
using OpenLoopbackFn = ALCdevice*(ALC_APIENTRY*)(const ALCchar*);

struct Loopback {
  ALCdevice* device = nullptr;
  RenderFn render = nullptr;
  int timeListener = 0;
  bool capture = false;
  std::vector<int16_t> captured;
  std::FILE* wav = nullptr;
  uint32_t wavFrames = 0;
  float limitGain = 1.0f;  // the output limiter's gain, 1 while the mix stays under its ceiling
  bool unheard = false;    // nobody takes the mix: no HRTF
};

Loopback& L() {
  static Loopback* l = new Loopback;  // outlives every static that might still play at exit
  return *l;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void WriteWavHeader() {
  auto& l = L();
  if (!l.wav) return;
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                   16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                   'd', 'a', 't', 'a', 0, 0, 0, 0};
  uint32_t dataBytes = l.wavFrames * 4u;
  PutLe32(h + 4, 36 + dataBytes);
  PutLe32(h + 24, detail::kLoopbackRate);
  PutLe32(h + 28, detail::kLoopbackRate * 4u);
  PutLe32(h + 40, dataBytes);
  long at = std::ftell(l.wav);
  std::fseek(l.wav, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, l.wav);
  std::fseek(l.wav, at < 44 ? 44 : at, SEEK_SET);
}

void Emit(const int16_t* samples, uint32_t frames) {
  auto& l = L();
  if (l.capture) l.captured.insert(l.captured.end(), samples, samples + frames * 2);
  if (l.wav) {
    // The file is little-endian, as is every machine this runs on.
    std::fwrite(samples, 4, frames, l.wav);
    l.wavFrames += frames;
  }
}

// Engines, a crash and the commentary summed can pass full scale. Rather than clip, the gain
// of both channels drops at once to keep the frame under the ceiling and comes back over
// about 50 ms. A mix that stays under the ceiling comes out sample for sample as rendered,
// with no delay.
void LimitToShort(const float* in, int16_t* out, uint32_t frames) {
  constexpr float kCeiling = 32000.0f / 32768.0f;  // about -0.2 dBFS
  static const float kRelease = 1.0f - std::exp(-1.0f / (0.05f * detail::kLoopbackRate));
  float& g = L().limitGain;
  for (uint32_t i = 0; i < frames; ++i) {
    const float peak = std::max(std::fabs(in[2 * i]), std::fabs(in[2 * i + 1]));
    if (peak * g > kCeiling) g = kCeiling / peak;
    for (int c = 0; c < 2; ++c) {
      const float v = std::clamp(in[2 * i + c] * g * 32768.0f, -32768.0f, 32767.0f);
      out[2 * i + c] = static_cast<int16_t>(std::lrint(v));
    }
    g += (1.0f - g) * kRelease;
  }
}

void EmitSilence(uint32_t frames) {
  std::vector<int16_t> zero(4096 * 2, 0);
  while (frames) {
    uint32_t n = frames < 4096 ? frames : 4096;
    Emit(zero.data(), n);
    frames -= n;
  }
}

void FinishWav() {
  auto& l = L();
  if (!l.wav) return;
  WriteWavHeader();
  std::fclose(l.wav);
  l.wav = nullptr;
}

}  // namespace

OpenedDevice OpenLoopbackDevice() {
  OpenedDevice out;
  // Stands for a machine without a sound card, so a run can show what the player is told.
  if (IsHeadless() && Env("TARVEL_AUDIO_FAIL") == "nodevice") {
    std::fprintf(stderr, "audio: no sound device could be opened; the game runs silently\n");
    return out;
  }
  auto openFn = reinterpret_cast<OpenLoopbackFn>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<RenderFn>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openFn || !render) {
    std::fprintf(stderr, "audio: OpenAL has no loopback device; the run is silent\n");
    return out;
  }
  ALCdevice* dev = openFn(nullptr);
  if (!dev) return out;
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, detail::kLoopbackRate, ALC_HRTF_SOFT, L().unheard ? ALC_FALSE : ALC_TRUE,
                          // The mix comes out in float and is limited here (LimitToShort):
                          // OpenAL's own limiter would delay the whole mix by its look-ahead.
                          ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
  NotingLargeBlocks made;
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  // Nothing mixes here until the service renders, so the voice table's untouched pages can
  // go at once (as on the real device), and every headless mix is heard through that.
  if (ctx) made.GiveBackZeroPages();
  if (!ctx) {
    alcCloseDevice(dev);
    out.setupFailed = true;
    return out;
  }
  L().render = render;
  L().limitGain = 1.0f;
  out.device = dev;
  out.context = ctx;
  out.loopback = true;
  return out;
}

void LoopbackStarted(ALCdevice* device) {
  auto& l = L();
  l.device = device;
  // The mix covers the whole run: what passed before the device opened was silence.
  std::string path = Env("TARVEL_AUDIO_OUT");
  if (!path.empty() && !l.wav && IsHeadless()) {
    l.wav = std::fopen(path.c_str(), "wb");
    if (l.wav) {
      l.wavFrames = 0;
      WriteWavHeader();
      EmitSilence(ElapsedMs() * static_cast<uint32_t>(detail::kLoopbackRate / 1000));
    }
  }
  if (!l.timeListener) {
    l.timeListener = AddTimeListener([](uint32_t from, uint32_t to) {
      detail::RenderAudioFrames((to - from) * static_cast<uint32_t>(detail::kLoopbackRate / 1000));
    });
  }
}

void LoopbackStopping() {
  auto& l = L();
  if (l.timeListener) RemoveTimeListener(l.timeListener);
  l.timeListener = 0;
  l.device = nullptr;
  FinishWav();
}

}  // namespace audio_detail

namespace detail {

void RenderAudioFrames(uint32_t frames) {
  auto& l = audio_detail::L();
  if (!l.device || !l.render) {
    audio_detail::EmitSilence(frames);
    return;
  }
  float mixed[1024 * 2];
  int16_t buf[1024 * 2];
  while (frames) {
    uint32_t n = frames < 1024 ? frames : 1024;
    {
      // The music thread's calls wait while a piece of the mix is made.
      std::lock_guard g(audio_detail::AudioLock());
      if (!l.device) {
        audio_detail::EmitSilence(frames);
        break;
      }
      l.render(l.device, mixed, static_cast<ALCsizei>(n));
      audio_detail::LimitToShort(mixed, buf, n);
      audio_detail::Emit(buf, n);
    }
    frames -= n;
    // Between pieces the stream's owner refills what has played, so a stream never runs dry
    // however long the span.
    audio_detail::PollStreams();
  }
  if (l.wav) audio_detail::WriteWavHeader();
}

void SetMixUnheard(bool unheard) { audio_detail::L().unheard = unheard; }

void SetAudioCapture(bool on) {
  auto& l = audio_detail::L();
  l.capture = on;
  if (!on) l.captured.clear();
}

std::vector<int16_t> TakeAudioCapture() {
  auto& l = audio_detail::L();
  std::vector<int16_t> out;
  out.swap(l.captured);
  return out;
}

}  // namespace detail
}  // namespace plat
