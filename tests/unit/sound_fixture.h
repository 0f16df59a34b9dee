// Shared by the sound tests: wave files made in memory, a scratch folder, and the loopback mix.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace soundtest {

// Bytes are appended little-endian to vectors, wrapped into chunks and joined into a RIFF image,
// which a test either parses directly or writes to disk for a player to load. On the listening
// side, audio is rendered on demand into interleaved stereo floats, split by channel, and measured
// for level, pitch or first loud frame. The test base class must have switched to the loopback
// device and turned capture on before anything is rendered.
inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
inline void PutId(std::vector<uint8_t>& v, const char* id) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

// A chunk with its header; odd sizes get their pad byte.
inline std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c;
  PutId(c, id);
  // The size field counts the body alone, so a 5-byte body is stored as size 5 but takes 6 bytes
  // after the header.
  Put32(c, static_cast<uint32_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  if (body.size() & 1) c.push_back(0);
  return c;
}

// Byte rate and block size are derived, so 22050 Hz mono 16-bit gives 44100 and 2. `extra` appends
// a zero extension size, making the body 18 bytes instead of 16.
inline std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extra = false) {
  std::vector<uint8_t> f;
  Put16(f, tag);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * channels * bits / 8);
  Put16(f, static_cast<uint16_t>(channels * bits / 8));
  Put16(f, bits);
  if (extra) Put16(f, 0);
  return f;
}

inline std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  for (auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  // Counts "WAVE" and the chunks but not these first 8 bytes: a 52-byte file says 44.
  Put32(out, static_cast<uint32_t>(body.size()));
  for (uint8_t b : body) out.push_back(b);
  return out;
}

inline std::vector<uint8_t> Samples16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b;
  for (int16_t x : s) Put16(b, static_cast<uint16_t>(x));
  return b;
}

inline std::vector<int16_t> Sine(double hz, int rate, double seconds, double amp) {
  std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

inline std::vector<uint8_t> MonoWave16(const std::vector<int16_t>& s, int rate) {
  return Riff({Chunk("fmt ", Fmt(1, 1, rate, 16)), Chunk("data", Samples16(s))});
}

// A scratch folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/tarvel-sound-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // The error code overload reports a failed removal through `ec` instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = path_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the caller gets the path.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  const std::string& Path() const { return path_; }
 private:
  std::string path_;
};

// The rendered mix, split by channel.
struct Mix {
  std::vector<float> left, right;
  static Mix Render(double seconds) {
    // Drops whatever was captured earlier, so the mix holds just the frames rendered next.
    plat::detail::TakeAudioCapture();
    plat::detail::RenderAudioFrames(static_cast<uint32_t>(seconds * plat::detail::kLoopbackRate));
    auto s = plat::detail::TakeAudioCapture();
    Mix m;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      m.left.push_back(s[i]);
      m.right.push_back(s[i + 1]);
    }
    return m;
  }
};

inline double Rms(const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX) {
  // The default end means the whole vector. An empty range gives 0 instead of dividing by zero.
  to = std::min(to, v.size());
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(to - from));
}

// Amplitude ratio in decibels: twice the level is about 6, three times about 9.5.
inline double Db(double a, double b) { return 20 * std::log10(a / b); }

// The frequency of a steady tone, from its rising zero crossings (interpolated).
inline double Pitch(const std::vector<float>& v, size_t from, size_t to, int rate) {
  to = std::min(to, v.size());
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (v[i - 1] < 0 && v[i] >= 0) {
      // Linear interpolation between the two samples: -1 followed by 3 crosses a quarter of a
      // frame after the first.
      double t = double(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      // The first crossing only starts the measurement, so `crossings` counts whole periods. With
      // fewer than two crossings the result is 0.
      if (first < 0) first = t;
      else ++crossings;
      last = t;
    }
  }
  return crossings > 0 ? crossings * double(rate) / (last - first) : 0;
}

// The first frame louder than `level` in either channel, or SIZE_MAX.
inline size_t Onset(const Mix& m, float level) {
  for (size_t i = 0; i < m.left.size(); ++i)
    if (std::fabs(m.left[i]) > level || std::fabs(m.right[i]) > level) return i;
  return SIZE_MAX;
}

// Every sound test renders through the loopback device, whatever the backend.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test before this one in the process may have left the device open (a scene's sounds):
    // start from a closed device and an empty capture.
    plat::CloseAudioDevice();
    plat::detail::UseLoopbackAudio();
    plat::detail::SetAudioCapture(true);
    plat::detail::TakeAudioCapture();
  }
  void TearDown() override {
    plat::detail::SetAudioCapture(false);
    plat::CloseAudioDevice();
  }
  static const void* Window() {
    static int token;
    return &token;
  }
  TempDir dir_;
};

}  // namespace soundtest
