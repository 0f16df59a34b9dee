// The music player the screens talk to: PostPlay asks for a music file, Stop ends it,
// SetVolume changes it. This body only records the requests (trace kind `music`); the music
// thread with its own player takes the same interface.
#pragma once
#include <string>

class CWavPlayThread {
 public:
  // Stores the full path in m_strFile and asks for it to be played once.
  void PostPlay(const std::string& file);
  int Stop();
  int SetVolume(int volume);

  int m_bDirectSound = 0;  // 0 wave-out, 1 the stereo player
  int m_nPan = 0;
  int m_nVolume = -1;      // -1: as the load set it
  int m_bStopping = 0;
  std::string m_strFile;
};

extern CWavPlayThread g_WavPlayThread;
