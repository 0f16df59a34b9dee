// The maker's service library ZuvGameNetScore.dll (rankings, high scores, the board, news,
// the opinion form, the user profile and its spoken boxes). It is never kept loaded: each
// call builds one of these on the stack, pushes the control data, calls one export and lets
// the destructor free the library again.
#pragma once
#include <cstdint>
#include <string>

#include "platform/library.h"

// One pick list handed to ExpSelectCmb (five per call); the layout is the library's.
#pragma pack(push, 1)
struct SelectCmbBlock {
  int32_t bUse;             // 1 when the list has items; else the whole block is 0
  char szTitle[256];        // cp932, NUL-terminated
  char szItem[100][256];    // cp932, NUL-terminated
  int32_t nCount;
  int32_t nSelect;          // 0-based: the preset going in, the choice coming out
};
#pragma pack(pop)
static_assert(sizeof(SelectCmbBlock) == 25868, "SelectCmbBlock layout");

// The size of every in/out text field the game hands the library (cp932, NUL-terminated);
// the library writes at most this many bytes, the NUL included.
constexpr size_t kNetTextSize = 256;
// kNetTextName: a player name, passed on as one option value: no blanks, quotes or slashes.
enum : unsigned { kNetTextNoBlank = 1, kNetTextRequired = 2, kNetTextName = 4 };

// The exports' calling forms. Texts are NUL-terminated cp932; in/out texts are fields of
// kNetTextSize bytes.
extern "C" {
using PFN_ExpSetCtlData = void (*)(int, int, int, int, int, int, int, int);
using PFN_ExpSetExtData = void (*)(int, int, int, int, int);
using PFN_ExpSetExtData2 = void (*)(int, int);
// Our own addition: the box the library shows its messages in (the game's message box).
// text: cp932; type: the MB_ flags. Answers IDOK/IDCANCEL/IDYES/IDNO.
using PFN_NetScoreBox = int (*)(const char* text, unsigned type);
using PFN_ExpSetMsgBoxProc = void (*)(PFN_NetScoreBox);
// Our own addition too: the game's text entry, for the library's forms. prompt: cp932; text:
// in/out, cp932, a field of `size` bytes, always NUL-terminated on return; maxBytes: UTF-8
// bytes the text may hold; flags: the kNetText* bits. Answers 1 when the player
// accepted (text then holds what was typed), 0 when cancelled (text unchanged).
using PFN_NetScoreText = int (*)(const char* prompt, char* text, unsigned size, unsigned maxBytes, unsigned flags);
using PFN_ExpSetTextProc = void (*)(PFN_NetScoreText);
// Also ours: the lobby client keeps a net match's result (game number, category, winner,
// loser, the reporting side's time in ms as text) for the net-match history.
using PFN_ExpSetNetRecord = int (*)(int, int, const char*, const char*, const char*);
using PFN_ExpInfo = int (*)(const char*);
using PFN_ExpMessageBoxOK = void (*)(const char*);
using PFN_ExpMessageBoxYesNo = int (*)(const char*);
using PFN_ExpRecvInfo = int (*)(const char*);
using PFN_ExpSendKansou = int (*)(const char*, const char*, const char*);
using PFN_ExpGetKeijiban = void (*)(const char*, const char*, const char*);
using PFN_ExpSetKeijiban = int (*)(const char*, char*, char*, char*, char*);
using PFN_ExpRankNet = const char* (*)(const char*, const char*, int, int, int, int, int, int, int,
                                       const char*);
using PFN_ExpSetInfo = int (*)(char*, char*, char*, char*);
using PFN_ExpRankSet = const char* (*)(const char*, const char*, const char*, const char*, const char*,
                                       const char*, const char*, int, int, int, int, int);
using PFN_ExpSetHightScore = void (*)(int, int, int, const char*);
using PFN_ExpReadTopHightScore = int (*)(int, int);
using PFN_ExpSelectCmb = int (*)(SelectCmbBlock*, SelectCmbBlock*, SelectCmbBlock*, SelectCmbBlock*,
                                 SelectCmbBlock*);
}

class CZuvGameNetScoreDll {
 public:
  CZuvGameNetScoreDll();  // loads s_strLibraryName
  // The library's file name; tests point it at one that is not there.
  static std::string s_strLibraryName;
  ~CZuvGameNetScoreDll();
  CZuvGameNetScoreDll(const CZuvGameNetScoreDll&) = delete;
  CZuvGameNetScoreDll& operator=(const CZuvGameNetScoreDll&) = delete;

  bool IsLoaded() const { return m_hDll.IsLoaded(); }
  void* Proc(const char* name) const { return m_hDll.IsLoaded() ? m_hDll.Symbol(name) : nullptr; }

  // The export operations; each answers the missing value when the export is not there.
  int SendKansou(const std::string& page, const std::string& mail, const std::string& name);
  int RecvInfo(const std::string& page);
  int Info(const std::string& text);
  int SetKeijiban(const std::string& page, std::string& area, std::string& name, std::string& syogai,
                  std::string& text);
  void GetKeijiban(const std::string& page, const std::string& syogai, const std::string& text);
  std::string RankNet(const std::string& page, const std::string& text, int n1, int n2, int n3, int n4,
                      int n5, int n6, int n7, const std::string& text2);
  void MessageBoxOK(const std::string& text);
  int MessageBoxYesNo(const std::string& text);

 private:
  plat::Library m_hDll;
};

// The in/out text fields: a UTF-8 string goes in cut on a character boundary and comes back
// read up to its NUL (or the field's end).
struct NetTextField {
  explicit NetTextField(const std::string& utf8);
  std::string Utf8() const;
  char buf[kNetTextSize];
};
