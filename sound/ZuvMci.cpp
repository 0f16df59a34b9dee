/*
 * Streams a wave held whole in memory through two alternating blocks. After LoadWave succeeds,
 * OpenOut opens the stream paused; its callback only posts messages to the callback target, whose
 * owner passes them to OnWaveMessage. That fills both blocks on open, then one more for each
 * finished block until the data ends.
 */
#include "sound/ZuvMci.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

CZuvMci::~CZuvMci() { Close(); }

void CZuvMci::SetPosition(size_t offset) {
  std::lock_guard g(m_csPosition);
  m_dwPosition = offset;
}

size_t CZuvMci::GetPosition() {
  std::lock_guard g(m_csPosition);
  return m_dwPosition;
}

// Returns 0 before touching the stored format and samples when reading or parsing fails, so the
// caller must check the result before OpenOut.
int CZuvMci::LoadWave(const std::string& file) {
  SetPosition(0);
  auto real = plat::ResolveFile(file);
  if (!real) return 0;
  auto bytes = plat::ReadFileBytes(*real, kMaxWaveFileBytes);
  if (!bytes) return 0;
  // Only the 18 bytes of the format record are taken from a longer format chunk.
  std::string message;
  auto wave = ParseWave(bytes->data(), bytes->size(), false, &message);
  if (!wave) return 0;
  m_Format = wave->format;
  m_dwDataLength = wave->samples.size();
  m_Samples.assign(m_dwDataLength + 100, 0);
  std::memcpy(m_Samples.data(), wave->samples.data(), m_dwDataLength);
  return 1;
}

int CZuvMci::OpenOut() {
  m_dwLoopStart = m_dwLoopEnd = 0;
  SetPosition(0);
  m_nBufferIndex = 0;
  // One second of 8-bit mono, half a second of 16-bit mono.
  m_dwBufferLength = m_Format.nSamplesPerSec;
  // Keeps a 16-bit sample from being split between blocks: 11025 becomes 11024 bytes.
  if (m_Format.wBitsPerSample == 16) m_dwBufferLength &= ~size_t{1};
  for (auto& b : m_Block) b.assign(m_dwBufferLength, 0);
  if (m_dwBufferLength == 0) return 0;
  plat::ThreadQueue* target = m_pCallbackTarget;
  // Captures the queue pointer by value, not the player; the serial travels along so OnWaveMessage
  // can drop messages of an earlier device.
  auto notify = [target](plat::StreamEvent ev, int serial, int block) {
    if (!target) return;
    uint32_t m = ev == plat::StreamEvent::Open ? MM_WOM_OPEN : ev == plat::StreamEvent::Done ? MM_WOM_DONE : MM_WOM_CLOSE;
    target->Post(plat::Message{m, static_cast<uintptr_t>(serial), block, nullptr});
  };
  plat::PcmFormat fmt{m_Format.nSamplesPerSec, m_Format.wBitsPerSample};
  m_hWaveOut = plat::AudioStream::Open(fmt, notify);
  if (!m_hWaveOut) return 0;
  m_hWaveOut.Pause();
  m_hWaveOut.SetVolume(m_nVolume);
  m_nMode = 1;
  m_bStopRequest = 0;
  m_bEndReached = 0;
  return 1;
}

void CZuvMci::Close() {
  if (m_nMode != 1) {
    m_nMode = 0;
    return;
  }
  if (!m_hWaveOut) return;
  m_hWaveOut.Reset();
  m_hWaveOut.Close();
  m_nMode = 0;
}

void CZuvMci::SetVolume(int hundredthsDb) {
  m_nVolume = std::clamp(hundredthsDb, plat::kVolumeMin, plat::kVolumeMax);
  if (m_hWaveOut) m_hWaveOut.SetVolume(m_nVolume);
}

// With 50000 data bytes and 22050-byte blocks, positions 0 and 22050 give full blocks; at 44100
// the block would pass the end, so last is set and 5950 is returned.
long long CZuvMci::NextLength(bool& last) {
  const long long pos = static_cast<long long>(GetPosition());
  const long long len = static_cast<long long>(m_dwBufferLength);
  const long long data = static_cast<long long>(m_dwDataLength);
  last = pos + len >= data;
  return last ? data - pos : len;
}

void CZuvMci::WriteBlock(size_t n) {
  std::vector<uint8_t>& block = m_Block[m_nBufferIndex];
  const size_t pos = GetPosition();
  // Bounded by both the block and the samples left, so neither side of the copy is overrun.
  n = std::min({n, block.size(), m_Samples.size() > pos ? m_Samples.size() - pos : size_t{0}});
  if (n) std::memcpy(block.data(), m_Samples.data() + pos, n);
  m_hWaveOut.Write(m_nBufferIndex, block.data(), n);
  m_nBufferIndex ^= 1;
  SetPosition(pos + n);
}

int CZuvMci::OnWaveMessage(uint32_t message, uintptr_t device, intptr_t) {
  if (message == MM_WOM_CLOSE) return 1;
  // A message of a device closed since (a new file was opened) has nothing to do here.
  if (!IsOpen() || device != static_cast<uintptr_t>(m_hWaveOut.Serial())) return 0;
  if (message == MM_WOM_OPEN) {
    m_nBufferIndex = 0;
    m_hWaveOut.Pause();
    for (int i = 0; i < 2; ++i) {
      bool last = false;
      long long n = NextLength(last);
      if (n < 0) break;
      WriteBlock(static_cast<size_t>(n));
    }
    m_hWaveOut.Restart();
    m_bEndReached = 0;
    return 0;
  }
  if (message == MM_WOM_DONE) {
    // No refill from here on; each finished block only checks whether the queue has drained.
    if (m_bStopRequest || m_bEndReached) {
      // The block still queued plays to its end; the device closes after it.
      if (m_hWaveOut.Queued() == 0) {
        m_bStopRequest = 0;
        m_bEndReached = 0;
        Close();
      }
      return 0;
    }
    bool last = false;
    long long n = NextLength(last);
    if (last) m_bEndReached = 1;
    if (n >= 0) WriteBlock(static_cast<size_t>(n));
    // OpenOut zeroes both loop marks, and a zero end means no looping.
    if (m_dwLoopEnd && GetPosition() >= m_dwLoopEnd) SetPosition(m_dwLoopStart);
    return 0;
  }
  return 0;
}
