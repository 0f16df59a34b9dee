// The music thread: background music plays on a thread of its own. The screens ask for a file
// with PostPlay and the thread loads and starts it; the main window stops it at scene switches
// and at shutdown. Before the main menu is first shown the thread streams the file through
// its wave-out player; once the menu has switched it (m_bDirectSound), the file streams from
// disk, centred at full level as the stereo player would play it. A screen's music loops until
// the screen ends when it asks so; a file the reader refuses is said in a box naming it, once.
// The window's thread calls PostPlay, Stop and SetVolume; the music thread does the rest.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/loop.h"
#include "platform/thread_queue.h"
#include <set>

#include "sound/MusicStream.h"
#include "sound/ZuvMci.h"

class CWavPlayThread {
 public:
  CWavPlayThread() = default;
  ~CWavPlayThread();  // ends and joins a thread still running
  CWavPlayThread(const CWavPlayThread&) = delete;
  CWavPlayThread& operator=(const CWavPlayThread&) = delete;

  // Starts the thread (once); 1 when it runs.
  int CreateThread();
  // Lets the thread finish what was asked before and waits for it. Safe to call twice.
  void Join();
  bool Running() const { return m_Thread.joinable(); }

  // Stores the full path in m_strFile and asks for it to be played, once or looping. A file
  // that is there but no sound the game plays is told (log and box, once a file) here, on the
  // window's thread, which owns the boxes.
  void PostPlay(const std::string& file, bool loop = false);
  int Stop();
  int SetVolume(int volume);
  // On the music thread: 1 when the music was started, 0 when the file is not there.
  int PlayFile(const std::string& file, bool loop = false);

  // Written by the screens on the window's thread, read by the music thread.
  std::atomic<int> m_bDirectSound{0};  // 0 wave-out, 1 the stereo player
  std::atomic<int> m_nVolume{-1};      // hundredths of a decibel; -1: as the load set it
  std::atomic<int> m_bStopping{0};     // wave-out: stopped, until the next wave-out play
  int m_nPan = 0;

  CZuvMci m_Mci;
  CMusicStream m_Music;

  uint32_t StartMessage() const { return m_nMsgStart; }
  uint32_t StopMessage() const { return m_nMsgStop; }

 private:
  void RegisterMessages();
  int InitInstance();
  void Run();
  // Every message the thread takes from its queue: device messages, then its own two.
  void PreTranslateMessage(const plat::Message& msg);
  int ExitInstance();
  std::string File(bool* loop = nullptr);

  std::mutex m_csThread;  // the wave-out player and the thread's player, on either thread
  std::mutex m_csFile;    // m_strFile, handed from the window's thread to the music thread
  std::string m_strFile;
  bool m_bLoop = false;
  std::set<std::string> m_Told;  // files already said to be unplayable (window's thread)
  plat::ThreadQueue m_Queue;
  std::thread m_Thread;
  uint32_t m_nMsgStart = 0, m_nMsgStop = 0;
};

extern CWavPlayThread g_WavPlayThread;
