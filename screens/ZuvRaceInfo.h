// Course information: before a course of キャノンボール, the course's spoken description points
// and its rival (mode 0); in a net match, the chosen race, course and course mode (mode 1).
// The cursor line is always the top line; Enter, Space and Esc leave.
#pragma once
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/ZuvDirectX.h"

class CZuvRaceInfo : public CZuvDirectX {
 public:
  static constexpr int kMaxLines = 100;

  CZuvRaceInfo();
  ~CZuvRaceInfo() override;

  void Init(int nMode);
  // Appends the description points of course k of m_nRace, then the rival of course k.
  void LoadCourseText(int k);
  int OnKey(int nKey);
  void Draw();

  int m_bVisible = 0;
  std::string m_strFolder;
  int m_nRace = 0;
  int m_nCourse = 0;
  int m_nCourseMode = 0;
  CMaterial m_Title;
  CDispMessage m_arLine[kMaxLines];
  int m_nCursor = 0;
  CMaterial m_Click;
  std::vector<std::string> m_arItem;
  std::vector<std::string> m_arReading;
  CMaterial m_Sound;  // opens the sound device; holds nothing
};
