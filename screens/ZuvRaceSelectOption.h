// The list screen behind six choices: equipment, course mode, course, race, net record and
// the three display settings. The main window gives it a mode and reads back the chosen line.
#pragma once
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/ZuvDirectX.h"

class CZuvRaceSelectOption : public CZuvDirectX {
 public:
  enum Mode { MODE_EQUIP = 0, MODE_COURSEMODE = 1, MODE_COURSE = 2, MODE_RACE = 3, MODE_NETRECORD = 4,
              MODE_SETTINGS = 5 };

  CZuvRaceSelectOption();
  ~CZuvRaceSelectOption() override;

  void Init(int nMode);
  int OnKey(int nKey);
  void DrawTitle();
  void Draw();

  // The guide spoken when the screen opens, for a mode (and the settings step).
  std::string Guide(int nMode) const;

  int m_bDone = 0;
  int m_bSingleChoice = 0;
  int m_nLimit = 10;
  int m_bNetMatch = 0;  // the course modes of a net match: a race to the line, no endurance run
  int m_nSubMode = 0;
  int m_bVisible = 0;
  std::string m_strFolder;
  CMaterial m_Title;
  CDispMessage m_arLine[10];
  int m_nCursor = 0;
  int m_nValues[10] = {};
  CMaterial m_Click;
  std::vector<std::string> m_arItem;
  std::vector<std::string> m_arValueName[10];
  std::vector<std::string> m_arReading;
  std::vector<unsigned> m_arValueIndex;
  CMaterial m_ItemSound;

 private:
  void FillItems(int nMode);
  // The cursor line as it is shown and spoken when it has value names.
  std::string ValueText(int line) const;
  bool HasValueNames(int line) const;
};
