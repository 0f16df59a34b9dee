// The sound check (mode 0): every sound of the sound-check list, played looping on Enter so
// a player learns what each means. The volume setting (mode 1): the five category volumes,
// changed with Left and Right and told as a level, a sample of each on Enter, and a reset. Enter always reports
// to the main window; the screen is left only once m_bDone is set.
#pragma once
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/ZuvDirectX.h"

class CZuvRaceChkSound : public CZuvDirectX {
 public:
  static constexpr int kMaxLines = 50;
  static constexpr int kShownLines = 14;
  static const char* const kGuideCheck;
  static const char* const kGuideVolume;
  static const char* const kExplainSentence;
  static const char* const kResetDone;
  // A volume as the screen tells it: 0 (the quietest, -4000) to 40 (the loudest, 0).
  static int LevelOf(int volume);

  CZuvRaceChkSound();
  ~CZuvRaceChkSound() override;

  void Init();
  int OnKey(int nKey);
  void Draw();
  static std::string MakeSoundPath(const std::string& file);

  int m_bDone = 0;
  int m_nMode = 0;  // 0 sound check, 1 volume setting
  int m_bVisible = 0;
  std::string m_strFolder;
  CMaterial m_Title;
  CDispMessage m_arLine[kMaxLines];
  int m_nCursor = 0;
  int m_nLastSlot = -1;
  CMaterial m_Click;
  std::vector<std::string> m_arItem;
  std::vector<std::string> m_arReading;
  CMaterial m_Sample;
  int m_bMusicOn = 0;  // the music this screen started is playing

 private:
  // False when the category is already at its limit that way.
  bool ChangeVolume(int line, int step);
  bool HasLevel(int line) const;
  std::string LevelText(int line) const;
  void ShowLevel(int line);
  void PlayLimitClick();
  // Lets the player hear a changed level: the line's own sound at the new volume.
  void PlayChangeSample(int line);
  void PlayVolumeSample(int line);
  void ApplyVolumes();
  void PlayCheckSample(int line);
  void PlaySampleLooping(int slot);
};
