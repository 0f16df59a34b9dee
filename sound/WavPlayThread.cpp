#include "sound/WavPlayThread.h"

#include "platform/trace.h"

CWavPlayThread g_WavPlayThread;

void CWavPlayThread::PostPlay(const std::string& file) {
  m_strFile = file;
  plat::Trace("music").Str("op", "play").Str("file", file).Emit();
}

int CWavPlayThread::Stop() {
  plat::Trace("music").Str("op", "stop").Emit();
  return 1;
}

int CWavPlayThread::SetVolume(int volume) {
  m_nVolume = volume;
  plat::Trace("music").Str("op", "volume").Int("volume", volume).Emit();
  return 1;
}
