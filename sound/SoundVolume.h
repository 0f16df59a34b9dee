// Volumes: the sound-check list (label, file, volume) that the sound-check screen offers and
// the stereo player asks for a file's volume, the per-slot table of the volume last set, and
// the category volumes g_nSoundVol that the volume screen changes.
#pragma once
#include <string>
#include <vector>

class CSoundVolume {
 public:
  // Appends one entry; the volume is stored as its absolute value.
  void AddEntry(const std::string& file, const std::string& label, int volume);
  // The first entry whose file equals `name` (compared upper-cased), or -1.
  int IndexOfFile(const std::string& name) const;
  // That entry's volume as an attenuation (0 or negative); -1 when no entry has the file.
  int VolumeOfFile(const std::string& name) const;
  // Entry i's label or file; empty when i is out of range.
  std::string GetLabel(int i) const;
  std::string GetFile(int i) const;
  int GetCount() const { return static_cast<int>(m_strFiles.size()); }

  std::vector<std::string> m_strLabels;
  std::vector<std::string> m_strFiles;
  std::vector<unsigned> m_nVolumes;
  // The volume last set on each slot number, shared by every player.
  int m_nSlotVolume[101] = {};
};

extern CSoundVolume g_SoundVolume;

// The category volumes in hundredths of a decibel: 0 BGM, 1 game sounds, 2 commentary,
// 3 explanation speech, 4 selection clicks; 5..49 are kept and unused.
constexpr int kSoundVolCount = 50;
constexpr int kSoundVolMin = -4000;
// The speech is how a blind player finds every setting: it never goes so low that the music
// (10 dB under it at full) covers it.
constexpr int kSpeechVolCategory = 3;
constexpr int kSpeechVolMin = -300;
// The lowest volume category `i` may take.
constexpr int SoundVolFloor(int i) { return i == kSpeechVolCategory ? kSpeechVolMin : kSoundVolMin; }
extern int g_nSoundVol[kSoundVolCount];
