// The audio service over OpenAL Soft. One source per positional buffer; a stereo buffer is
// two sources, one per output channel, each playing the samples on its own side through
// direct channels (no HRTF, no panning law of OpenAL's), so pan and volume are exact gains.
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/audio_internal.h"
#include "platform/harness.h"
#include "platform/platform.h"

namespace plat {

// Has no content: callers get the address of State::deviceToken as a sign that a device is open,
// and null otherwise.
class AudioDevice {};

namespace {

struct Voice {
  VoiceKind kind = VoiceKind::Positional;
  PcmFormat fmt;
  std::vector<uint8_t> data;
  ALuint src[2] = {0, 0};
  ALuint buf[2] = {0, 0};
  int nsrc = 1;
  bool dirty = false;   // data changed since the last upload
  bool hold = false;    // changes wait for the next play instead of reaching what sounds
  size_t playBytes = SIZE_MAX;  // how much of the data is sent and heard
  // The bytes that go to the device: whole samples, at least one.
  size_t Sent() const {
    const size_t unit = fmt.bitsPerSample / 8;
    return std::max(unit, std::min(data.size(), playBytes) / unit * unit);
  }
  bool looping = false;
  int volume = 0;
  int pan = 0;
  uint32_t freq = 0;
  bool positioned = false;
  // A voice the game never gave a velocity moves with the listener: only what is given one
  // (the engines) is shifted by Doppler, the rest keeps its pitch however fast the player drives.
  bool ownVelocity = false;
};

// One streaming voice: blocks queued on one source, in order.
struct Stream {
  PcmFormat fmt;
  ALuint src = 0;
  std::shared_ptr<AudioStream::Notify> notify;
  struct Block {
    int index = 0;
    ALuint buf = 0;  // 0: an empty block, reported once those before it have played
  };
  std::deque<Block> queued;
  std::vector<ALuint> spare;  // AL buffers that have played, ready for the next block
  bool paused = false;
  int volume = 0;
};

struct State {
  std::recursive_mutex lock;
  std::map<int, Stream> streams;
  int nextStream = 1;
  // Real device: played blocks are noticed by this thread (headless: by the render).
  // It sleeps on pollWake while no stream has blocks to play out.
  std::thread poller;
  std::atomic<bool> polling{false};
  std::mutex pollLock;  // taken after `lock`, never the other way round
  std::condition_variable pollWake;
  bool pollWork = false;
  audio_detail::OpenedDevice dev;
  bool tried = false;
  bool forceLoopback = false;
  bool forceReal = false;
  bool hrtf = false;
  AudioOpenError error = AudioOpenError::None;
  std::map<int, Voice> voices;
  ALfloat listenerVelocity[3] = {0, 0, 0};  // in AL's coordinates
  // The listener outlives the device: a device opened again hears with the same factor.
  float dopplerFactor = 1.0f;
  std::vector<Voice> fading;  // fade-outs of voices stopped or let go, until they have played
  int nextId = 1;
  AudioDevice deviceToken;
  AudioListener listener;
  // The real device stops mixing while nothing sounds (the watcher pauses it) and starts
  // again before the next sound starts.
  bool spatial = true;
  bool paused = false;
  LPALCDEVICEPAUSESOFT pauseFn = nullptr;
  LPALCDEVICERESUMESOFT resumeFn = nullptr;
  std::chrono::steady_clock::time_point lastSound;
  std::thread watcher;
  std::mutex watchLock;  // taken after `lock`, never the other way round
  std::condition_variable watchWake;
  bool watching = false;
  bool woken = false;
};

State& S() {
  static State* s = new State;  // never destroyed: players in statics still call at exit
  return *s;
}

void Wake();

// Hundredths of a decibel to linear gain: 0 gives 1.0, -600 about 0.5 and -2000 gives 0.1.
float GainOf(int hundredthsDb) { return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0)); }

// Pan lowers the side turned away from and leaves the other at the voice's volume. With volume
// -600 and pan 1000 the right side gets about 0.50 and the left 0.50 * 0.32, about 0.16.
void ApplyGain(Voice& v) {
  float g = GainOf(v.volume);
  if (v.kind == VoiceKind::Positional) {
    alSourcef(v.src[0], AL_GAIN, g);
    return;
  }
  float left = g, right = g;
  if (v.pan > 0) left *= GainOf(-v.pan);
  if (v.pan < 0) right *= GainOf(v.pan);
  alSourcef(v.src[0], AL_GAIN, left);
  alSourcef(v.src[1], AL_GAIN, right);
}

// The first source speaks for both sides of a stereo voice, because they are started, paused and
// stopped together.
ALenum StateOf(const Voice& v) {
  ALint st = AL_INITIAL;
  alGetSourcei(v.src[0], AL_SOURCE_STATE, &st);
  return st;
}

