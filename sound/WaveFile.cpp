#include "sound/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/msgbox.h"

namespace {

std::function<void(const std::string&)>& MessageHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Chunk {
  size_t data = 0;     // offset of the chunk's data
  size_t size = 0;     // its size, cut to what the region holds
  bool whole = false;  // the region holds all the size claims
};

// Finds a chunk by its identifier in [begin, end); sizes that claim more than is there are
// cut at the end of the region.
bool FindChunk(const uint8_t* file, size_t begin, size_t end, const char* id, Chunk& out) {
  size_t at = begin;
  while (at + 8 <= end) {
    uint32_t size = Le32(file + at + 4);
    size_t data = at + 8;
    size_t avail = end - data;
    size_t clamped = size < avail ? size : avail;
    if (std::memcmp(file + at, id, 4) == 0) {
      out.data = data;
      out.size = clamped;
      out.whole = clamped == size;
      return true;
    }
    // Chunks are padded to an even length.
    size_t step = clamped + (clamped & 1);
    if (step > avail) break;
    at = data + step;
  }
  return false;
}

bool Silent(const uint8_t* p, int bits) {
  if (bits == 16) {
    int v = static_cast<int16_t>(Le16(p));
    return -800 < v && v < 800;
  }
  int v = *p;
  return 128 - 50 < v && v < 128 + 50;
}

}  // namespace

void SetSoundMessageHook(std::function<void(const std::string&)> hook) { MessageHook() = std::move(hook); }

void ShowSoundMessage(const std::string& text, const std::string& caption) {
  if (MessageHook()) MessageHook()(text);
  else plat::MessageBox(text, caption, plat::MB_OK);
}

void TrimSilence(const uint8_t* data, size_t size, int bits, size_t& begin, size_t& length) {
  const size_t unit = bits == 16 ? 2 : 1;
  size_t first = 0;
  while (first + unit <= size && Silent(data + first, bits)) first += unit;
  if (first + unit > size) {
    // Silent from end to end: kept whole.
    begin = 0;
    length = size;
    return;
  }
  begin = first;
  size_t len = size - first;
  // Back from the end in steps of two bytes; the first kept sample is loud, so this stops.
  while (len >= 2 && Silent(data + begin + len - 2, bits)) len -= 2;
  length = len;
}

std::optional<WaveData> ParseWave(const uint8_t* file, size_t size, bool trim, std::string* message) {
  auto fail = [&](const char* text, const char* caption = "") -> std::optional<WaveData> {
    if (message) *message = text;
    else ShowSoundMessage(text, caption);
    return std::nullopt;
  };
  if (message) message->clear();
  if (!file || size < 8) return std::nullopt;  // not even a chunk: no message
  if (size < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0)
    return fail("これはWAVファイルではありません", " lol ");
  const size_t riffEnd = 8 + std::min<size_t>(Le32(file + 4), size - 8);
  Chunk fmt;
  if (!FindChunk(file, 12, riffEnd, "fmt ", fmt)) return fail("fmt チャンクが見つかりません");
  // 18 bytes from the start of the format chunk; a 16-byte chunk is fine (the extra size is
  // ignored), but a shorter one or a file that ends there is not.
  if (fmt.size < 16 || fmt.data + 18 > size) return fail("WAVフォーマットの読み込み失敗");
  WaveData out;
  const uint8_t* f = file + fmt.data;
  out.format.wFormatTag = Le16(f);
  out.format.nChannels = Le16(f + 2);
  out.format.nSamplesPerSec = Le32(f + 4);
  out.format.nAvgBytesPerSec = Le32(f + 8);
  out.format.nBlockAlign = Le16(f + 12);
  out.format.wBitsPerSample = Le16(f + 14);
  out.format.cbSize = 0;
  const int bits = out.format.wBitsPerSample;
  if (out.format.wFormatTag != 1 || (bits != 8 && bits != 16) || out.format.nSamplesPerSec == 0)
    return fail("リニアPCMフォーマットを想定しています");
  if (out.format.nChannels != 1) return fail("音源はモノラルである必要があります");
  Chunk data;
  // A data chunk that claims more than the file holds is a cut-off file: nothing of it plays.
  if (!FindChunk(file, 12, riffEnd, "data", data) || !data.whole) return fail("dataチャンクが見つかりません");
  const uint8_t* d = file + data.data;
  size_t begin = 0, length = data.size;
  if (trim) TrimSilence(d, data.size, bits, begin, length);
  out.samples.assign(d + begin, d + begin + length);
  // An odd length becomes even with one sample of silence, never a byte past the data.
  if (trim && (out.samples.size() & 1)) out.samples.push_back(bits == 8 ? 128 : 0);
  return out;
}

