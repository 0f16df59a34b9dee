#include "sound/WavPlayThread.h"

#include "platform/files.h"
#include "platform/trace.h"
#include "sound/SoundVolume.h"
#include "sound/WaveFile.h"

CWavPlayThread g_WavPlayThread;

CWavPlayThread::~CWavPlayThread() { Join(); }

void CWavPlayThread::RegisterMessages() {
  // Registered numbers live in the window's loop: only the window's thread asks for them.
  if (m_nMsgStart) return;
  m_nMsgStart = plat::RegisterWindowMessage("DC_MESSAGE_ID_WAVPLAY_START");
  m_nMsgStop = plat::RegisterWindowMessage("DC_MESSAGE_ID_WAVPLAY_STOP");
}

int CWavPlayThread::CreateThread() {
  if (m_Thread.joinable()) return 1;
  if (!InitInstance()) return 0;
  m_Queue.Open();
  try {
    m_Thread = std::thread([this] { Run(); });
  } catch (...) {
    m_Queue.Quit();
    return 0;
  }
  return 1;
}

int CWavPlayThread::InitInstance() {
  // Done before the thread runs, so that neither the numbers nor the player's target are
  // ever read half-written.
  RegisterMessages();
  m_Mci.SetCallbackTarget(&m_Queue);
  return 1;
}

void CWavPlayThread::Join() {
  if (!m_Thread.joinable()) return;
  m_Queue.Quit();
  if (m_Thread.get_id() == std::this_thread::get_id()) {
    m_Thread.detach();
    return;
  }
  m_Thread.join();
}

void CWavPlayThread::Run() {
  plat::Message msg;
  while (m_Queue.Get(msg)) PreTranslateMessage(msg);
  ExitInstance();
}

void CWavPlayThread::PreTranslateMessage(const plat::Message& msg) {
  if (IsWaveOutMessage(msg.message)) {
    // Stopping: the device is no longer fed; what is queued plays out.
    if (m_bStopping) return;
    if (!m_bDirectSound) {
      std::lock_guard g(m_csThread);
      m_Mci.OnWaveMessage(msg.message, msg.wParam, msg.lParam);
    }
    return;
  }
  if (msg.message == m_nMsgStart) PlayFile(File());
  else if (msg.message == m_nMsgStop) Stop();
}

int CWavPlayThread::ExitInstance() {
  std::lock_guard g(m_csThread);
  if (m_bDirectSound) m_Sound.ClearPhraseBuffer();
  // The device goes before the audio service closes at the run's end.
  m_Mci.Close();
  return 0;
}

std::string CWavPlayThread::File() {
  std::lock_guard g(m_csFile);
  return m_strFile;
}

void CWavPlayThread::PostPlay(const std::string& file) {
  {
    std::lock_guard g(m_csFile);
    m_strFile = file;
  }
  plat::Trace("music").Str("op", "play").Str("file", file).Emit();
  RegisterMessages();
  m_Queue.Post(plat::Message{m_nMsgStart, 0, 0, nullptr});
}

int CWavPlayThread::PlayFile(const std::string& file) {
  if (!plat::FileExistsAnyCase(file)) return 0;
  {
    // A box belongs to the window's thread: a file that is not a sound file the players take
    // is only logged here, and the music playing goes on, as for a missing file.
    auto real = plat::ResolveFile(file);
    auto bytes = real ? plat::ReadFileBytes(*real, kMaxWaveFileBytes) : std::nullopt;
    std::string message;
    if (!bytes || !ParseWave(bytes->data(), bytes->size(), false, &message)) {
      plat::Trace("log").Str("text", "music: " + file + ": " + (message.empty() ? "cannot be read" : message)).Emit();
      return 0;
    }
  }
  if (m_bDirectSound) {
    std::lock_guard g(m_csThread);
    m_Sound.m_nDevice = 1;
    if (g_pDirectSound[1]) m_Sound.LoadSound(file, 0, 0);
    m_Sound.SetPan(0, m_nPan);
    m_Sound.Play(0, 0, 0);
    const int volume = m_nVolume;
    if (volume != -1) m_Sound.SetVolume(0, volume);
    return 1;
  }
  {
    std::lock_guard g(m_csThread);
    m_Mci.Close();
    // A file that cannot be read plays nothing, rather than the samples of the one before.
    if (m_Mci.LoadWave(file)) {
      const int volume = m_nVolume;
      if (volume != -1) m_Mci.SetVolume(volume);
      m_Mci.OpenOut();
    }
  }
  m_bStopping = 0;
  return 1;
}

int CWavPlayThread::Stop() {
  plat::Trace("music").Str("op", "stop").Emit();
  if (m_bDirectSound) {
    std::lock_guard g(m_csThread);
    m_Sound.StopSlot(0);
    // Every play loads its file again, so a stopped tune is only memory (five times the
    // file's size, through the whole race): let it go.
    m_Sound.FreeSlot(0);
  } else {
    m_Mci.m_bStopRequest = 1;
    m_bStopping = 1;
  }
  return 1;
}

int CWavPlayThread::SetVolume(int volume) {
  plat::Trace("music").Str("op", "volume").Int("volume", volume).Emit();
  {
    std::lock_guard g(m_csThread);
    if (m_bDirectSound) {
      if (m_Sound.HasBuffer(0)) m_Sound.SetVolume(0, volume);
    } else {
      m_Mci.SetVolume(volume);
    }
  }
  m_nVolume = volume;
  return 1;
}
