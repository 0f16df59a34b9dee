// The service library calls of the dialog base: load by name, push the control data, call
// one export, free. A missing library or export is never reported.
#include <cstring>
#include <memory>

#include "app/DialogBase.h"
#include "online/ZuvGameNetScoreDll.h"
#include "platform/files.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/textentry.h"

namespace {

// The library's boxes are the game's own: modal, spoken and answered like every other box.
extern "C" int NetScoreBox(const char* textCp932, unsigned type) {
  // Reads at most 65536 bytes, so a text without a NUL cannot run on without end; a null text
  // shows an empty box. The answer of the box goes back to the library unchanged.
  std::string text = textCp932 ? plat::Cp932ToUtf8(std::string(textCp932, ::strnlen(textCp932, 1u << 16))) : "";
  return plat::MessageBox(text, "", type);
}

// The library's forms are typed into the game window, spoken as they are typed.
extern "C" int NetScoreText(const char* promptCp932, char* textCp932, unsigned size, unsigned maxBytes,
                            unsigned flags) {
  // Without a buffer of at least one byte there is nowhere to put an answer, so the form counts as
  // cancelled.
  if (!textCp932 || size == 0) return 0;
  std::string prompt = promptCp932 ? plat::Cp932ToUtf8(std::string(promptCp932, ::strnlen(promptCp932, 1u << 16))) : "";
  // The text already in the buffer is offered for editing. The read stops at size because the
  // buffer may be full and hold no NUL.
  std::string text = plat::Cp932ToUtf8(std::string(textCp932, ::strnlen(textCp932, size)));
  plat::TextRules rules;
  rules.maxBytes = maxBytes;
  // The name flag brings the no-blank rule with it, so a caller need not set both; it also refuses
  // quotes and slashes on the next line.
  rules.noBlank = (flags & (kNetTextNoBlank | kNetTextName)) != 0;
  if (flags & kNetTextName) rules.refused = "\"'/\\";
  rules.required = (flags & kNetTextRequired) != 0;
  // A cancelled entry returns before the copy, so the library's buffer keeps what it held.
  if (!plat::TextEntry(prompt, text, rules)) return 0;
  // Two limits apply: maxBytes bounds what may be typed, size bounds what fits into the library's
  // buffer.
  plat::CopyFixedCp932(textCp932, size, text);
  return 1;
}

// The result is a temporary that lives until the end of the full expression. Its c_str() may
// therefore be passed straight into a library call, but must not be stored for later.
std::string Cp932(const std::string& utf8) { return plat::Utf8ToCp932(utf8); }

// A text the library answers, read at once from its storage and bounded.
std::string FromLibrary(const char* p) {
  // A null answer becomes an empty text, the same as a missing export gives.
  if (!p) return std::string();
  return plat::Cp932ToUtf8(std::string(p, ::strnlen(p, 1u << 16)));
}

// The cast takes the caller's word for the signature: the PFN type and the export name must belong
// together, as nothing checks them. A missing export is found by testing the result for null
// before calling it.
template <typename F>
F Export(const CZuvGameNetScoreDll& dll, const char* name) {
  return reinterpret_cast<F>(dll.Proc(name));
}

}  // namespace

// Turns a UTF-8 text into a fixed CP932 buffer that the library can both read and overwrite.
NetTextField::NetTextField(const std::string& utf8) { plat::CopyFixedCp932(buf, sizeof buf, utf8); }

std::string NetTextField::Utf8() const {
  // The library may have filled the buffer to its last byte without a NUL, so the read is bounded
  // and the result kept one byte shorter than the buffer. CutCp932 does the shortening because a
  // CP932 character can take two bytes.
  return plat::Cp932ToUtf8(plat::CutCp932(std::string(buf, ::strnlen(buf, sizeof buf)), sizeof buf - 1));
}

// Read each time a wrapper is constructed, so a change takes effect from the next service call on.
std::string CZuvGameNetScoreDll::s_strLibraryName = "ZuvGameNetScore.dll";

