// The two short menus that close a race of the series: after a won course (next course or
// stop) and after a lost one (retry or stop).
#pragma once
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/ZuvDirectX.h"

class CZuvRaceMenuEnd : public CZuvDirectX {
 public:
  CZuvRaceMenuEnd();
  ~CZuvRaceMenuEnd() override;

  void Init();
  int OnKey(int nKey);
  void Draw();

  static const char* const kGuide;

  int m_bVisible = 0;
  std::string m_strFolder;
  int m_nResultValue = 0;  // the last race time; shown nowhere
  CDispMessage m_arLine[50];
  int m_nCursor = 0;
  CMaterial m_Click;
  std::vector<std::string> m_arItem;
  std::vector<std::string> m_arReading;
};

class CZuvRaceMenuEndGameOver : public CZuvDirectX {
 public:
  CZuvRaceMenuEndGameOver();
  ~CZuvRaceMenuEndGameOver() override;

  void Init();
  int OnKey(int nKey);
  void Draw();

  static const char* const kGuide;

  int m_nReserved = 0;
  int m_nContinue = 0;  // game overs in a row; shown nowhere
  int m_nPlace = 0;     // the player's place in the race just lost; 0 when not known
  // The guide with the place said after ゲームオーバー.
  std::string Guide() const;
  int m_bVisible = 0;
  std::string m_strFolder;
  CMaterial m_Title;
  CDispMessage m_PlaceLine;  // the place, shown under the title
  CDispMessage m_arLine[50];
  int m_nCursor = 0;
  CMaterial m_Click;
  std::vector<std::string> m_arItem;
  std::vector<std::string> m_arReading;
};