// Puts the voice's samples into its AL buffers; the sources must not be playing them.
void Upload(Voice& v) {
  const bool eight = v.fmt.bitsPerSample == 8;
  const ALsizei rate = static_cast<ALsizei>(v.fmt.samplesPerSec);
  // OpenAL refuses new data for a buffer that is still attached to a source, so the buffers are
  // taken off first and put back at the end.
  for (int i = 0; i < v.nsrc; ++i) alSourcei(v.src[i], AL_BUFFER, 0);
  const size_t sent = v.Sent();
  if (v.kind == VoiceKind::Positional) {
    alBufferData(v.buf[0], eight ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16, v.data.data(), static_cast<ALsizei>(sent),
                 rate);
  } else {
    // Side 0 carries the samples on the left only, side 1 on the right only.
    const size_t unit = eight ? 1 : 2;
    const size_t frames = sent / unit;
    // Two-channel copy, rebuilt for each side. Samples A, B become A, silence, B, silence for side
    // 0 and silence, A, silence, B for side 1.
    std::vector<uint8_t> st(frames * unit * 2);
    for (int side = 0; side < 2; ++side) {
      for (size_t f = 0; f < frames; ++f) {
        uint8_t* out = &st[f * unit * 2];
        const uint8_t* in = &v.data[f * unit];
        uint8_t* on = out + side * unit;
        uint8_t* off = out + (1 - side) * unit;
        std::memcpy(on, in, unit);
        // 8-bit samples are unsigned with their middle at 128, so a zero there would be a full
        // swing and not silence.
        if (eight) *off = 128; else std::memset(off, 0, unit);
      }
      alBufferData(v.buf[side], eight ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16, st.data(),
                   static_cast<ALsizei>(st.size()), rate);
    }
  }
  for (int i = 0; i < v.nsrc; ++i) alSourcei(v.src[i], AL_BUFFER, static_cast<ALint>(v.buf[i]));
  v.dirty = false;
}

// Re-uploads changed samples; a voice that is playing goes on from where it was.
void Sync(Voice& v) {
  if (!v.dirty) return;
  ALenum st = StateOf(v);
  ALint offset = 0;
  alGetSourcei(v.src[0], AL_SAMPLE_OFFSET, &offset);
  if (st == AL_PLAYING || st == AL_PAUSED) alSourceStopv(v.nsrc, v.src);
  Upload(v);
  const ALint frames = static_cast<ALint>(v.Sent() / (v.fmt.bitsPerSample / 8));
  if ((st == AL_PLAYING || st == AL_PAUSED) && offset < frames) {
    for (int i = 0; i < v.nsrc; ++i) alSourcei(v.src[i], AL_SAMPLE_OFFSET, offset);
    if (st == AL_PLAYING) {
      Wake();
      alSourcePlayv(v.nsrc, v.src);
    } else {
      alSourcePausev(v.nsrc, v.src);
    }
  }
}

void FreeVoice(Voice& v);