// A failed load is not reported here. SetDllCtlData asks IsLoaded, and the calls below find their
// export missing and return their fallback.
CZuvGameNetScoreDll::CZuvGameNetScoreDll() { m_hDll.Load(s_strLibraryName); }
CZuvGameNetScoreDll::~CZuvGameNetScoreDll() { m_hDll.Free(); }

int CZuvGameNetScoreDll::SendKansou(const std::string& page, const std::string& mail, const std::string& name) {
  auto f = Export<PFN_ExpSendKansou>(*this, "ExpSendKansou");
  return f ? f(Cp932(page).c_str(), Cp932(mail).c_str(), Cp932(name).c_str()) : 0;
}

int CZuvGameNetScoreDll::RecvInfo(const std::string& page) {
  auto f = Export<PFN_ExpRecvInfo>(*this, "ExpRecvInfo");
  // The address is cut to 2000 bytes after conversion, so the limit counts CP932 bytes, not
  // characters.
  return f ? f(plat::CutCp932(Cp932(page), 2000).c_str()) : 0;
}

int CZuvGameNetScoreDll::Info(const std::string& text) {
  auto f = Export<PFN_ExpInfo>(*this, "ExpInfo");
  return f ? f(Cp932(text).c_str()) : 0;
}

// The four texts go in and out through fixed buffers. They are written back whatever the result,
// so a caller that must keep its texts on failure passes copies, as DllSetKeijiban does. Without
// the export they stay untouched.
int CZuvGameNetScoreDll::SetKeijiban(const std::string& page, std::string& area, std::string& name,
                                     std::string& syogai, std::string& text) {
  auto f = Export<PFN_ExpSetKeijiban>(*this, "ExpSetKeijiban");
  if (!f) return 0;
  NetTextField a(area), n(name), s(syogai), t(text);
  int r = f(Cp932(page).c_str(), a.buf, n.buf, s.buf, t.buf);
  area = a.Utf8();
  name = n.Utf8();
  syogai = s.Utf8();
  text = t.Utf8();
  return r;
}

void CZuvGameNetScoreDll::GetKeijiban(const std::string& page, const std::string& syogai,
                                      const std::string& text) {
  auto f = Export<PFN_ExpGetKeijiban>(*this, "ExpGetKeijiban");
  if (f) f(Cp932(page).c_str(), Cp932(syogai).c_str(), Cp932(text).c_str());
}

std::string CZuvGameNetScoreDll::RankNet(const std::string& page, const std::string& text, int n1, int n2,
                                         int n3, int n4, int n5, int n6, int n7, const std::string& text2) {
  auto f = Export<PFN_ExpRankNet>(*this, "ExpRankNet");
  if (!f) return std::string();
  // The answer lies in the library's own storage, so it is copied into a string here, before the
  // caller's wrapper goes out of scope and frees the library.
  return FromLibrary(f(Cp932(page).c_str(), Cp932(text).c_str(), n1, n2, n3, n4, n5, n6, n7, Cp932(text2).c_str()));
}

void CZuvGameNetScoreDll::MessageBoxOK(const std::string& text) {
  auto f = Export<PFN_ExpMessageBoxOK>(*this, "ExpMessageBoxOK");
  if (f) f(Cp932(text).c_str());
}

int CZuvGameNetScoreDll::MessageBoxYesNo(const std::string& text) {
  auto f = Export<PFN_ExpMessageBoxYesNo>(*this, "ExpMessageBoxYesNo");
  // A missing export answers 0. CheckUpdate accepts only 1 as a yes, so without the library the
  // update does not start.
  return f ? f(Cp932(text).c_str()) : 0;
}

