// Audio: one OpenAL Soft device for the whole run. Sound buffers are mono linear PCM (8 or 16
// bits) played once or looped; positional buffers are heard through HRTF relative to the one
// listener (clamped 1/d distance law), stereo buffers are panned by lowering the far channel.
// Volumes are in hundredths of a decibel, 0 the loudest (gain = 10^(v/2000)).
// Coordinates are the game's left-handed ones (x right, y up, z forward); the service flips
// them for OpenAL. The early music player streams through an AudioStream instead.
// Every call may come from any thread: one lock serialises them with the headless render.
// Real: the default playback device; without one the game runs silently, said once in the
// log. Headless: the loopback device, rendered on virtual time; TARVEL_AUDIO_OUT receives the
// whole stereo mix as a WAV file at shutdown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace plat {

// What a buffer is for: positional (3D, heard through the listener) or stereo (with pan).
enum class VoiceKind { Positional, Stereo };

// Mono linear PCM: 8-bit unsigned or 16-bit signed little-endian samples.
struct PcmFormat {
  uint32_t samplesPerSec = 8000;
  uint16_t bitsPerSample = 16;
};

// Status bits, as the game reads them.
enum : unsigned { SOUND_STATUS_PLAYING = 0x1, SOUND_STATUS_LOOPING = 0x4 };

// Volume and pan limits, in hundredths of a decibel.
constexpr int kVolumeMin = -10000, kVolumeMax = 0;
constexpr int kPanLeft = -10000, kPanRight = 10000;

// The one device. Opens it on the first call (later calls return the same); null when there
// is no sound device (logged once), and every buffer operation then fails quietly. Headless,
// TARVEL_AUDIO_FAIL=nodevice stands for a machine without a sound card.
class AudioDevice;
AudioDevice* OpenAudioDevice();
// Why the last OpenAudioDevice gave null: no sound device at all, or a device that could not
// be set up for playing (no context on it).
enum class AudioOpenError { None, NoDevice, SetupFailed };
AudioOpenError LastAudioOpenError();
// The open device or null, without trying to open it.
AudioDevice* CurrentAudioDevice();
// Closes the device; every buffer becomes empty. Called at shutdown (and by tests).
void CloseAudioDevice();
// On (the default): HRTF for positional buffers and the output limiter, for the race's full
// mix. Off: plain stereo without the limiter, which the menus' mix (one tune and the
// speech) never needs and which costs the mixer half its work. Kept for a device opened
// later; the headless device stays as it is.
void SetAudioSpatial(bool on);

