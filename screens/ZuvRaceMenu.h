// The main menu: thirteen spoken items, the menu music, three cars driving across the bottom.
#pragma once
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/ZuvDirectX.h"
#include "screens/ZuvRaceMenuItems.h"

class CZuvRaceMenu : public CZuvDirectX {
 public:
  CZuvRaceMenu();
  ~CZuvRaceMenu() override;

  void Init();
  int OnKey(int nKey);
  void Draw();
  void Tick();
  void PauseBgm(int bPause);
  void DrawTitle();
  void DrawCars();
  // Where the cars drive (their centre's y), or false when the window has no room for them
  // below the menu's text.
  bool CarLane(float& posY) const;

  static constexpr int kItemCount = main_menu::kItemCount;
  static const char* const kGuide;

  int m_bVisible = 0;
  std::string m_strFolder;
  CMaterial m_Title;
  CMaterial m_Car[3];
  CDispMessage m_arLine[50];
  int m_nCursor = 0;
  CMaterial m_Music;
  CMaterial m_Click;
  std::vector<std::string> m_arItem;
  std::vector<std::string> m_arReading;
};