// Makes the voice's sources and buffers and uploads its samples; false (nothing left
// allocated) when the device refuses.
bool NewVoice(Voice& v) {
  // Clears any error left by earlier calls, so that the checks below see just their own.
  alGetError();
  alGenSources(v.nsrc, v.src);
  if (alGetError() != AL_NO_ERROR) return false;
  alGenBuffers(v.nsrc, v.buf);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteSources(v.nsrc, v.src);
    return false;
  }
  for (int i = 0; i < v.nsrc; ++i) {
    // Relative to the listener and at its origin: a voice without a position is heard at full gain
    // wherever the listener stands.
    alSourcei(v.src[i], AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v.src[i], AL_POSITION, 0, 0, 0);
    if (v.kind == VoiceKind::Stereo) alSourcei(v.src[i], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  }
  if (v.kind == VoiceKind::Positional) {
    // With the inverse clamped model these give full gain up to distance 1, 1/2 at distance 2 and
    // 1/3 from distance 3 onwards.
    alSourcef(v.src[0], AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(v.src[0], AL_MAX_DISTANCE, 3.0f);
    alSourcef(v.src[0], AL_ROLLOFF_FACTOR, 1.0f);
  }
  Upload(v);
  // Catches failures of the source settings as well as of the upload. By now both sources and
  // buffers exist, so FreeVoice can take all of them back.
  if (alGetError() != AL_NO_ERROR) {
    FreeVoice(v);
    return false;
  }
  ApplyGain(v);
  return true;
}

// Frees the fade-outs that have played out.
void ReapFades() {
  // Runs from Create and FadeOut, so a finished fade keeps its sources until one of those calls or
  // the closing of the device. Going backwards keeps the indices still to be visited valid after
  // an erase.
  auto& f = S().fading;
  for (size_t i = f.size(); i-- > 0;)
    if (StateOf(f[i]) != AL_PLAYING) {
      FreeVoice(f[i]);
      f.erase(f.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The next `ms` of a playing voice, from where it plays, on a voice of their own that falls
// to silence: what the ear hears when the voice is stopped or let go, in place of a step.
void StartFade(Voice& v, int ms) {
  if (ms <= 0 || StateOf(v) != AL_PLAYING) return;
  const bool eight = v.fmt.bitsPerSample == 8;
  const size_t unit = eight ? 1 : 2;
  ALint at = 0;
  alGetSourcei(v.src[0], AL_SAMPLE_OFFSET, &at);
  const size_t frames = v.data.size() / unit, from = std::min(static_cast<size_t>(std::max(at, 0)), frames);
  const size_t n = std::min(frames - from, static_cast<size_t>(v.freq) * static_cast<size_t>(ms) / 1000);
  if (n == 0) return;
  Voice t;
  t.kind = v.kind;
  t.fmt = v.fmt;
  t.nsrc = v.nsrc;
  t.volume = v.volume;
  t.pan = v.pan;
  t.freq = v.freq;
  t.data.resize(n * unit);
  for (size_t i = 0; i < n; ++i) {
    const double keep = static_cast<double>(n - i) / static_cast<double>(n + 1);
    if (eight) {
      t.data[i] = static_cast<uint8_t>(std::lround(128 + (v.data[from + i] - 128) * keep));
    } else {
      int16_t x;
      std::memcpy(&x, &v.data[(from + i) * 2], 2);
      const auto y = static_cast<int16_t>(std::lround(x * keep));
      std::memcpy(&t.data[i * 2], &y, 2);
    }
  }
  if (!NewVoice(t)) return;
  const float pitch = static_cast<float>(v.freq) / static_cast<float>(v.fmt.samplesPerSec);
  for (int i = 0; i < t.nsrc; ++i) alSourcef(t.src[i], AL_PITCH, pitch);
  if (v.positioned) {
    ALfloat x = 0, y = 0, z = 0;
    alGetSource3f(v.src[0], AL_POSITION, &x, &y, &z);
    alSourcei(t.src[0], AL_SOURCE_RELATIVE, AL_FALSE);
    alSource3f(t.src[0], AL_POSITION, x, y, z);
    // The tail keeps the voice's pitch: a step into Doppler as it fades would be heard.
    alGetSource3f(v.src[0], AL_VELOCITY, &x, &y, &z);
    alSource3f(t.src[0], AL_VELOCITY, x, y, z);
  }
  Wake();
  alSourcePlayv(t.nsrc, t.src);
  S().fading.push_back(std::move(t));
}

// Call with the lock held and use the pointer under that same lock: Release and CloseAudioDevice
// erase the voice. Gives null for an unknown id or when no device is open, which turns the
// SoundBuffer methods into harmless no-ops after a close.
Voice* Find(int id) {
  auto& s = S();
  if (!s.dev.context) return nullptr;
  auto it = s.voices.find(id);
  return it == s.voices.end() ? nullptr : &it->second;
}

// The order matters: a playing source can't let go of its buffer, and a buffer still attached to a
// source can't be deleted. The names stay in v, so the voice must be dropped afterwards.
void FreeVoice(Voice& v) {
  alSourceStopv(v.nsrc, v.src);
  for (int i = 0; i < v.nsrc; ++i) alSourcei(v.src[i], AL_BUFFER, 0);
  alDeleteSources(v.nsrc, v.src);
  alDeleteBuffers(v.nsrc, v.buf);
}

// Stopping and detaching frees the queued buffers from the source; they then join the spare ones
// and are deleted in one call. notify is left in place, so Close can still send its last report.
void FreeStream(Stream& st) {
  alSourceStop(st.src);
  alSourcei(st.src, AL_BUFFER, 0);
  alDeleteSources(1, &st.src);
  for (auto& b : st.queued)
    if (b.buf) st.spare.push_back(b.buf);
  st.queued.clear();
  if (!st.spare.empty()) alDeleteBuffers(static_cast<ALsizei>(st.spare.size()), st.spare.data());
  st.spare.clear();
}

using StreamReport = std::tuple<std::shared_ptr<AudioStream::Notify>, StreamEvent, int, int>;

// Must run without the lock. Each report shares ownership of its callback, so the callback stays
// alive even if its stream is erased in the meantime.
void Deliver(const std::vector<StreamReport>& reports) {
  for (auto& [fn, ev, serial, block] : reports)
    if (fn && *fn) (*fn)(ev, serial, block);
}

// Takes the blocks that have played off the stream's source, in order (lock held).
void CollectDone(int serial, Stream& st, std::vector<StreamReport>& out) {
  // Counts the buffers at the head of the source's queue that have played. With A, an empty block
  // and B queued and a count of 1, A and the empty block are reported and B stays.
  ALint processed = 0;
  alGetSourcei(st.src, AL_BUFFERS_PROCESSED, &processed);
  while (!st.queued.empty()) {
    auto& b = st.queued.front();
    if (b.buf) {
      if (processed <= 0) break;
      ALuint got = 0;
      // Gives back the oldest buffer, which belongs to the front block, because Write adds to the
      // source and to queued in the same order.
      alSourceUnqueueBuffers(st.src, 1, &got);
      st.spare.push_back(got);
      --processed;
    } else if (st.paused) {
      break;
    }
    out.emplace_back(st.notify, StreamEvent::Done, serial, b.index);
    st.queued.pop_front();
  }
}

// Tells the poller whether any stream has blocks queued that will play out (lock held).
void NotePollWork() {
  auto& s = S();
  bool work = false;
  for (auto& [serial, st] : s.streams)
    if (!st.queued.empty() && !st.paused) work = true;
  std::lock_guard p(s.pollLock);
  s.pollWork = work;
  if (work) s.pollWake.notify_all();
}

// The poller looks again when the first block queued on any stream has played, a little
// after (the device notices at the end of its period), and never later than the shortest
// block lasts: the wave player's two blocks take turns and hold a second's worth of bytes, a
// quarter of a second of 16-bit stereo at the least, so one is refilled long before the other
// runs dry.
constexpr int kPollLeastMs = 10, kPollMostMs = 250, kPollAfterMs = 15, kPollIdleMs = 50;

// How long the poller may sleep before a block has played (lock held).
std::chrono::milliseconds UntilNextDone() {
  auto& s = S();
  int64_t ms = kPollMostMs;
  for (auto& [serial, st] : s.streams) {
    if (st.queued.empty() || st.paused) continue;
    const ALuint front = st.queued.front().buf;
    if (!front) {
      ms = 0;  // an empty block next, reported as soon as looked at
      continue;
    }
    ALint state = AL_INITIAL, offset = 0, size = 0, bits = 0, channels = 0, freq = 0;
    alGetSourcei(st.src, AL_SOURCE_STATE, &state);
    alGetSourcei(st.src, AL_SAMPLE_OFFSET, &offset);
    alGetBufferi(front, AL_SIZE, &size);
    alGetBufferi(front, AL_BITS, &bits);
    alGetBufferi(front, AL_CHANNELS, &channels);
    alGetBufferi(front, AL_FREQUENCY, &freq);
    const int64_t frameBytes = static_cast<int64_t>(bits / 8) * channels;
    if (state != AL_PLAYING || frameBytes <= 0 || freq <= 0) {
      ms = std::min<int64_t>(ms, kPollIdleMs);  // not started yet, or starved: looked at now and then
      continue;
    }
    const int64_t frames = size / frameBytes;
    ms = std::min<int64_t>(ms, std::max<int64_t>(0, frames - offset) * 1000 / freq + kPollAfterMs);
  }
  return std::chrono::milliseconds(std::clamp<int64_t>(ms, kPollLeastMs, kPollMostMs));
}

// Reports the blocks that have played; gives how long until the next may have.
std::chrono::milliseconds PollStreamsNow(bool mayWait) {
  auto& s = S();
  std::vector<StreamReport> reports;
  std::chrono::milliseconds next(kPollLeastMs);
  {
    std::unique_lock g(s.lock, std::defer_lock);
    if (mayWait) g.lock();
    else if (!g.try_lock()) return next;  // the device is being closed, or busy: next round
    if (!s.dev.context) return next;
    for (auto& [serial, st] : s.streams) CollectDone(serial, st, reports);
    NotePollWork();
    next = UntilNextDone();
  }
  // Outside the lock: the owner refills from its own thread while this one waits for it.
  Deliver(reports);
  return next;
}

void StartPoller() {
  auto& s = S();
  if (s.polling || s.dev.loopback) return;
  s.polling = true;
  s.poller = std::thread([] {
    auto& s = S();
    std::chrono::milliseconds wait(kPollLeastMs);
    while (s.polling) {
      {
        std::unique_lock p(s.pollLock);
        if (!s.pollWork) {
          s.pollWake.wait(p, [&] { return !s.polling || s.pollWork; });
          wait = std::chrono::milliseconds(kPollLeastMs);  // blocks newly queued: looked at soon
        }
        s.pollWake.wait_for(p, wait, [&] { return !s.polling.load(); });
      }
      if (s.polling) wait = PollStreamsNow(false);
    }
  });
}

void StopPoller() {
  auto& s = S();
  {
    std::lock_guard p(s.pollLock);
    s.polling = false;
    s.pollWake.notify_all();
  }
  if (s.poller.joinable()) s.poller.join();
}

// Whether any voice, fade-out or stream is playing (lock held).
bool AnythingSounds() {
  auto& s = S();
  for (auto& [id, v] : s.voices)
    if (StateOf(v) == AL_PLAYING) return true;
  for (auto& v : s.fading)
    if (StateOf(v) == AL_PLAYING) return true;
  for (auto& [id, st] : s.streams) {
    ALint state = AL_INITIAL;
    alGetSourcei(st.src, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

// Before anything starts to play (lock held): a paused device mixes again, from the sound's
// first sample on.
void Wake() {
  auto& s = S();
  if (!s.pauseFn) return;
  s.lastSound = std::chrono::steady_clock::now();
  if (!s.paused) return;
  s.resumeFn(s.dev.device);
  s.paused = false;
  std::lock_guard w(s.watchLock);
  s.woken = true;
  s.watchWake.notify_all();
}

// What sounded last is given this long to leave the device's periods before it pauses,
// counted from when the silence is first seen.
constexpr auto kPauseAfter = std::chrono::milliseconds(250);
// How often the watcher looks while something sounds (nothing pauses then) and once all is
// silent.
constexpr auto kWatchSounding = std::chrono::milliseconds(250), kWatchSilent = std::chrono::milliseconds(100);

void StartWatcher() {
  auto& s = S();
  if (s.dev.loopback || !alcIsExtensionPresent(s.dev.device, "ALC_SOFT_pause_device")) return;
  s.pauseFn = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(s.dev.device, "alcDevicePauseSOFT"));
  s.resumeFn = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(s.dev.device, "alcDeviceResumeSOFT"));
  if (!s.pauseFn || !s.resumeFn) {
    s.pauseFn = nullptr;
    return;
  }
  s.lastSound = std::chrono::steady_clock::now();
  s.watching = true;
  s.watcher = std::thread([] {
    auto& s = S();
    bool sleep = false;     // paused: nothing to look at until a sound wakes the device
    bool sounding = false;  // something sounded when last looked at
    for (;;) {
      {
        std::unique_lock w(s.watchLock);
        if (sleep) s.watchWake.wait(w, [&] { return !s.watching || s.woken; });
        else s.watchWake.wait_for(w, sounding ? kWatchSounding : kWatchSilent, [&] { return !s.watching; });
        if (!s.watching) return;
        s.woken = false;
      }
      // Never waits for the lock: the device may be closing, which joins this thread.
      std::unique_lock g(s.lock, std::try_to_lock);
      if (!g) {
        sleep = false;
        continue;
      }
      if (!s.paused) {
        const auto now = std::chrono::steady_clock::now();
        const bool was = sounding;
        sounding = AnythingSounds();
        if (sounding || was) {
          s.lastSound = now;
        } else if (now - s.lastSound >= kPauseAfter) {
          s.pauseFn(s.dev.device);
          s.paused = true;
        }
      }
      sleep = s.paused;
    }
  });
}

void StopWatcher() {
  auto& s = S();
  {
    std::lock_guard w(s.watchLock);
    s.watching = false;
    s.watchWake.notify_all();
  }
  if (s.watcher.joinable()) s.watcher.join();
  if (s.paused && s.resumeFn) s.resumeFn(s.dev.device);
  s.paused = false;
  s.pauseFn = nullptr;
  s.resumeFn = nullptr;
}

// Left-handed game coordinates to OpenAL's right-handed ones.
void ToAl(float& z) { z = -z; }

}  // namespace

AudioDevice* OpenAudioDevice() {
  auto& s = S();
  std::lock_guard g(s.lock);
  if (s.dev.context) return &s.deviceToken;
  if (s.tried) return nullptr;  // said once already; stay silent
  s.tried = true;
  s.dev = ((IsHeadless() && !s.forceReal) || s.forceLoopback) ? audio_detail::OpenLoopbackDevice()
                                             : audio_detail::OpenRealDevice(s.spatial);
  if (!s.dev.context) {
    s.error = s.dev.setupFailed ? AudioOpenError::SetupFailed : AudioOpenError::NoDevice;
    return nullptr;
  }
  s.error = AudioOpenError::None;
  alcMakeContextCurrent(s.dev.context);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alDopplerFactor(s.dopplerFactor);
  ALCint hrtf = 0;
  alcGetIntegerv(s.dev.device, ALC_HRTF_SOFT, 1, &hrtf);
  s.hrtf = hrtf != 0;
  if (s.dev.loopback) audio_detail::LoopbackStarted(s.dev.device);
  StartWatcher();
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    // At the run's end: the headless mix is written out and the device let go.
    AddShutdownHook([] { CloseAudioDevice(); });
  }
  return &s.deviceToken;
}

AudioOpenError LastAudioOpenError() {
  std::lock_guard g(S().lock);
  return S().error;
}

AudioDevice* CurrentAudioDevice() {
  auto& s = S();
  std::lock_guard g(s.lock);
  return s.dev.context ? &s.deviceToken : nullptr;
}

void CloseAudioDevice() {
  auto& s = S();
  std::lock_guard g(s.lock);
  if (!s.dev.context) return;
  StopPoller();
  StopWatcher();
  for (auto& [id, v] : s.voices) FreeVoice(v);
  s.voices.clear();
  for (auto& v : s.fading) FreeVoice(v);
  s.fading.clear();
  for (auto& [id, st] : s.streams) FreeStream(st);
  s.streams.clear();
  if (s.dev.loopback) audio_detail::LoopbackStopping();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s.dev.context);
  alcCloseDevice(s.dev.device);
  s.dev = {};
  s.tried = false;
  for (ALfloat& c : s.listenerVelocity) c = 0;
}

void SetAudioSpatial(bool on) {
  auto& s = S();
  std::lock_guard g(s.lock);
  if (s.spatial == on) return;
  s.spatial = on;
  if (!s.dev.context || s.dev.loopback) return;
  // A paused device is reset as it stands and stays paused.
  if (audio_detail::ResetRealDevice(s.dev.device, on)) {
    ALCint hrtf = 0;
    alcGetIntegerv(s.dev.device, ALC_HRTF_SOFT, 1, &hrtf);
    s.hrtf = hrtf != 0;
  }
}

AudioDeviceInfo GetAudioDeviceInfo() {
  auto& s = S();
  std::lock_guard g(s.lock);
  AudioDeviceInfo info;
  if (!s.dev.device) return info;
  info.open = true;
  info.loopback = s.dev.loopback;
  info.hrtf = s.hrtf;
  ALCint v = 0;
  alcGetIntegerv(s.dev.device, ALC_FREQUENCY, 1, &v);
  info.frequency = v;
  v = 0;
  alcGetIntegerv(s.dev.device, ALC_REFRESH, 1, &v);
  info.refresh = v;
  info.periodFrames = info.refresh > 0 ? info.frequency / info.refresh : 0;
  v = 0;
  alcGetIntegerv(s.dev.device, ALC_OUTPUT_LIMITER_SOFT, 1, &v);
  info.limiter = v != 0;
  info.paused = s.paused;
  return info;
}

// ---- buffers ----

SoundBuffer::~SoundBuffer() { Release(); }

// Frees the voice held so far, then takes over the other's id. Zeroing o.id_ leaves one owner, so
// the voice is not released twice.
SoundBuffer& SoundBuffer::operator=(SoundBuffer&& o) noexcept {
  if (this != &o) {
    Release();
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

SoundBuffer SoundBuffer::Create(VoiceKind kind, const PcmFormat& fmt, const void* data, size_t bytes) {
  auto& s = S();
  std::lock_guard g(s.lock);
  if (!s.dev.context) return SoundBuffer();
  if ((fmt.bitsPerSample != 8 && fmt.bitsPerSample != 16) || fmt.samplesPerSec == 0 || !data || bytes == 0) return SoundBuffer();
  if (bytes > (1u << 30)) return SoundBuffer();
  Voice v;
  v.kind = kind;
  v.fmt = fmt;
  v.nsrc = kind == VoiceKind::Stereo ? 2 : 1;
  const size_t unit = fmt.bitsPerSample / 8;
  // AL takes whole samples only; a trailing half sample is padded with silence.
  size_t padded = (bytes + unit - 1) / unit * unit;
  v.data.assign(padded, fmt.bitsPerSample == 8 ? 128 : 0);
  std::memcpy(v.data.data(), data, bytes);
  v.freq = fmt.samplesPerSec;
  if (!NewVoice(v)) return SoundBuffer();
  if (kind == VoiceKind::Positional) alSourcefv(v.src[0], AL_VELOCITY, s.listenerVelocity);
  ReapFades();
  int id = s.nextId++;
  s.voices.emplace(id, std::move(v));
  return SoundBuffer(id);
}

SoundBuffer::operator bool() const {
  std::lock_guard g(S().lock);
  return Find(id_) != nullptr;
}

// The id is cleared even if the device has already been closed and the voice went with it.
void SoundBuffer::Release() {
  if (!id_) return;
  auto& s = S();
  std::lock_guard g(s.lock);
  if (Voice* v = Find(id_)) {
    FreeVoice(*v);
    s.voices.erase(id_);
  }
  id_ = 0;
}

VoiceKind SoundBuffer::Kind() const {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  return v ? v->kind : VoiceKind::Positional;
}

PcmFormat SoundBuffer::Format() const {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  return v ? v->fmt : PcmFormat{};
}

size_t SoundBuffer::Bytes() const {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  return v ? v->data.size() : 0;
}

// Points into the voice's own data, whose size is fixed after Create. It is valid until Release or
// CloseAudioDevice, and the lock is no longer held when the caller reads it.
const uint8_t* SoundBuffer::Data() const {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  return v ? v->data.data() : nullptr;
}

// Cuts the write at the end of the data and answers the bytes taken: 20 bytes at offset 90 of a
// 100-byte buffer give 10. An offset at or past the end gives 0.
size_t SoundBuffer::Write(size_t offset, const void* src, size_t n) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v || !src || offset >= v->data.size()) return 0;
  n = std::min(n, v->data.size() - offset);
  std::memcpy(v->data.data() + offset, src, n);
  v->dirty = true;
  // A playing voice gets the change at once unless writes are held. Otherwise dirty keeps it
  // waiting for the next Play or SetCurrentPosition.
  if (!v->hold && StateOf(*v) == AL_PLAYING) Sync(*v);
  return n;
}

// Sets raw bytes, so silence is 128 for 8-bit samples and 0 for 16-bit ones. Clipping and
// uploading work as in Write.
size_t SoundBuffer::Fill(size_t offset, size_t n, uint8_t byte) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v || offset >= v->data.size()) return 0;
  n = std::min(n, v->data.size() - offset);
  std::memset(v->data.data() + offset, byte, n);
  v->dirty = true;
  if (!v->hold && StateOf(*v) == AL_PLAYING) Sync(*v);
  return n;
}

