// The credits after the last course of a race: lines that rise up the window and are spoken
// as they pass one height; Enter, Space or Esc leave at any time, as the screen says.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/ZuvDirectX.h"

class CZuvRaceStaffRoll : public CZuvDirectX {
 public:
  CZuvRaceStaffRoll();
  ~CZuvRaceStaffRoll() override;

  void Init();
  void Tick();
  int OnKey(int nKey);
  void Draw();

  static constexpr int kLineCount = 31;
  static constexpr int kSpeakY = 250;  // a line is read as it reaches this height

  int m_bVisible = 0;
  std::string m_strFolder;
  int m_bDone = 0;
  int m_bRollEnd = 0;
  CDispMessage m_arLine[50];
  CMaterial m_Click;
  std::vector<std::string> m_arItem;
  std::vector<std::string> m_arReading;
  std::deque<std::string> m_arWaiting;  // readings due while the line before still sounds
};