// One buffer with its own source. Move-only; destroying it stops and frees it. An empty
// buffer (no device, failed creation, moved from) ignores every call and reports 0.
class SoundBuffer {
 public:
  SoundBuffer() = default;
  ~SoundBuffer();
  SoundBuffer(SoundBuffer&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  SoundBuffer& operator=(SoundBuffer&& o) noexcept;
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  // A buffer holding a copy of `bytes` bytes of samples; empty without a device or on a bad
  // format (bits other than 8 and 16, no data, rate 0).
  static SoundBuffer Create(VoiceKind kind, const PcmFormat& fmt, const void* data, size_t bytes);

  explicit operator bool() const;
  void Release();  // stops and frees; the buffer is empty afterwards
  VoiceKind Kind() const;
  PcmFormat Format() const;
  size_t Bytes() const;

  // The samples, for reading (copying one clip into another buffer).
  const uint8_t* Data() const;
  // Writes into the buffer at `offset`; what would pass the end is cut. Returns bytes written.
  size_t Write(size_t offset, const void* src, size_t n);
  // Fills `n` bytes from `offset` with `byte` (cut at the end). Returns bytes filled.
  size_t Fill(size_t offset, size_t n, uint8_t byte);
  // Held: what Write and Fill change is heard from the next Play or SetCurrentPosition on, and
  // what sounds now plays on untouched (a phrase assembled while the last one still sounds).
  void HoldWrites(bool hold);
  // Only the first `bytes` are sent to the device and heard (from the next Play or
  // SetCurrentPosition on); the rest stays in the buffer. SIZE_MAX: all of it.
  void SetPlayLength(size_t bytes);

  bool Play(bool loop);
  void Stop();                          // keeps the play position
  // Stop, with the next `ms` of the sound fading to silence instead of a step to 0.
  void FadeOut(int ms);
  void SetCurrentPosition(size_t byte); // the play position in bytes (0 rewinds)
  unsigned GetStatus() const;           // SOUND_STATUS_* bits

  void SetVolume(int hundredthsDb);     // clamped to kVolumeMin..kVolumeMax
  int GetVolume() const;
  void SetFrequency(uint32_t hz);       // playback rate; pitch = hz / native rate
  uint32_t GetFrequency() const;        // the native rate until set
  void SetPan(int pan);                 // stereo buffers: the far channel is lowered by |pan|/100 dB
  int GetPan() const;

  // Positional buffers. A positional buffer whose position was never set is heard at the
  // listener (full level, centred) wherever the listener is.
  void SetPosition(float x, float y, float z);
  void SetDistances(float minDistance, float maxDistance);
  // World units per update, in the game's coordinates; with the listener's Doppler factor it
  // shifts the pitch of a source moving toward or away from the listener. A voice never given
  // one moves with the listener and keeps its pitch.
  void SetVelocity(float x, float y, float z);

 private:
  explicit SoundBuffer(int id) : id_(id) {}
  int id_ = 0;
};

// A streaming voice for the early music player, shaped after a wave-out device: blocks of
// mono samples are queued and play one after another, centred at full level on both
// channels. Each block that has played is reported to the owner, tagged with the stream's
// serial: headless after each rendered span on the window's thread, real from a small poll
// thread of the audio service. Opening and closing are reported too, from the caller.
enum class StreamEvent { Open, Done, Close };
class AudioStream {
 public:
  // event, the stream's serial (never 0), the block index given to Write (-1 for Open/Close)
  using Notify = std::function<void(StreamEvent, int serial, int block)>;
  AudioStream() = default;
  ~AudioStream();
  AudioStream(AudioStream&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  AudioStream& operator=(AudioStream&& o) noexcept;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Empty without a device or on a bad format. Reports Open once it is there.
  static AudioStream Open(const PcmFormat& fmt, Notify notify);
  explicit operator bool() const;
  int Serial() const { return id_; }
  // Queues a copy of the block; an empty block is reported done once those before it are.
  bool Write(int block, const void* data, size_t bytes);
  void Pause();    // queued blocks wait
  void Restart();  // plays what is queued, and what is queued later
  void Reset();    // stops and drops every queued block; nothing is reported for them
  void Close();    // Reset, frees the voice and reports Close; the stream is empty afterwards
  void SetVolume(int hundredthsDb);  // clamped to kVolumeMin..kVolumeMax
  int GetVolume() const;
  int Queued() const;  // blocks not yet reported done

 private:
  int id_ = 0;
};

// The one listener of the positional buffers; null without a device.
class AudioListener {
 public:
  void SetPosition(float x, float y, float z);
  void SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ);
  // In the units of SoundBuffer::SetVelocity: the Doppler shift follows the speed of a source
  // relative to the listener, so a car driving alongside keeps its pitch.
  void SetVelocity(float x, float y, float z);
  void SetDopplerFactor(float f);
};
AudioListener* GetAudioListener();

// What the open device reports (for the log and the benchmarks).
struct AudioDeviceInfo {
  bool open = false;
  bool loopback = false;
  bool hrtf = false;
  int frequency = 0;      // output frames per second
  int refresh = 0;        // mixer updates per second
  int periodFrames = 0;   // frequency / refresh
  bool limiter = false;   // the output limiter
  bool paused = false;    // nothing sounds: the real device has stopped mixing
};
AudioDeviceInfo GetAudioDeviceInfo();

namespace detail {
// Headless (and tests): the loopback device's output rate.
constexpr int kLoopbackRate = 48000;
// Use the loopback device whatever the backend; must come before the device opens (a real
// device already open is closed first). Tests call it.
void UseLoopbackAudio();
// Tests: the real device whatever the backend, from the next open on.
void UseRealAudio();
// Renders `frames` frames of the loopback mix now (the time listener does this per span).
void RenderAudioFrames(uint32_t frames);
// Tests: keeps the rendered interleaved stereo samples until taken.
void SetAudioCapture(bool on);
std::vector<int16_t> TakeAudioCapture();
// A headless run whose mix nobody takes (no TARVEL_AUDIO_OUT, no controller wanting it) says
// so before the device opens: the loopback device then mixes without HRTF, at a fraction of
// the cost. Every sound still starts, plays and ends on the same frames.
void SetMixUnheard(bool unheard);
}  // namespace detail

}  // namespace plat
