#include "sound/MusicStream.h"

#include <algorithm>

CMusicStream::~CMusicStream() { Stop(); }

bool CMusicStream::Play(const std::string& file, bool loop, int volume, std::string* message) {
  {
    // A file the reader refuses leaves what plays playing.
    WaveFileStream probe;
    if (!probe.Open(file, message)) return false;
  }
  std::lock_guard g(m_Lock);
  m_Stream.Close();
  m_nSerial = 0;
  if (!m_File.Open(file, message)) return false;
  const WAVEFORMATEX& f = m_File.Format();
  // A second of samples a block, whole samples only.
  size_t bytes = f.nSamplesPerSec * (f.wBitsPerSample / 8u);
  m_Block.assign(std::max<size_t>(bytes, 2), 0);
  m_nPos = 0;
  m_nNextBlock = 0;
  m_bLoop = loop;
  // Only Done matters here, and it comes from the service's thread, never from inside these
  // calls (Open and Close report from the caller while the lock is held).
  m_Stream = plat::AudioStream::Open(plat::PcmFormat{f.nSamplesPerSec, f.wBitsPerSample},
                                     [this](plat::StreamEvent ev, int serial, int) {
                                       if (ev == plat::StreamEvent::Done) OnDone(serial);
                                     });
  if (!m_Stream) {
    m_File.Close();
    return true;  // no sound device: nothing to hear, and nothing wrong with the file
  }
  m_nSerial = m_Stream.Serial();
  m_Stream.SetVolume(volume == -1 ? 0 : volume);
  for (int i = 0; i < kBlocks; ++i) QueueBlock();
  return true;
}

void CMusicStream::QueueBlock() {
  const size_t total = m_File.DataBytes();
  if (!m_Stream || total == 0) return;
  size_t n = 0;
  while (n < m_Block.size()) {
    if (m_nPos >= total) {
      if (!m_bLoop) break;
      m_nPos = 0;
    }
    const size_t got = m_File.Read(m_nPos, m_Block.data() + n, m_Block.size() - n);
    if (got == 0) {
      m_nPos = total;  // the file went short under us: end here
      if (!m_bLoop) break;
      return;
    }
    m_nPos += got;
    n += got;
  }
  if (n == 0) return;
  m_Stream.Write(m_nNextBlock, m_Block.data(), n);
  m_nNextBlock = (m_nNextBlock + 1) % kBlocks;
}

void CMusicStream::OnDone(int serial) {
  std::lock_guard g(m_Lock);
  if (serial == 0 || serial != m_nSerial) return;  // a stream replaced since
  QueueBlock();
}

void CMusicStream::Stop() {
  std::lock_guard g(m_Lock);
  m_Stream.Close();
  m_nSerial = 0;
  m_File.Close();
  m_Block.clear();
  m_Block.shrink_to_fit();
}

void CMusicStream::SetVolume(int volume) {
  std::lock_guard g(m_Lock);
  if (m_Stream) m_Stream.SetVolume(volume);
}

bool CMusicStream::IsOpen() const {
  std::lock_guard g(m_Lock);
  return static_cast<bool>(m_Stream);
}
