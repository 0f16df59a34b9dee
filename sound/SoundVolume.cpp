/*
 * Keeps the sound-check list in three parallel vectors: AddEntry pushes to each, so one index
 * names the same entry in all three. Lookups by file scan from the front, ignoring ASCII case.
 */
#include "sound/SoundVolume.h"

#include <cstdlib>

#include "platform/text.h"

CSoundVolume g_SoundVolume;
int g_nSoundVol[kSoundVolCount] = {};

void CSoundVolume::AddEntry(const std::string& file, const std::string& label, int volume) {
  m_strFiles.push_back(file);
  m_strLabels.push_back(label);
  // Widened before abs because the smallest int has no positive int counterpart; -600 is stored as
  // 600, and VolumeOfFile hands back -600.
  m_nVolumes.push_back(static_cast<unsigned>(std::abs(static_cast<long long>(volume))));
}

int CSoundVolume::IndexOfFile(const std::string& name) const {
  const std::string want = plat::AsciiUpper(name);
  for (size_t i = 0; i < m_strFiles.size(); ++i)
    if (plat::AsciiUpper(m_strFiles[i]) == want) return static_cast<int>(i);
  return -1;
}

int CSoundVolume::VolumeOfFile(const std::string& name) const {
  int i = IndexOfFile(name);
  if (i < 0) return -1;
  unsigned v = m_nVolumes[static_cast<size_t>(i)];
  return v >= 1 ? -static_cast<int>(v) : 0;
}

std::string CSoundVolume::GetLabel(int i) const {
  return i >= 0 && static_cast<size_t>(i) < m_strLabels.size() ? m_strLabels[static_cast<size_t>(i)] : std::string();
}

std::string CSoundVolume::GetFile(int i) const {
  return i >= 0 && static_cast<size_t>(i) < m_strFiles.size() ? m_strFiles[static_cast<size_t>(i)] : std::string();
}
