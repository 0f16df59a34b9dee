// A player without a device: it remembers its files and traces what it is asked to do.
#include "platform/files.h"
#include "platform/trace.h"
#include "sound/SoundPlay.h"

#define WEAK __attribute__((weak))

WEAK CSoundPlay::CSoundPlay() {}
WEAK CSoundPlay::~CSoundPlay() {}
WEAK int CSoundPlay::OpenDevice(const void*) { return 0; }
// The three vectors run in parallel: one index gives the key, file and value of one entry, so they
// must grow together.
WEAK void CSoundPlay::AddFile(unsigned key, const std::string& file, unsigned value) {
  m_nKeys.push_back(key);
  m_strFiles.push_back(file);
  m_nValues.push_back(value);
}
// Linear search in which the first match wins: a key added twice keeps answering with its first
// file. Gives -1 for an unknown key.
WEAK int CSoundPlay::FindKey(unsigned key) const {
  for (size_t i = 0; i < m_nKeys.size(); ++i)
    if (m_nKeys[i] == key) return static_cast<int>(i);
  return -1;
}
namespace {
// The slot number is looked up as a key. Folder and file are joined without a separator, so the
// folder has to bring its own.
std::string FileOf(const CSoundPlay& p, int slot) {
  int i = p.FindKey(static_cast<unsigned>(slot));
  return i < 0 ? std::string() : p.m_strFolder + p.m_strFiles[i];
}
}  // namespace
// A file given by name is traced as it stands, without the folder.
WEAK HRESULT CSoundPlay::LoadSound(const std::string& file, int slot, int) {
  std::string f = file.empty() ? FileOf(*this, slot) : file;
  plat::Trace("sound").Str("op", "load").Str("file", f).Int("slot", slot).Emit();
  return E_FAIL;
}
WEAK int CSoundPlay::Play(int slot, int loop, int) {
  plat::Trace("sound").Str("op", loop ? "loop" : "play").Str("file", FileOf(*this, slot)).Int("slot", slot).Emit();
  return 0;
}
WEAK void CSoundPlay::SetVolume(int slot, int volume) {
  plat::Trace("sound").Str("op", "volume").Str("file", FileOf(*this, slot)).Int("slot", slot).Int("volume", volume).Emit();
}
WEAK void CSoundPlay::StopSlot(int slot) {
  plat::Trace("sound").Str("op", "stop").Str("file", FileOf(*this, slot)).Int("slot", slot).Emit();
}
