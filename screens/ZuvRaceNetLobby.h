// The net waiting screen: a net-match run waits here for its peer (the guest until the host's
// set-up arrives, both after choosing equipment). Spoken status lines and the lobby's notices.
#pragma once
#include <string>
#include <vector>

#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/ZuvDirectX.h"

class CZuvRaceNetLobby : public CZuvDirectX {
 public:
  CZuvRaceNetLobby();
  ~CZuvRaceNetLobby() override;

  void Init();
  void Draw();
  int OnKey(int nKey);
  void AddLine(const std::string& text);
  void SetStatusLine(const std::string& text, int seconds);
  void DrawTitle();

  static constexpr int kMaxLines = 50;
  std::string m_strFolder;
  CMaterial m_Title;
  CDispMessage m_arLine[kMaxLines];
  bool m_bLineMade[kMaxLines] = {};
  int m_nCursor = 0;
  CMaterial m_Click;
  std::vector<std::string> m_arText;
  int m_bDone = 0;
  int m_nMode = 1;
  int m_bVisible = 0;
};