// Hands the game's numbers and its two callbacks to a freshly loaded library. It has to run before
// the real call, or the library's boxes and forms would not come to NetScoreBox and NetScoreText.
// Each export is looked up on its own, so a library that lacks one still gets the others.
void CZuvGameDirectXNetBace::SetDllCtlData(CZuvGameNetScoreDll& dll) {
  if (!dll.IsLoaded()) return;
  if (auto f = Export<PFN_ExpSetCtlData>(dll, "ExpSetCtlData"))
    f(1, m_nCtlData[0], m_nCtlData[1], m_nCtlData[2], m_nCtlData[3], m_nCtlData[4], m_nCtlData[5], m_nCtlData[6]);
  if (auto f = Export<PFN_ExpSetExtData>(dll, "ExpSetExtData"))
    f(1, m_nExtData[0], m_nExtData[1], m_nExtData[2], m_nExtData[3]);
  if (auto f = Export<PFN_ExpSetExtData2>(dll, "ExpSetExtData2")) f(1, m_nExtData2);
  if (auto f = Export<PFN_ExpSetMsgBoxProc>(dll, "ExpSetMsgBoxProc")) f(&NetScoreBox);
  if (auto f = Export<PFN_ExpSetTextProc>(dll, "ExpSetTextProc")) f(&NetScoreText);
}

// The pattern of the Dll calls below: the wrapper loads the library, SetDllCtlData prepares it,
// one export runs, and the destructor frees it on return. Nothing may keep a pointer into the
// library past that point.
int CZuvGameDirectXNetBace::DllInfo(const std::string& text, int /*async: never set in this game*/) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  return dll.Info(text);
}

void CZuvGameDirectXNetBace::DllMessageBoxOK(const std::string& text) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  dll.MessageBoxOK(text);
}

int CZuvGameDirectXNetBace::DllMessageBoxYesNo(const std::string& text) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  return dll.MessageBoxYesNo(text);
}

int CZuvGameDirectXNetBace::DllRecvInfo(const std::string& page) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  return dll.RecvInfo(page);
}

int CZuvGameDirectXNetBace::DllSendKansou(const std::string& page, const std::string& text,
                                          const std::string& name) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  return dll.SendKansou(page, text, name);
}

void CZuvGameDirectXNetBace::DllGetKeijiban(const std::string& page, const std::string& text,
                                            const std::string& text2) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  dll.GetKeijiban(page, text, text2);
}

int CZuvGameDirectXNetBace::DllSetKeijiban(const std::string& page, std::string& area, std::string& name,
                                           std::string& syogai, std::string& text) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  // The strings change only when the post went through.
  std::string a = area, n = name, s = syogai, t = text;
  int r = dll.SetKeijiban(page, a, n, s, t);
  if (r) {
    area = a;
    name = n;
    syogai = s;
    text = t;
  }
  return r;
}

std::string CZuvGameDirectXNetBace::DllRankNet(const std::string& page, const std::string& text, int n1, int n2,
                                               int n3, int n4, int n5, int n6, int n7, const std::string& text2) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  return dll.RankNet(page, text, n1, n2, n3, n4, n5, n6, n7, text2);
}

// Lets the library edit four texts in place. They are taken over together on a nonzero result; a
// cancelled form or a missing export returns 0 and leaves all four as they were.
int CZuvGameDirectXNetBace::DllSetInfo(std::string& syogai, std::string& area, std::string& name,
                                       std::string& fourth) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  auto f = Export<PFN_ExpSetInfo>(dll, "ExpSetInfo");
  if (!f) return 0;
  NetTextField s(syogai), a(area), n(name), x(fourth);
  int r = f(s.buf, a.buf, n.buf, x.buf);
  if (r) {
    syogai = s.Utf8();
    area = a.Utf8();
    name = n.Utf8();
    fourth = x.Utf8();
  }
  return r;
}

// Works in two steps, each with its own load of the library: the player's details are confirmed
// first, then the record is sent with them. An empty result can mean a cancelled form, a missing
// export or an empty answer.
std::string CZuvGameDirectXNetBace::DllRankSet(std::string& a1, std::string& a2, std::string& a3,
                                               std::string& a4, std::string& a5, const std::string& t1,
                                               const std::string& t2, int i1, int i2, int i3, int i4) {
  // The order differs from the parameter list: a4 is syogai, a5 the area, a2 the name and a1 the
  // fourth text. Confirmed edits stay in the caller's strings even if the sending below then
  // fails.
  if (!DllSetInfo(a4, a5, a2, a1)) return std::string();
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  auto f = Export<PFN_ExpRankSet>(dll, "ExpRankSet");
  if (!f) return std::string();
  return FromLibrary(f(Cp932(a3).c_str(), Cp932(a4).c_str(), Cp932(a5).c_str(), Cp932(a2).c_str(),
                       Cp932(a1).c_str(), Cp932(t1).c_str(), Cp932(t2).c_str(), i1, i2, i3, i4, 0));
}

