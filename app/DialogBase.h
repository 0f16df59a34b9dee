// The two dialog bases of the main window: the game window with its device, program folder,
// command line, single-instance check and lobby link (CZuvGameDirectXNetBace), and the render
// loop that draws every frame in four layers (CZuvCardXBaseDlg).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/DXMenu.h"
#include "app/WindowMenu.h"
#include "app/Lobby.h"
#include "core/GameGlobals.h"
#include "display/ZuvDirectX.h"
#include "platform/loop.h"

class CZuvGameNetScoreDll;

class CZuvGameDirectXNetBace : public plat::MessageHandler, public CWindowMenuOwner {
 public:
  CZuvGameDirectXNetBace();
  ~CZuvGameDirectXNetBace() override;

  // The loop delivers every message here; the handlers below are the message map.
  void HandleMessage(const plat::Message& msg) override;

  virtual int OnInitDialog();
  virtual void OnTimer(unsigned id);
  virtual bool PreTranslateMessage(const plat::Message& msg);
  virtual int DestroyWindow();
  virtual void OnCancel();

  virtual void OnThreadResult(int size, const void* block) {}
  virtual void ShowLobbyMembers() {}
  virtual void OnLobbyState(int value, int value2) {}
  // Each block handler receives the block and its size, valid only during the call.
  virtual void OnLobbyGameData(const uint8_t* block, size_t size) {}
  virtual void OnLobbyText(const uint8_t* block, size_t size) {}
  virtual void OnLobbyNotice(const uint8_t* block, size_t size) {}
  virtual int OnPadButton(int code) { return 0; }
  virtual int OnKeyboardKey(int code) { return 0; }
  virtual int OnMenuMode(int open) { return 0; }
  // The window's menu bar; none unless the window has one.
  virtual const CWindowMenu* GetMenu() const { return nullptr; }
  // A command chosen from the window menu.
  virtual void OnCommand(unsigned id) {}

  // Every highlight of the window menu is spoken and shown on the page; 0xFFFF: it closed.
  void OnMenuSelect(unsigned item, unsigned flags, MenuHandle menu) override;
  // Runs the window menu from the keyboard and then the command chosen.
  void OpenWindowMenu();
  // A long text (a help page) on the read-aloud page, a screenful at a time: spoken whole
  // with a pause at each line break, then line by line as Up and Down (I, K) move the
  // cursor; any other key says the line again, Enter or Esc closes it. Waits until closed.
  void ReadPage(const std::string& text);
  // Part of a text file in the library's text window: what follows its "********" line.
  void ShowTextFile(const std::string& path);
  // That text; "ファイルがありません" when the file does not open.
  static std::string TextFileAfterMarker(const std::string& path);

  void OnAplEnd();
  // Lobby blocks: a WM_COPYDATA block is copied and reposted, then dispatched by command.
  void OnCopyData(uint32_t sender, uintptr_t kind, const std::vector<uint8_t>& data);
  int OnLobbyCopyData(size_t size, const std::vector<uint8_t>& block);
  void DispatchLobbyMessage(const uint8_t* block, size_t size);
  int OnNetThreadData(size_t size, const std::vector<uint8_t>& block);
  int StartLobbyClient(const std::string& name, const std::string& mail, const std::string& title,
                       const std::string& exe, const std::string& gameKind, const std::string& server,
                       const std::string& port, const std::string& chatPort,
                       const std::string& gamePort, int log);
  void SendLobbyRecord(int first, int second, const std::string (&texts)[9]);
  int NotifyLobbyState();
  static std::string GetOptionValue(const std::string& line, const std::string& option);
  // Reads the options and makes the single-instance check.
  void ReadCommandLine(const std::string& line);
  void CheckSingleInstance();

  int m_nWidth = -1;
  int m_nHeight = -1;
  int m_nGameId = 0;
  int m_bUseD3D = 1;
  std::string m_strCurDir;
  std::string m_strDataFolder;
  int m_bLobbyLog = 0;
  int m_bParent = 0;
  std::string m_strPlayer;
  std::string m_strEnemy;
  int m_bLobbyStart = 0;
  int m_bMenuOpen = 0;
  int m_nGameNo = 0;

  // The service library, one load per call (NetBaseService.cpp). A missing library or
  // export answers 0, -1 or the empty text and shows nothing. In/out strings are the game's
  // own, which the library may change.
  int DllInfo(const std::string& text, int async = 0);
  void DllMessageBoxOK(const std::string& text);
  int DllMessageBoxYesNo(const std::string& text);
  int DllRecvInfo(const std::string& page);
  int DllSendKansou(const std::string& page, const std::string& text, const std::string& name);
  void DllGetKeijiban(const std::string& page, const std::string& text, const std::string& text2);
  int DllSetKeijiban(const std::string& page, std::string& area, std::string& name, std::string& syogai,
                     std::string& text);
  std::string DllRankNet(const std::string& page, const std::string& text, int n1, int n2, int n3, int n4,
                         int n5, int n6, int n7, const std::string& text2);
  int DllSetInfo(std::string& syogai, std::string& area, std::string& name, std::string& fourth);
  // a1 fourth text, a2 name, a3 page, a4 syogai, a5 area; t1 score text, t2 the empty text.
  std::string DllRankSet(std::string& a1, std::string& a2, std::string& a3, std::string& a4, std::string& a5,
                         const std::string& t1, const std::string& t2, int i1, int i2, int i3, int i4);
  void DllSetHightScore(int score, int category, const std::string& name);
  int DllReadTopHightScore(int category);
  int DllSelectCmb(const std::vector<std::string> (&lists)[5], const std::string (&titles)[5],
                   int (&selections)[5]);
  void SetDllCtlData(CZuvGameNetScoreDll& dll);
  // Asks whether to fetch the latest files; yes starts the updater and posts the quit message.
  int CheckUpdate(const std::string& file, const std::string& serverPath, const std::string& title);

  int m_nCtlData[7] = {30, 1, 8, 1, 0, 0, 1};
  int m_nExtData[4] = {0, 30, 1, 0};
  int m_nExtData2 = 0;  // never set by the game
  int m_bInputPoll = 0;
  int m_nUserWord = 0;  // the single-instance mark (game id + 2015)
  // The page the window menu reads aloud; the device is created for it.
  CDXMenu m_DXMenu;
  CZuvLobbyCommon m_Lobby;

  uint32_t m_uMsgLobbyCopyData = 0;
  uint32_t m_uMsgAplEnd = 0;
  uint32_t m_uMsgThreadData = 0;

  // The command line after the program's name, as the framework keeps it.
  static std::string s_strCommandLine;

 protected:
  int m_nInstanceLock = -1;
};

class CZuvCardXBaseDlg : public CZuvGameDirectXNetBace {
 public:
  CZuvCardXBaseDlg();
  int OnInitDialog() override;
  void OnTimer(unsigned id) override;
  virtual void OnOK() {}  // Enter never closes the window
  virtual void DrawLayer(int layer) {}
  // Whether a frame may repeat the last one: its layers draw only what they show (no 3D
  // scene).
  virtual bool FrameMayRepeat() const { return false; }
  // Clear, four layers, present: the frame of timer 9998. A frame that may repeat the last
  // one is compared with it first, and drawn only where it changed.
  void RenderFrame();

  uint32_t m_crBackground = 0xFFFFFF;

 private:
  void DrawFrame();
};

