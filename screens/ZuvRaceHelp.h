// The help screen: five pages of items read from the help voice list, painted in 2D on the
// back buffer, each item spoken when highlighted and its detail lines read five seconds apart.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/CardBaseSystem.h"
#include "display/Material.h"
#include "display/StaticMessage.h"
#include "platform/graphics.h"

// One record of a voice list.
struct VoiceEntry {
  std::string NAME, TEXT, TITLE, KANA;
  int nSerial = 0;
  int NO = 0, MODE1 = 0, MODE2 = 0;
};

// The voice list as the help screen uses it: the records only, no clips.
class CHelpVoiceList {
 public:
  // Reads "voice\list.zxm" (or "voiceh\list.zxm" with m_bAltFolder) once; the record count.
  int LoadVoiceList();
  // One of the records with NO = category, MODE1 = item and MODE2 = 0, chosen at random; null
  // when there is none.
  const VoiceEntry* PickEntry(int category, int item) const;
  void StopAllVoices() {}  // no clip of this list is ever loaded

  int m_bAltFolder = 0;
  std::vector<VoiceEntry> m_arVoice;
};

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
  void ShowText(const std::string& strText);
  int OnKey(int nKey);
  void Tick();
  void Draw();
  void Paint();
  void CreateTextFont();

  static const char* const kGuide;
  static const char* const kGuideText;
  static const char* const kPageName[5];

  int m_nDisplayMode = 0;
  int m_bVisible = 0;
  CHelpVoiceList m_Voice;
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
