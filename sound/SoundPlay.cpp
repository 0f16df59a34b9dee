#include "sound/SoundPlay.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "platform/files.h"
#include "platform/trace.h"
#include "sound/SoundVolume.h"
#include "sound/WaveFile.h"

plat::AudioDevice* g_pDirectSound[2] = {nullptr, nullptr};
plat::AudioListener* g_pListener = nullptr;
uint32_t g_dwBaseFrequency = 0;

namespace {

// The box shown once when the machine has no sound device.
const char* const kNoSoundDevice = "サウンドデバイスが見つかりません。音は出ません";

const std::string kNoFile;

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string BaseName(const std::string& path) {
  size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

void TraceOp(const char* op, const std::string& file, int slot) {
  plat::Trace("sound").Str("op", op).Str("file", file).Int("slot", slot).Emit();
}

// Files that could not be read as sound. An empty slot is loaded again at every play, that
// is at every cursor move of a screen: the file's message is shown once and the file is not
// read again for the rest of the run.
std::mutex g_badLock;
std::set<std::string> g_badFiles;

// A file is known by its path, size and time of change: one put right is read again.
std::string FileIdentity(const std::string& name) {
  auto real = plat::ResolveFile(name);
  if (!real) return name;
  std::error_code ec;
  const auto size = std::filesystem::file_size(*real, ec);
  const auto when = std::filesystem::last_write_time(*real, ec).time_since_epoch().count();
  return *real + "|" + std::to_string(size) + "|" + std::to_string(when);
}

std::optional<WaveData> ReadWaveOnce(const std::string& name, bool trim) {
  const std::string id = FileIdentity(name);
  {
    std::lock_guard g(g_badLock);
    if (g_badFiles.count(id)) return std::nullopt;
  }
  auto wave = ReadWaveFile(name, trim);
  if (!wave) {
    std::lock_guard g(g_badLock);
    g_badFiles.insert(id);
  }
  return wave;
}

}  // namespace

bool FileExistsAnyCase(const std::string& name) { return plat::FileExistsAnyCase(name); }

CSoundPlay::CSoundPlay() {
  for (auto& p : m_fLastPos) p[0] = p[1] = p[2] = NAN;
}

CSoundPlay::~CSoundPlay() {
  for (auto& b : m_pDSBuffer) {
    b.Stop();
    b.Release();
  }
}

bool CSoundPlay::DeviceExists() const {
  int d = m_nDevice == 1 ? 1 : 0;
  return g_pDirectSound[d] != nullptr && plat::CurrentAudioDevice() != nullptr;
}

const std::string& CSoundPlay::SlotFile(int slot) const { return ValidSlot(slot) ? m_strSlotFile[slot] : kNoFile; }

int CSoundPlay::OpenDevice(const void* hWnd) {
  // Without a window or a device there is nothing to play on: say so, and every later play
  // fails quietly.
  if (!hWnd) return 0;
  int d = m_nDevice == 1 ? 1 : 0;
  if (g_pDirectSound[d] && plat::CurrentAudioDevice()) return 1;
  plat::AudioDevice* dev = plat::OpenAudioDevice();
  if (!dev) {
    static bool told = false;
    if (!told) {
      told = true;
      // Without a sound card a blind player hears nothing at all, and a sighted one must see
      // why: the log alone says it to nobody.
      if (plat::LastAudioOpenError() == plat::AudioOpenError::SetupFailed) ShowSoundMessage("協調レベル設定失敗");
      else ShowSoundMessage(kNoSoundDevice);
    }
    return 0;
  }
  g_pDirectSound[d] = dev;
  return 1;
}

void CSoundPlay::AddFile(unsigned key, const std::string& file, unsigned value) {
  m_nKeys.push_back(key);
  m_strFiles.push_back(file);
  m_nValues.push_back(value);
}

int CSoundPlay::FindKey(unsigned key) const {
  for (size_t i = 0; i < m_nKeys.size() && i < m_strFiles.size(); ++i)
    if (m_nKeys[i] == key) return static_cast<int>(i);
  return -1;
}

HRESULT CSoundPlay::LoadSound(const std::string& file, int slot, int trim) {
  if (!ValidSlot(slot)) return E_FAIL;
  std::string name = file;
  if (name.empty()) {
    int i = FindKey(static_cast<unsigned>(slot));
    // Nothing registered under the key: nothing loaded, and not a success.
    if (i < 0) return E_FAIL;
    name = m_strFiles[static_cast<size_t>(i)];
  }
  const bool stereo = m_nDevice == 1;
  if (stereo && slot > 0) slot = 1;
  if (!FileExistsAnyCase(name)) return E_FAIL;
  // No music manager here, and no file of the game is one; a failure, not S_OK.
  if (EndsWith(name, ".mid")) return E_FAIL;
  auto wave = ReadWaveOnce(name, stereo && trim != 0);
  if (!wave) return E_FAIL;
  if (!DeviceExists()) return E_FAIL;

  m_dwBufferBytes[slot] = wave->samples.size();
  m_dwWriteOffset[slot] = 0;
  m_pDSBuffer[slot].Release();
  m_pDS3DBuffer[slot] = false;
  m_strSlotFile[slot].clear();
  plat::PcmFormat fmt{wave->format.nSamplesPerSec, wave->format.wBitsPerSample};
  m_pDSBuffer[slot] = plat::SoundBuffer::Create(stereo ? plat::VoiceKind::Stereo : plat::VoiceKind::Positional, fmt,
                                                wave->samples.data(), wave->samples.size());
  if (!m_pDSBuffer[slot]) {
    m_dwBufferBytes[slot] = 0;
    return E_FAIL;
  }
  m_strSlotFile[slot] = name;
  TraceOp("load", name, slot);
  if (slot == PhraseBuffer) {
    m_dwPhraseUsed = m_dwBufferBytes[slot];
    m_pDSBuffer[slot].HoldWrites(m_bHoldPhrase);
  }

  if (!stereo) {
    m_pDS3DBuffer[slot] = true;
    m_pDSBuffer[slot].SetDistances(m_fMinDistance, m_fMaxDistance);
    if (!g_pListener) {
      g_pListener = plat::GetAudioListener();
      if (g_pListener) {
        g_pListener->SetPosition(0, 0, 0);
        g_pListener->SetDopplerFactor(10.0f);  // distances stay in world units: no factor for them
      }
    }
    SetVolume(slot, g_SoundVolume.m_nSlotVolume[slot]);
  } else {
    int v = g_SoundVolume.VolumeOfFile(BaseName(name));
    if (v != 0) SetVolume(slot, v);
    else if (g_SoundVolume.m_nSlotVolume[0] != 0) SetVolume(slot, g_SoundVolume.m_nSlotVolume[0]);
  }
  return S_OK;
}

int CSoundPlay::Play(int slot, int loop, int reload) {
  if (!ValidSlot(slot)) return 0;
  if (reload && m_pDSBuffer[slot]) {
    m_pDSBuffer[slot].Stop();
    m_pDSBuffer[slot].Release();
    m_pDS3DBuffer[slot] = false;
  }
  if (!m_pDSBuffer[slot] && DeviceExists()) LoadSound("", slot, 1);
  if (!DeviceExists() || !m_pDSBuffer[slot]) return 0;
  plat::SoundBuffer& b = m_pDSBuffer[slot];
  // A held phrase sends the device what its clips wrote, not the whole buffer of silence.
  if (slot == PhraseBuffer && m_bHoldPhrase) b.SetPlayLength(m_dwWriteOffset[PhraseBuffer]);
  if (b.GetStatus() == plat::SOUND_STATUS_PLAYING) {
    b.Stop();
    b.SetCurrentPosition(0);
  }
  b.SetCurrentPosition(0);
  if (g_SoundVolume.m_nSlotVolume[slot] != 0) SetVolume(slot, g_SoundVolume.m_nSlotVolume[slot]);
  b.Play(loop != 0);
  m_nLastSlot = slot;
  TraceOp(loop ? "loop" : "play", SlotFile(slot), slot);
  return 1;
}

void CSoundPlay::SetVolume(int slot, int volume) {
  if (!ValidSlot(slot) || !m_pDSBuffer[slot]) return;
  if (m_nDevice != 1 && !m_pDS3DBuffer[slot]) return;
  plat::SoundBuffer& b = m_pDSBuffer[slot];
  int before = b.GetVolume();
  b.SetVolume(volume);
  g_SoundVolume.m_nSlotVolume[slot] = volume;
  if (b.GetVolume() != before)
    plat::Trace("sound").Str("op", "volume").Str("file", SlotFile(slot)).Int("slot", slot).Int("volume", b.GetVolume()).Emit();
}

int CSoundPlay::GetVolume(int slot) const { return ValidSlot(slot) ? m_pDSBuffer[slot].GetVolume() : 0; }

void CSoundPlay::SetFrequency(int slot, uint32_t hz) {
  if (!ValidSlot(slot) || !m_pDSBuffer[slot]) return;
  plat::SoundBuffer& b = m_pDSBuffer[slot];
  if (g_dwBaseFrequency == 0) {
    g_dwBaseFrequency = b.GetFrequency();
    hz = g_dwBaseFrequency;
  }
  uint32_t before = b.GetFrequency();
  b.SetFrequency(static_cast<uint32_t>(hz * 1.1));
  if (b.GetFrequency() != before)
    plat::Trace("sound").Str("op", "freq").Str("file", SlotFile(slot)).Int("slot", slot).Int("freq", b.GetFrequency()).Emit();
}

int CSoundPlay::SetListener(float x, float y, float z, float fx, float fy, float fz, float vx, float vy, float vz) {
  if (!g_pListener || m_nDevice == 1 || !plat::CurrentAudioDevice()) return 0;
  g_pListener->SetPosition(x, y, z);
  g_pListener->SetOrientation(fx, fy, fz, 0, 1, 0);
  g_pListener->SetVelocity(vx, vy, vz);
  static float last[3] = {NAN, NAN, NAN};
  if (last[0] != x || last[1] != y || last[2] != z) {
    last[0] = x, last[1] = y, last[2] = z;
    plat::Trace("listener").Vec3("pos", x, y, z).Emit();
  }
  return 1;
}

std::vector<uint8_t> CSoundPlay::ReadTrimmedWav(unsigned key, size_t& length) {
  length = 0;
  if (!DeviceExists()) return {};
  int i = FindKey(key);
  if (i < 0) return {};
  const std::string& name = m_strFiles[static_cast<size_t>(i)];
  if (!FileExistsAnyCase(name)) return {};
  auto wave = ReadWaveOnce(name, true);
  if (!wave) return {};
  length = wave->samples.size();
  return std::move(wave->samples);
}

HRESULT CSoundPlay::ClearPhraseBuffer() {
  plat::SoundBuffer& b = m_pDSBuffer[PhraseBuffer];
  if (!b) return E_FAIL;
  // Silence, whatever the sample width (zero bytes are silence only for 16-bit data), over
  // what the phrases wrote: the rest is silent already.
  b.Fill(0, std::min(m_dwPhraseUsed, b.Bytes()), b.Format().bitsPerSample == 8 ? 128 : 0);
  m_dwPhraseUsed = 0;
  m_dwWriteOffset[PhraseBuffer] = 0;
  m_arPhraseClips.clear();
  m_arPhraseClipEnds.clear();
  // A phrase held sounding is not rewound; the next play starts from the beginning anyway.
  if (!m_bHoldPhrase || !(b.GetStatus() & plat::SOUND_STATUS_PLAYING)) b.SetCurrentPosition(0);
  return S_OK;
}

std::vector<uint8_t> CSoundPlay::PhraseSamples() const {
  const plat::SoundBuffer& b = m_pDSBuffer[PhraseBuffer];
  const uint8_t* data = b.Data();
  if (!data) return {};
  return std::vector<uint8_t>(data, data + std::min(m_dwWriteOffset[PhraseBuffer], b.Bytes()));
}

HRESULT CSoundPlay::RestorePhrase(const std::vector<uint8_t>& samples, const std::vector<unsigned>& clips,
                                  const std::vector<int>& clipEnds) {
  // A phrase that is not made of clips may be the first: the buffer is made as a clip makes it.
  if (!m_pDSBuffer[PhraseBuffer] && DeviceExists()) LoadSound("", PhraseBuffer, 1);
  if (ClearPhraseBuffer() != S_OK) return E_FAIL;
  m_dwWriteOffset[PhraseBuffer] = m_pDSBuffer[PhraseBuffer].Write(0, samples.data(), samples.size());
  m_dwPhraseUsed = m_dwWriteOffset[PhraseBuffer];
  m_arPhraseClips = clips;
  m_arPhraseClipEnds = clipEnds;
  return S_OK;
}

int CSoundPlay::PhraseMs() const {
  const plat::SoundBuffer& b = m_pDSBuffer[PhraseBuffer];
  const plat::PcmFormat f = b.Format();
  const size_t perSec = static_cast<size_t>(f.samplesPerSec) * (f.bitsPerSample / 8);
  return perSec ? static_cast<int>(m_dwWriteOffset[PhraseBuffer] * 1000 / perSec) : 0;
}

HRESULT CSoundPlay::AppendClip(int slot, int append) {
  // On the stereo device a clip is only a registration key, read from its file: the voice
  // list numbers its clips past the last slot. Elsewhere the clip is a slot's buffer.
  if (slot < 0 || (!(m_nDevice == 1 && slot > 0) && !ValidSlot(slot))) return E_FAIL;
  plat::SoundBuffer& phrase = m_pDSBuffer[PhraseBuffer];
  if (!phrase && DeviceExists()) LoadSound("", PhraseBuffer, 1);
  if (!phrase) return E_FAIL;
  const size_t end = phrase.Bytes();
  size_t& at = m_dwWriteOffset[PhraseBuffer];
  at = std::min(at, end);
  if (m_nDevice == 1 && slot > 0) {
    size_t length = 0;
    std::vector<uint8_t> clip = ReadTrimmedWav(static_cast<unsigned>(slot), length);
    if (clip.empty()) return E_FAIL;
    // Cut at the end of the phrase buffer: nothing is written past it.
    at += phrase.Write(at, clip.data(), clip.size());
    m_dwPhraseUsed = std::max(m_dwPhraseUsed, at);
    m_arPhraseClips.push_back(static_cast<unsigned>(slot));
    m_arPhraseClipEnds.push_back(PhraseMs());
    return S_OK;
  }
  if (!m_pDSBuffer[slot]) {
    LoadSound("", slot, 1);
    if (!m_pDSBuffer[slot]) return E_FAIL;
  }
  // A copy, since the clip may be the phrase buffer itself.
  std::vector<uint8_t> clip(m_pDSBuffer[slot].Data(), m_pDSBuffer[slot].Data() + m_pDSBuffer[slot].Bytes());
  if (!append) {
    phrase.Fill(0, std::min(m_dwPhraseUsed, end), phrase.Format().bitsPerSample == 8 ? 128 : 0);
    at = 0;
    m_arPhraseClips.clear();
    m_arPhraseClipEnds.clear();
  }
  at += phrase.Write(at, clip.data(), clip.size());
  m_dwPhraseUsed = std::max(m_dwPhraseUsed, at);
  m_arPhraseClips.push_back(static_cast<unsigned>(slot));
  m_arPhraseClipEnds.push_back(PhraseMs());
  return S_OK;
}

HRESULT CSoundPlay::PlayPcmInSpeechSlot(const void* data, size_t size) {
  // 0 would read as S_OK: without a device this is a failure.
  if (!DeviceExists()) return E_FAIL;
  const plat::PcmFormat fmt{8000, 16};
  m_dwBufferBytes[SpeechSlot] = size;
  m_dwWriteOffset[SpeechSlot] = 0;
  // Releasing the previous speech cuts it off, with a fade rather than a click.
  m_pDSBuffer[SpeechSlot].FadeOut(kSpeechFadeMs);
  m_pDSBuffer[SpeechSlot].Release();
  m_pDS3DBuffer[SpeechSlot] = false;
  m_strSlotFile[SpeechSlot].clear();
  m_pDSBuffer[SpeechSlot] = plat::SoundBuffer::Create(
      m_nDevice == 1 ? plat::VoiceKind::Stereo : plat::VoiceKind::Positional, fmt, data, size);
  plat::SoundBuffer& b = m_pDSBuffer[SpeechSlot];
  if (!b) {
    m_dwBufferBytes[SpeechSlot] = 0;
    return E_FAIL;
  }
  b.SetCurrentPosition(0);
  if (g_SoundVolume.m_nSlotVolume[SpeechSlot] != 0) b.SetVolume(g_SoundVolume.m_nSlotVolume[SpeechSlot]);
  if (!b.Play(false)) return E_FAIL;
  m_nLastSlot = SpeechSlot;
  return S_OK;
}

int CSoundPlay::PumpQueue() {
  if (m_nLastSlot < 0) return 1;
  if (!ValidSlot(m_nLastSlot) || !m_pDS3DBuffer[m_nLastSlot]) return 0;
  if (m_pDSBuffer[m_nLastSlot].GetStatus() & plat::SOUND_STATUS_PLAYING) return 0;
  if (m_QueueSlots.empty() || m_QueueFlags.empty()) return 0;
  unsigned slot = m_QueueSlots.front(), flags = m_QueueFlags.front();
  m_QueueSlots.erase(m_QueueSlots.begin());
  m_QueueFlags.erase(m_QueueFlags.begin());
  Play(static_cast<int>(slot), static_cast<int>(flags), 0);
  return 1;
}

void CSoundPlay::StopSlot(int slot) {
  if (!ValidSlot(slot) || !m_pDSBuffer[slot]) return;
  m_pDSBuffer[slot].Stop();
  TraceOp("stop", SlotFile(slot), slot);
}

void CSoundPlay::FreeSlot(int slot) {
  if (!ValidSlot(slot) || !m_pDSBuffer[slot]) return;
  m_pDSBuffer[slot].Release();
  m_pDS3DBuffer[slot] = false;
  m_dwBufferBytes[slot] = 0;
  m_dwWriteOffset[slot] = 0;
  m_strSlotFile[slot].clear();
  if (slot == PhraseBuffer) {
    m_dwPhraseUsed = 0;
    m_arPhraseClips.clear();
  }
}

void CSoundPlay::SetPan(int slot, int pan) {
  if (!ValidSlot(slot) || !m_pDSBuffer[slot]) return;
  plat::SoundBuffer& b = m_pDSBuffer[slot];
  int before = b.GetPan();
  b.SetPan(pan);
  if (b.GetPan() != before)
    plat::Trace("sound").Str("op", "pan").Str("file", SlotFile(slot)).Int("slot", slot).Int("pan", b.GetPan()).Emit();
}

unsigned CSoundPlay::GetStatus(int slot) const { return ValidSlot(slot) ? m_pDSBuffer[slot].GetStatus() : 0u; }

void CSoundPlay::SetCurrentPosition(int slot, size_t byte) {
  if (ValidSlot(slot)) m_pDSBuffer[slot].SetCurrentPosition(byte);
}

int CSoundPlay::SetPosition(int slot, float x, float y, float z) {
  if (!ValidSlot(slot) || !m_pDS3DBuffer[slot] || !m_pDSBuffer[slot]) return 0;
  m_pDSBuffer[slot].SetPosition(x, y, z);
  float* last = m_fLastPos[slot];
  if (last[0] != x || last[1] != y || last[2] != z) {
    last[0] = x, last[1] = y, last[2] = z;
    plat::Trace("sound").Str("op", "pos").Str("file", SlotFile(slot)).Int("slot", slot).Vec3("pos", x, y, z).Emit();
  }
  return 1;
}

int CSoundPlay::SetVelocity(int slot, float x, float y, float z) {
  if (!ValidSlot(slot) || !m_pDS3DBuffer[slot] || !m_pDSBuffer[slot]) return 0;
  m_pDSBuffer[slot].SetVelocity(x, y, z);
  return 1;
}

bool CSoundPlay::HasBuffer(int slot) const { return ValidSlot(slot) && static_cast<bool>(m_pDSBuffer[slot]); }

bool CSoundPlay::Has3DBuffer(int slot) const { return ValidSlot(slot) && m_pDS3DBuffer[slot] && m_pDSBuffer[slot]; }
