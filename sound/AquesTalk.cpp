#include "sound/AquesTalk.h"

#include "platform/text.h"
#include "platform/trace.h"
#include "sound/SoundVolume.h"

CZuvAquesTalkDll2 g_AquesTalkDll;

namespace {

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // On UTF-8 text a match always starts and ends on character boundaries.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string TrimLeadingSpace(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\v' || s[i] == '\f')) ++i;
  return s.substr(i);
}

}  // namespace

CZuvAquesTalkDll2::~CZuvAquesTalkDll2() { UnloadEngine(); }

void CZuvAquesTalkDll2::LoadEngine() {
  m_hDll.Load("ZuvAquesTalk2.dll");  // a missing library is not reported: speech stays silent
  m_Sound.m_nDevice = 1;
  if (m_hWnd) m_Sound.OpenDevice(m_hWnd);
  if (m_hDll.IsLoaded() && !m_Worker.joinable()) {
    m_Queue.Open();
    try {
      m_Worker = std::thread([this] { Work(); });
    } catch (...) {
      m_Queue.Quit();  // no thread: lines are made where they are asked for
    }
  }
}

void CZuvAquesTalkDll2::Work() {
  plat::Message msg;
  while (m_Queue.Get(msg)) {
    std::optional<Job> job;
    {
      std::lock_guard g(m_JobLock);
      job.swap(m_Job);
      m_bMaking = job.has_value();
    }
    const int result = job ? SpeakNow(job->text, job->generation) : 0;
    std::lock_guard g(m_JobLock);
    m_bMaking = false;
    if (job) m_LastDone = {job->generation, result};
  }
}

void CZuvAquesTalkDll2::UnloadEngine() {
  if (m_Worker.joinable()) {
    m_Queue.Quit();
    m_Worker.join();
  }
  if (!m_hDll.IsLoaded()) return;
  if (m_pWave) FreeWave(m_pWave);
  m_pWave = nullptr;
  std::lock_guard g(m_Lock);
  m_hDll.Free();
}

bool CZuvAquesTalkDll2::IsLoaded() const { return m_hDll.IsLoaded() || m_testSynthe != nullptr; }

void CZuvAquesTalkDll2::SetSynthesizerForTest(SyntheFn synthe, FreeFn freeWave) {
  std::lock_guard g(m_Lock);
  m_testSynthe = synthe;
  m_testFree = freeWave;
}

CZuvAquesTalkDll2::SyntheFn CZuvAquesTalkDll2::Synthe() const {
  if (m_testSynthe) return m_testSynthe;
  return reinterpret_cast<SyntheFn>(m_hDll.Symbol("AquesTalkSynthe"));
}

CZuvAquesTalkDll2::FreeFn CZuvAquesTalkDll2::Free() const {
  if (m_testSynthe) return m_testFree;
  return reinterpret_cast<FreeFn>(m_hDll.Symbol("AquesTalkFreeWave"));
}

std::string CZuvAquesTalkDll2::PrepareText(const std::string& textUtf8) {
  if (textUtf8.empty() || textUtf8 == "。") return {};
  std::string t = plat::RemoveCrLf(textUtf8);
  if (t.empty() || t == " " || t == "　") return {};
  // Sounds the voice reads badly, replaced on whole characters. "づ" is left as written:
  // the voice reads it right in its words, and "近ずく" would be another word (キンズク).
  ReplaceAll(t, "ぢ", "じ");
  ReplaceAll(t, "ヂ", "ジ");
  ReplaceAll(t, "グァ", "ガ");
  ReplaceAll(t, "グォ", "ゴ");
  return t;
}

unsigned char* CZuvAquesTalkDll2::Synthesize(const std::string& textUtf8, int& size) {
  size = 0;
  if (!IsLoaded()) return nullptr;
  std::string t = PrepareText(textUtf8);
  if (t.empty()) return nullptr;
  const std::string cp932 = plat::Utf8ToCp932(t);
  std::lock_guard g(m_Lock);
  SyntheFn fn = Synthe();
  if (!fn) return nullptr;
  int n = 0;
  unsigned char* wave = fn(cp932.c_str(), m_nSpeed, &n);
  if (wave && n <= 0) {
    // A wave with no samples is nothing to play; give it straight back.
    if (FreeFn f = Free()) f(wave);
    return nullptr;
  }
  m_pWave = wave;
  size = wave ? n : 0;
  return wave;
}

void CZuvAquesTalkDll2::FreeWave(unsigned char* wave) {
  if (!IsLoaded()) return;
  std::lock_guard g(m_Lock);
  FreeFn fn = Free();
  if (!fn) return;
  if (wave) fn(wave);
  m_pWave = nullptr;
}

int CZuvAquesTalkDll2::Speak(const std::string& textUtf8) {
  std::string t = TrimLeadingSpace(plat::RemoveCrLf(textUtf8));
  // Nothing to say leaves what sounds alone.
  if (t.empty() || PrepareText(t).empty()) return 0;
  plat::Trace("speak").Str("text", t).Emit();
  if (!IsLoaded()) return 0;
  unsigned generation = 0;
  bool queued = false;
  {
    std::lock_guard g(m_JobLock);
    generation = ++m_nGeneration;
    if (m_Worker.joinable()) {
      m_Job = Job{generation, t};  // a line not begun yet is replaced, as a sounding one is cut
      queued = true;
    }
  }
  if (!queued) return SpeakNow(t, generation);
  m_Queue.Post(plat::Message{1, 0, 0, nullptr});
  // Headless the post waits for the worker, and the outcome is known; else it is on its way.
  std::lock_guard g(m_JobLock);
  return m_LastDone.first == generation ? m_LastDone.second : 1;
}

int CZuvAquesTalkDll2::SpeakNow(const std::string& t, unsigned generation) {
  int size = 0;
  unsigned char* wave = Synthesize(t, size);
  if (!wave) return 0;
  HRESULT played = E_FAIL;
  {
    std::lock_guard g(m_JobLock);
    if (generation == m_nGeneration) {
      played = m_Sound.PlayPcmInSpeechSlot(wave, static_cast<size_t>(size));
      if (played == S_OK) plat::Trace("line").Str("text", t).Int("ms", size / 16).Emit();  // 16 bytes a ms
    }
  }
  // The player holds its own copy.
  FreeWave(wave);
  return played == S_OK ? 1 : 0;
}

void CZuvAquesTalkDll2::StopSpeech() {
  plat::Trace("stop_speech").Emit();
  std::lock_guard g(m_JobLock);
  ++m_nGeneration;  // a line still being made is not played
  m_Job.reset();
  // Only the speech: music and game sounds keep playing.
  m_Sound.m_pDSBuffer[SpeechSlot].FadeOut(kSpeechFadeMs);
}

bool CZuvAquesTalkDll2::IsSpeaking() const {
  std::lock_guard g(m_JobLock);
  return m_Job || m_bMaking || (m_Sound.GetStatus(SpeechSlot) & plat::SOUND_STATUS_PLAYING) != 0;
}

void CZuvAquesTalkDll2::SetSpeechVolume(int volume) {
  std::lock_guard g(m_JobLock);
  plat::SoundBuffer& b = m_Sound.m_pDSBuffer[SpeechSlot];
  if (!b) return;
  b.SetVolume(volume);
  g_SoundVolume.m_nSlotVolume[SpeechSlot] = volume;
}