void CZuvGameDirectXNetBace::DllSetHightScore(int score, int category, const std::string& name) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  if (auto f = Export<PFN_ExpSetHightScore>(dll, "ExpSetHightScore")) f(score, 0, category, Cp932(name).c_str());
}

int CZuvGameDirectXNetBace::DllReadTopHightScore(int category) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  auto f = Export<PFN_ExpReadTopHightScore>(dll, "ExpReadTopHightScore");
  // The fallback is -1, so a missing library cannot be mistaken for a top score of 0.
  return f ? f(0, category) : -1;
}

// Fills five fixed blocks, lets the library show them as selection lists and reads the picks back.
// The export takes five pointers, so an unused list still needs its block.
int CZuvGameDirectXNetBace::DllSelectCmb(const std::vector<std::string> (&lists)[5], const std::string (&titles)[5],
                                         int (&selections)[5]) {
  // 130 KB of blocks: on the heap, zeroed.
  auto blocks = std::make_unique<SelectCmbBlock[]>(5);
  for (int i = 0; i < 5; ++i) {
    SelectCmbBlock& b = blocks[i];
    std::memset(&b, 0, sizeof b);
    // An empty list leaves its block zeroed with bUse 0. Its title and selection are not passed
    // on, and the caller's selection comes back as 0 unless the library writes one.
    if (lists[i].empty()) continue;
    b.bUse = 1;
    plat::CopyFixedCp932(b.szTitle, sizeof b.szTitle, titles[i]);
    int count = 0;
    for (const auto& item : lists[i]) {
      // A list holds at most 100 items. Later ones are dropped, so with 120 items nCount becomes
      // 100.
      if (count == 100) break;
      plat::CopyFixedCp932(b.szItem[count], sizeof b.szItem[count], item);
      ++count;
    }
    b.nCount = count;
    b.nSelect = selections[i];
  }
  // Stays 0 if the library or the export is missing, which callers read as not confirmed. The
  // blocks are ours, so they can be read after the inner scope has freed the library.
  int r = 0;
  {
    CZuvGameNetScoreDll dll;
    SetDllCtlData(dll);
    if (auto f = Export<PFN_ExpSelectCmb>(dll, "ExpSelectCmb"))
      r = f(&blocks[0], &blocks[1], &blocks[2], &blocks[3], &blocks[4]);
  }
  // The picks are copied back whatever the result, so a caller tests the return value before using
  // them.
  for (int i = 0; i < 5; ++i) selections[i] = blocks[i].nSelect;
  return r;
}

// Returns 0 when the player declines or cannot be asked, and 1 after a yes, whether or not an
// updater was found.
int CZuvGameDirectXNetBace::CheckUpdate(const std::string& file, const std::string& serverPath,
                                        const std::string& title) {
  CZuvGameNetScoreDll dll;
  SetDllCtlData(dll);
  std::string updater = plat::ExeFolder() + "ZuvRenew.exe";
  if (dll.MessageBoxYesNo("最新ファイルを取得しますか？") != 1) return 0;
  // The updater may be there under its own name or without the Windows suffix.
  std::string bare = plat::ExeFolder() + "ZuvRenew";
  if (plat::FileExistsAnyCase(updater) || plat::FileExistsAnyCase(bare)) {
    // What the updater says at once (ours: that there is no update) is the player's to hear
    // before the game ends; an updater that keeps quiet runs on alone.
    std::string said;
    plat::SpawnAndRead(updater, {"/FILE=" + file, "/SERVER_PATH=" + serverPath, "/APPTITLE=" + title}, said, 3000);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    // The wrapper is still open from the question above, so the message goes through the same
    // loaded library.
    if (!said.empty()) dll.MessageBoxOK(said);
    // Only posted: this method still returns 1 to its caller, and the game ends afterwards. It
    // happens for a quiet updater as well.
    plat::PostQuitMessage(0);
  }
  return 1;
}