void SoundBuffer::SetPlayLength(size_t bytes) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v || v->playBytes == bytes) return;
  v->playBytes = bytes;
  // Only marks the voice: a playing one keeps its old length until the next Sync. The data itself
  // is untouched, so a larger length brings the rest back.
  v->dirty = true;
}

// Letting go of the hold sends nothing by itself; changes made meanwhile stay marked and go out
// with the next Sync.
void SoundBuffer::HoldWrites(bool hold) {
  std::lock_guard g(S().lock);
  if (Voice* v = Find(id_)) v->hold = hold;
}

bool SoundBuffer::Play(bool loop) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v) return false;
  Sync(*v);
  v->looping = loop;
  for (int i = 0; i < v->nsrc; ++i) alSourcei(v->src[i], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  // Like the game's buffers, playing what already plays only changes the loop flag.
  if (StateOf(*v) != AL_PLAYING) {
    Wake();
    alSourcePlayv(v->nsrc, v->src);
  }
  return true;
}

void SoundBuffer::Stop() {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v) return;
  // A stopped buffer keeps its play position: pause, not stop.
  if (StateOf(*v) == AL_PLAYING) alSourcePausev(v->nsrc, v->src);
}

void SoundBuffer::FadeOut(int ms) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v) return;
  ReapFades();
  // The copy starts before the voice is paused, since StartFade reads the position of a playing
  // voice. The voice itself then rests where the fade began.
  StartFade(*v, ms);
  if (StateOf(*v) == AL_PLAYING) alSourcePausev(v->nsrc, v->src);
}

