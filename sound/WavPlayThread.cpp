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
  if (msg.message == m_nMsgStart) {
    bool loop = false;
    const std::string file = File(&loop);
    PlayFile(file, loop);
  }
  else if (msg.message == m_nMsgStop) Stop();
}

int CWavPlayThread::ExitInstance() {
  std::lock_guard g(m_csThread);
  m_Music.Stop();
  // The device goes before the audio service closes at the run's end.
  m_Mci.Close();
  return 0;
}

std::string CWavPlayThread::File(bool* loop) {
  std::lock_guard g(m_csFile);
  if (loop) *loop = m_bLoop;
  return m_strFile;
}

namespace {
// The folder and name of a music file, as a player can find it in the program folder.
std::string ShortName(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  const size_t last = p.find_last_of('/');
  if (last == std::string::npos || last == 0) return p;
  const size_t before = p.find_last_of('/', last - 1);
  return before == std::string::npos ? p : p.substr(before + 1);
}
}  // namespace

void CWavPlayThread::PostPlay(const std::string& file, bool loop) {
  {
    std::lock_guard g(m_csFile);
    m_strFile = file;
    m_bLoop = loop;
  }
  // Only the chunk headers are read here; a missing file stays silent, as it always has.
  std::string message;
  WaveFileStream check;
  if (plat::FileExistsAnyCase(file) && !check.Open(file, &message) && !message.empty()) {
    const std::string name = ShortName(file);
    plat::Trace("log").Str("text", "music: " + name + ": " + message).Emit();
    if (m_Told.insert(name).second) ShowSoundMessage(name + " を再生できません（" + message + "）");
  }
  plat::Trace("music").Str("op", "play").Str("file", file).Emit();
  RegisterMessages();
  m_Queue.Post(plat::Message{m_nMsgStart, 0, 0, nullptr});
}

int CWavPlayThread::PlayFile(const std::string& file, bool loop) {
  if (!plat::FileExistsAnyCase(file)) return 0;
  {
    // A file the reader refuses was told when it was asked for; what plays goes on.
    WaveFileStream probe;
    if (!probe.Open(file, nullptr)) return 0;
  }
  if (m_bDirectSound) {
    std::lock_guard g(m_csThread);
    if (!m_Music.Play(file, loop, m_nVolume, nullptr)) return 0;
    plat::Trace("sound").Str("op", "load").Str("file", file).Int("slot", 0).Emit();
    plat::Trace("sound").Str("op", loop ? "loop" : "play").Str("file", file).Int("slot", 0).Emit();
    const int volume = m_nVolume;
    if (volume != -1) g_SoundVolume.m_nSlotVolume[0] = volume;  // as the stereo player's slot 0 did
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
    m_Music.Stop();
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
      if (m_Music.IsOpen()) {
        m_Music.SetVolume(volume);
        g_SoundVolume.m_nSlotVolume[0] = volume;
      }
    } else {
      m_Mci.SetVolume(volume);
    }
  }
  m_nVolume = volume;
  return 1;
}
