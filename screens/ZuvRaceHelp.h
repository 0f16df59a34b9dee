// The help screen: five pages of items read from the help voice list, painted in 2D on the
// back buffer, each item spoken when highlighted and its detail lines read five seconds apart.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/CardBaseSystem.h"
#include "display/Material.h"
#include "display/StaticMessage.h"
#include "platform/graphics.h"
#include "race/VoiceAnnouncement.h"

class CZuvRaceHelp : public CZuvCardBaseSystem {
 public:
  struct ItemList {
    std::vector<std::string> TITLE, KANA, TEXT;
    std::vector<unsigned> NO, MODE1;
    void Clear();
    void Add(const VoiceEntry& e);
    int Count() const { return static_cast<int>(TITLE.size()); }
  };

  CZuvRaceHelp();
  ~CZuvRaceHelp() override;

  void Init();
  void LoadPage(int nPage);
  void LoadItemDetails(int nId);
  void SpeakItem(int nItem);
  // Says the current page's name and its first item, and queues that item's details.
  void SpeakPage();
  void ShowText(const std::string& strText);
  int OnKey(int nKey);
  void Tick();
  void Draw();
  void Paint();
  void CreateTextFont();

  static const char* const kGuide;
  static const char* const kGuideText;
  static const char* const kPageName[5];
  static const char* const kPageReading[5];

  int m_nDisplayMode = 0;
  int m_bVisible = 0;
  CVoiceAnnouncement m_Voice;  // its list supplies the pages; its clips are never loaded
  int m_nItem = 0;
  int m_nTopRow = 0;
  int m_nPage = 0;
  int m_bDetailOn = 0;
  std::string m_strFolder;
  CMaterial m_Click;
  ItemList m_Items;
  ItemList m_Details;
  std::unique_ptr<plat::gfx::Font> m_pFont;
  CStaticMessage m_Panel;
  int m_nDetail = 0;
  void* m_hWnd = nullptr;
};