std::optional<WaveData> ReadWaveFile(const std::string& path, bool trim) {
  auto real = plat::ResolveFile(path);
  if (!real) return std::nullopt;
  auto bytes = plat::ReadFileBytes(*real, kMaxWaveFileBytes);
  if (!bytes) {
    // Larger than any sound of the game: not one of its sound files.
    std::error_code ec;
    auto n = std::filesystem::file_size(*real, ec);
    if (!ec && n > kMaxWaveFileBytes) ShowSoundMessage("これはWAVファイルではありません", " lol ");
    return std::nullopt;
  }
  return ParseWave(bytes->data(), bytes->size(), trim, nullptr);
}

bool WaveFileStream::ReadAt(size_t offset, void* out, size_t n) {
  return m_pFile && std::fseek(m_pFile, static_cast<long>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, n, m_pFile) == n;
}

void WaveFileStream::Close() {
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  m_nDataOffset = m_nDataBytes = 0;
}

bool WaveFileStream::Open(const std::string& path, std::string* message) {
  Close();
  std::string ignored;
  std::string& msg = message ? *message : ignored;
  msg.clear();
  auto real = plat::ResolveFile(path);
  if (!real) return false;
  std::error_code ec;
  const auto fileSize = std::filesystem::file_size(*real, ec);
  if (ec) return false;
  // The same limit as a sound read whole: anything larger is not one of the game's sounds.
  if (fileSize > kMaxWaveFileBytes) {
    msg = "これはWAVファイルではありません";
    return false;
  }
  const size_t size = static_cast<size_t>(fileSize);
  m_pFile = std::fopen(real->c_str(), "rb");
  if (!m_pFile) return false;
  auto fail = [&](const char* text) {
    msg = text;
    Close();
    return false;
  };
  uint8_t head[12];
  if (size < 8) return fail("");
  if (size < 12 || !ReadAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return fail("これはWAVファイルではありません");
  const size_t riffEnd = 8 + std::min<size_t>(Le32(head + 4), size - 8);
  // As FindChunk, on chunk headers read from the file.
  auto find = [&](const char* id, Chunk& out) {
    size_t at = 12;
    uint8_t h[8];
    while (at + 8 <= riffEnd && ReadAt(at, h, 8)) {
      const uint32_t csize = Le32(h + 4);
      const size_t data = at + 8, avail = riffEnd - data;
      const size_t clamped = csize < avail ? csize : avail;
      if (std::memcmp(h, id, 4) == 0) {
        out.data = data;
        out.size = clamped;
        out.whole = clamped == csize;
        return true;
      }
      const size_t step = clamped + (clamped & 1);
      if (step > avail) break;
      at = data + step;
    }
    return false;
  };
  Chunk fmt;
  if (!find("fmt ", fmt)) return fail("fmt チャンクが見つかりません");
  uint8_t f[18];
  if (fmt.size < 16 || fmt.data + 18 > size || !ReadAt(fmt.data, f, 18)) return fail("WAVフォーマットの読み込み失敗");
  m_Format = WAVEFORMATEX();
  m_Format.wFormatTag = Le16(f);
  m_Format.nChannels = Le16(f + 2);
  m_Format.nSamplesPerSec = Le32(f + 4);
  m_Format.nAvgBytesPerSec = Le32(f + 8);
  m_Format.nBlockAlign = Le16(f + 12);
  m_Format.wBitsPerSample = Le16(f + 14);
  const int bits = m_Format.wBitsPerSample;
  if (m_Format.wFormatTag != 1 || (bits != 8 && bits != 16) || m_Format.nSamplesPerSec == 0)
    return fail("リニアPCMフォーマットを想定しています");
  if (m_Format.nChannels != 1) return fail("音源はモノラルである必要があります");
  Chunk data;
  if (!find("data", data) || !data.whole) return fail("dataチャンクが見つかりません");
  m_nDataOffset = data.data;
  m_nDataBytes = data.size;
  return true;
}

size_t WaveFileStream::Read(size_t offset, void* out, size_t n) {
  if (!m_pFile || offset >= m_nDataBytes) return 0;
  n = std::min(n, m_nDataBytes - offset);
  if (std::fseek(m_pFile, static_cast<long>(m_nDataOffset + offset), SEEK_SET) != 0) return 0;
  return std::fread(out, 1, n, m_pFile);
}
