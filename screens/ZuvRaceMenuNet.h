// The result screen after a won course or an endurance race: the time or the distance, and
// whether to register it in the net ranking.
#pragma once
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/ZuvDirectX.h"

class CZuvRaceMenuNet : public CZuvDirectX {
 public:
  CZuvRaceMenuNet();
  ~CZuvRaceMenuNet() override;

  void Init();
  int OnKey(int nKey);
  void Draw();

  // The result line and its reading for the value and form given (empty for an unknown form).
  static void FormatResult(int value, int bDistance, std::string& item, std::string& reading);
  static const char* const kQuestion;

  int m_bVisible = 0;
  std::string m_strFolder;
  int m_nResultValue = 0;
  CDispMessage m_arLine[50];
  int m_nCursor = 0;
  CMaterial m_Click;
  std::vector<std::string> m_arItem;
  std::vector<std::string> m_arReading;
  int m_bDistance = 0;  // 0 a time in ms, 1 a distance in units of 100 m
};