void SoundBuffer::SetCurrentPosition(size_t byte) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v) return;
  // Has to come before the offset is set: an upload detaches the buffer, and the new position
  // would be lost with it.
  Sync(*v);
  const size_t unit = v->fmt.bitsPerSample / 8;
  // Bytes to whole samples, rounded down: byte 7 of 16-bit data is sample 3.
  size_t frame = std::min(byte, v->data.size()) / unit;
  // A position at or past the part that is sent goes to the start, because OpenAL refuses an
  // offset outside the buffer.
  if (frame >= v->Sent() / unit) frame = 0;
  ALenum st = StateOf(*v);
  if (st == AL_STOPPED) {
    // A buffer that played to its end starts over from the position asked.
    alSourceRewindv(v->nsrc, v->src);
  }
  for (int i = 0; i < v->nsrc; ++i) alSourcei(v->src[i], AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
}

unsigned SoundBuffer::GetStatus() const {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v || StateOf(*v) != AL_PLAYING) return 0;
  // The looping bit is given just while the voice plays; a paused or finished looping voice
  // answers 0 above.
  return SOUND_STATUS_PLAYING | (v->looping ? SOUND_STATUS_LOOPING : 0u);
}

void SoundBuffer::SetVolume(int hundredthsDb) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v) return;
  // The clamped value is kept, so GetVolume can answer something other than what was passed in.
  v->volume = std::clamp(hundredthsDb, kVolumeMin, kVolumeMax);
  ApplyGain(*v);
}

int SoundBuffer::GetVolume() const {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  return v ? v->volume : 0;
}

void SoundBuffer::SetFrequency(uint32_t hz) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v) return;
  // Keeps the rate, and with it the pitch, above zero: 0 becomes 100.
  v->freq = std::clamp<uint32_t>(hz, 100, 200000);
  // Playback speed against the recorded rate: 22050 Hz samples set to 44100 play at pitch 2.0,
  // twice as fast and an octave higher.
  float pitch = static_cast<float>(v->freq) / static_cast<float>(v->fmt.samplesPerSec);
  for (int i = 0; i < v->nsrc; ++i) alSourcef(v->src[i], AL_PITCH, pitch);
}

uint32_t SoundBuffer::GetFrequency() const {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  return v ? v->freq : 0;
}

void SoundBuffer::SetPan(int pan) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  // A positional voice has one source and no separate gain for left and right, so the call is
  // ignored.
  if (!v || v->kind != VoiceKind::Stereo) return;
  v->pan = std::clamp(pan, kPanLeft, kPanRight);
  ApplyGain(*v);
}

int SoundBuffer::GetPan() const {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  return v ? v->pan : 0;
}

void SoundBuffer::SetPosition(float x, float y, float z) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v || v->kind != VoiceKind::Positional) return;
  // The first position moves the source from the listener's frame into the world; until then its
  // coordinates are read as relative to the listener.
  if (!v->positioned) {
    v->positioned = true;
    alSourcei(v->src[0], AL_SOURCE_RELATIVE, AL_FALSE);
  }
  ToAl(z);
  alSource3f(v->src[0], AL_POSITION, x, y, z);
}

void SoundBuffer::SetVelocity(float x, float y, float z) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v || v->kind != VoiceKind::Positional) return;
  v->ownVelocity = true;
  ToAl(z);
  alSource3f(v->src[0], AL_VELOCITY, x, y, z);
}

void SoundBuffer::SetDistances(float minDistance, float maxDistance) {
  std::lock_guard g(S().lock);
  Voice* v = Find(id_);
  if (!v || v->kind != VoiceKind::Positional) return;
  // The reference distance stays above zero and the maximum can't fall below it. With 5 and 2 both
  // become 5, and the gain then no longer changes with distance.
  minDistance = std::max(minDistance, 0.0001f);
  maxDistance = std::max(maxDistance, minDistance);
  alSourcef(v->src[0], AL_REFERENCE_DISTANCE, minDistance);
  alSourcef(v->src[0], AL_MAX_DISTANCE, maxDistance);
}

// ---- listener ----

AudioListener* GetAudioListener() {
  auto& s = S();
  std::lock_guard g(s.lock);
  return s.dev.context ? &s.listener : nullptr;
}

void AudioListener::SetPosition(float x, float y, float z) {
  std::lock_guard g(S().lock);
  if (!S().dev.context) return;
  ToAl(z);
  alListener3f(AL_POSITION, x, y, z);
}

void AudioListener::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz) {
  std::lock_guard g(S().lock);
  if (!S().dev.context) return;
  ToAl(fz);
  ToAl(tz);
  // OpenAL takes the forward vector first and the up vector second, in one array of six.
  const ALfloat o[6] = {fx, fy, fz, tx, ty, tz};
  alListenerfv(AL_ORIENTATION, o);
}

void AudioListener::SetVelocity(float x, float y, float z) {
  auto& s = S();
  std::lock_guard g(s.lock);
  if (!s.dev.context) return;
  ToAl(z);
  alListener3f(AL_VELOCITY, x, y, z);
  s.listenerVelocity[0] = x, s.listenerVelocity[1] = y, s.listenerVelocity[2] = z;
  for (auto& [id, v] : s.voices)
    if (v.kind == VoiceKind::Positional && !v.ownVelocity) alSource3f(v.src[0], AL_VELOCITY, x, y, z);
}

void AudioListener::SetDopplerFactor(float f) {
  auto& s = S();
  std::lock_guard g(s.lock);
  s.dopplerFactor = std::max(f, 0.0f);
  if (s.dev.context) alDopplerFactor(s.dopplerFactor);
}

// ---- streams ----

AudioStream::~AudioStream() { Close(); }

// Closes the stream held so far, with its Close report, before taking over the other's id.
AudioStream& AudioStream::operator=(AudioStream&& o) noexcept {
  if (this != &o) {
    Close();
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

// The Open report is delivered before this returns, so the callback knows the stream by its serial
// while the caller has no AudioStream yet. A failure gives an empty stream and no report.
AudioStream AudioStream::Open(const PcmFormat& fmt, Notify notify) {
  auto& s = S();
  std::vector<StreamReport> reports;
  AudioStream out;
  {
    std::lock_guard g(s.lock);
    if (!s.dev.context) return out;
    if ((fmt.bitsPerSample != 8 && fmt.bitsPerSample != 16) || fmt.samplesPerSec == 0) return out;
    Stream st;
    st.fmt = fmt;
    st.notify = std::make_shared<Notify>(std::move(notify));
    alGetError();
    alGenSources(1, &st.src);
    if (alGetError() != AL_NO_ERROR) return out;
    alSourcei(st.src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(st.src, AL_POSITION, 0, 0, 0);
    // Both channels carry the samples as they are: no HRTF, no panning law.
    alSourcei(st.src, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcef(st.src, AL_GAIN, 1.0f);
    int id = s.nextStream++;
    // The block number is -1 because the event concerns the stream as a whole.
    reports.emplace_back(st.notify, StreamEvent::Open, id, -1);
    s.streams.emplace(id, std::move(st));
    out.id_ = id;
    StartPoller();
  }
  // Runs after the lock is given up, so the callback can wait for another thread that uses the
  // audio service.
  Deliver(reports);
  return out;
}

AudioStream::operator bool() const {
  std::lock_guard g(S().lock);
  return S().dev.context && S().streams.count(id_) != 0;
}

namespace {
Stream* FindStream(int id) {
  auto& s = S();
  if (!s.dev.context) return nullptr;
  auto it = s.streams.find(id);
  return it == s.streams.end() ? nullptr : &it->second;
}
}  // namespace

bool AudioStream::Write(int block, const void* data, size_t bytes) {
  std::lock_guard g(S().lock);
  Stream* st = FindStream(id_);
  if (!st) return false;
  const bool eight = st->fmt.bitsPerSample == 8;
  const size_t unit = eight ? 1 : 2;
  const size_t frames = data ? bytes / unit : 0;
  Stream::Block b;
  b.index = block;
  if (frames > 0 && frames <= (1u << 28)) {
    std::vector<uint8_t> both(frames * unit * 2);
    const auto* in = static_cast<const uint8_t*>(data);
    for (size_t f = 0; f < frames; ++f) {
      std::memcpy(&both[f * unit * 2], in + f * unit, unit);
      std::memcpy(&both[f * unit * 2 + unit], in + f * unit, unit);
    }
    alGetError();
    if (!st->spare.empty()) {
      b.buf = st->spare.back();
      st->spare.pop_back();
    } else {
      alGenBuffers(1, &b.buf);
      if (alGetError() != AL_NO_ERROR) return false;
    }
    alBufferData(b.buf, eight ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16, both.data(),
                 static_cast<ALsizei>(both.size()), static_cast<ALsizei>(st->fmt.samplesPerSec));
    alSourceQueueBuffers(st->src, 1, &b.buf);
    if (alGetError() != AL_NO_ERROR) {
      st->spare.push_back(b.buf);
      return false;
    }
  }
  st->queued.push_back(b);
  NotePollWork();
  if (b.buf && !st->paused) {
    ALint state = AL_INITIAL;
    alGetSourcei(st->src, AL_SOURCE_STATE, &state);
    // A stream that ran dry starts again with the new block.
    if (state != AL_PLAYING) {
      Wake();
      alSourcePlay(st->src);
    }
  }
  return true;
}

void AudioStream::Pause() {
  std::lock_guard g(S().lock);
  Stream* st = FindStream(id_);
  if (!st) return;
  st->paused = true;
  alSourcePause(st->src);
  NotePollWork();
}

void AudioStream::Restart() {
  std::lock_guard g(S().lock);
  Stream* st = FindStream(id_);
  if (!st) return;
  st->paused = false;
  NotePollWork();
  ALint queued = 0;
  alGetSourcei(st->src, AL_BUFFERS_QUEUED, &queued);
  if (queued > 0) {
    Wake();
    alSourcePlay(st->src);
  }
}

void AudioStream::Reset() {
  std::lock_guard g(S().lock);
  Stream* st = FindStream(id_);
  if (!st) return;
  alSourceStop(st->src);
  alSourcei(st->src, AL_BUFFER, 0);
  for (auto& b : st->queued)
    if (b.buf) st->spare.push_back(b.buf);
  st->queued.clear();
  NotePollWork();
}

void AudioStream::Close() {
  if (!id_) return;
  auto& s = S();
  std::vector<StreamReport> reports;
  {
    std::lock_guard g(s.lock);
    if (Stream* st = FindStream(id_)) {
      FreeStream(*st);
      reports.emplace_back(st->notify, StreamEvent::Close, id_, -1);
      s.streams.erase(id_);
      NotePollWork();
    }
    id_ = 0;
  }
  Deliver(reports);
}

void AudioStream::SetVolume(int hundredthsDb) {
  std::lock_guard g(S().lock);
  Stream* st = FindStream(id_);
  if (!st) return;
  st->volume = std::clamp(hundredthsDb, kVolumeMin, kVolumeMax);
  alSourcef(st->src, AL_GAIN, GainOf(st->volume));
}

int AudioStream::GetVolume() const {
  std::lock_guard g(S().lock);
  Stream* st = FindStream(id_);
  return st ? st->volume : 0;
}

int AudioStream::Queued() const {
  std::lock_guard g(S().lock);
  Stream* st = FindStream(id_);
  // Counts blocks that have played but are not yet collected, and empty ones too.
  return st ? static_cast<int>(st->queued.size()) : 0;
}

namespace audio_detail {
// Hands out the lock that guards the whole State, so code outside this namespace can keep voices
// and streams still while it works.
std::recursive_mutex& AudioLock() { return S().lock; }
// Waits for the lock, unlike the poller thread, so a round is not skipped because the service is
// busy.
void PollStreams() { PollStreamsNow(true); }
}  // namespace audio_detail

namespace detail {
void UseLoopbackAudio() {
  auto& s = S();
  std::lock_guard g(s.lock);
  if (s.dev.context && !s.dev.loopback) CloseAudioDevice();
  s.forceLoopback = true;
  s.forceReal = false;
  s.tried = false;
}

void UseRealAudio() {
  auto& s = S();
  std::lock_guard g(s.lock);
  if (s.dev.context && s.dev.loopback) CloseAudioDevice();
  s.forceLoopback = false;
  s.forceReal = true;
  s.tried = false;
}
}  // namespace detail

}  // namespace plat
