/*
 * Runs the main window: HandleMessage sorts each message from the loop to a handler, and the timer
 * message drives the drawing. OnInitDialog sets things up in a fixed order: message ids, device,
 * command line, lobby endpoint, and last the single-instance check, which depends on the ids and
 * options before it. Lobby data takes two turns of the loop, first OnCopyData, which reposts it,
 * then DispatchLobbyMessage, which reads it by byte offsets. The menu and the help page share
 * m_DXMenu and m_bMenuOpen. The card dialog adds the render timer and draws each frame between a
 * clear and a present.
 */
#include "app/DialogBase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/Common.h"
#include "app/FrameHooks.h"
#include "core/ZuvLog.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ipc.h"
#include "platform/keys.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/window.h"

// Must be filled before OnInitDialog runs, since that is where it is parsed.
std::string CZuvGameDirectXNetBace::s_strCommandLine;

CZuvGameDirectXNetBace::CZuvGameDirectXNetBace() {
  plat::Srand(static_cast<uint32_t>(plat::CalendarTime()));
  m_uMsgThreadData = plat::RegisterWindowMessage("G_MESSAGE_ID_NETBASE_THREAD_DATA");
}

CZuvGameDirectXNetBace::~CZuvGameDirectXNetBace() {
  if (m_bUseD3D) frame_hooks::ReleaseDevice();
  // Closing the descriptor gives up the flock, so another copy can then start.
  if (m_nInstanceLock >= 0) ::close(m_nInstanceLock);
}

void CZuvGameDirectXNetBace::HandleMessage(const plat::Message& msg) {
  if (msg.message == plat::WM_KEYDOWN || msg.message == plat::WM_KEYUP) {
    PreTranslateMessage(msg);
    return;
  }
  if (msg.message == plat::WM_TIMER) {
    OnTimer(static_cast<unsigned>(msg.wParam));
    return;
  }
  if (msg.message == plat::WM_CLOSE) {
    OnCancel();
    return;
  }
  if (msg.message == plat::WM_COPYDATA) {
    static const std::vector<uint8_t> kEmpty;
    OnCopyData(static_cast<uint32_t>(msg.wParam), static_cast<uintptr_t>(msg.lParam),
               msg.data ? *msg.data : kEmpty);
    return;
  }
  // The ids registered in OnInitDialog are 0 until then; the test for zero keeps a message
  // numbered 0 from matching an id that is not set yet.
  if (m_uMsgLobbyCopyData && msg.message == m_uMsgLobbyCopyData) {
    if (msg.data) OnLobbyCopyData(msg.wParam, *msg.data);
    return;
  }
  if (m_uMsgThreadData && msg.message == m_uMsgThreadData) {
    if (msg.data) OnNetThreadData(msg.wParam, *msg.data);
    return;
  }
  if (m_uMsgAplEnd && msg.message == m_uMsgAplEnd) {
    OnAplEnd();
    return;
  }
}

bool CZuvGameDirectXNetBace::PreTranslateMessage(const plat::Message&) { return false; }

int CZuvGameDirectXNetBace::OnInitDialog() {
  m_uMsgLobbyCopyData = plat::RegisterWindowMessage("G_MESSAGE_ID_LOBBY_COPYDATA");
  m_uMsgAplEnd = plat::RegisterWindowMessage("G_MESSAGE_ID_APL_END");
  if (m_bInputPoll) plat::SetTimer(TIMER_INPUT, 100);
  if (m_bUseD3D) {
    // The device is released before a new one is made, and the menu page gets its font only after
    // that, because the font needs the device.
    frame_hooks::ReleaseDevice();
    frame_hooks::CreateDevice(*this, m_nWidth, m_nHeight);
    m_DXMenu.Init();
  }
  std::string cur = plat::CurrentFolder();
  if (cur.size() > 500) cur.resize(500);
  m_strCurDir = cur;
  // Has to come before CheckSingleInstance, which picks its behaviour by the m_bLobbyStart set
  // here.
  ReadCommandLine(s_strCommandLine);
  // Every start publishes the window in the shared block, lobby-started or not.
  m_Lobby.m_hOwnWnd = plat::ipc::OpenWindowEndpoint();
  m_Lobby.PublishOwnWindow();
  CheckSingleInstance();
  return 0;
}

void CZuvGameDirectXNetBace::OnTimer(unsigned) {}

void CZuvGameDirectXNetBace::OnMenuSelect(unsigned item, unsigned flags, MenuHandle menu) {
  const CWindowMenu* bar = GetMenu();
  // Handles belong to the bar, so without one no handle is a menu.
  bool open = menu != kNoMenu && flags != kMenuClosed;
  if (open) {
    if (!bar || !bar->IsMenu(menu)) return;  // nothing is read, the state stays
    std::string text;
    if (menu == kMenuBar) {
      text = bar->TextByPosition(menu, item);
    } else {
      // Inside a submenu, item is tried as a command id first; when that finds no text, it is
      // taken as a position.
      text = bar->TextByCommand(menu, item);
      if (text.empty()) text = bar->TextByPosition(menu, item);
    }
    m_bMenuOpen = 1;
    OnMenuMode(1);
    if (m_bUseD3D) m_DXMenu.SetText(text);
    frame_hooks::Speak(text);
    return;
  }
  if (m_bUseD3D) m_DXMenu.SetText(std::string());
  m_bMenuOpen = 0;
  OnMenuMode(0);
}

namespace {
// Receives the keys while ReadPage waits. Only presses count, so a key's release does not say the
// line a second time.
struct PageKeys : plat::KeySink {
  CDXMenu* page = nullptr;
  void OnModalKey(int vk, bool down) override {
    if (!down) return;
    if (vk == plat::VK_RETURN || vk == plat::VK_ESCAPE) {
      plat::EndModal(plat::IDOK);
      return;
    }
    if (vk == plat::VK_UP || vk == 'I') page->MoveCursor(-1);
    else if (vk == plat::VK_DOWN || vk == 'K') page->MoveCursor(1);
    // At either end the cursor stays, and its line is said again: the player hears where
    // the page ends.
    frame_hooks::Speak(page->CursorLine());
  }
};
}  // namespace

void CZuvGameDirectXNetBace::ReadPage(const std::string& text) {
  m_DXMenu.OpenPage(text);
  plat::Trace("page").Int("lines", static_cast<long long>(m_DXMenu.PageLines().size())).Emit();
  // The page stands in for the scene, as the menu's items do.
  const int wasOpen = m_bMenuOpen;
  // The earlier value is put back at the end, so a page opened while the menu is showing leaves
  // the menu's state as it was.
  m_bMenuOpen = 1;
  frame_hooks::Speak(CDXMenu::PageSpeech(m_DXMenu.PageLines()));
  plat::ShowMainWindow();
  PageKeys keys;
  keys.page = &m_DXMenu;
  // Blocks until PageKeys ends the modal loop, so the keys object on this stack frame outlives its
  // use.
  plat::RunModal(keys, plat::IDCANCEL);
  m_DXMenu.ClosePage();
  m_bMenuOpen = wasOpen;
  frame_hooks::StopSpeech();
}

// The file is converted from code page 932 to UTF-8, then lines are dropped up to and including
// the first that contains eight asterisks. "Title", "********", "A", "B" gives "A\r\nB\r\n"; a
// file without such a line gives an empty text. A later line of asterisks is kept as text.
std::string CZuvGameDirectXNetBace::TextFileAfterMarker(const std::string& path) {
  auto found = plat::ResolveFile(path);
  if (!found) return "ファイルがありません";
  auto bytes = plat::ReadFileBytes(*found);
  if (!bytes) return "ファイルがありません";
  std::string all = plat::Cp932ToUtf8(std::string(bytes->begin(), bytes->end()));
  std::string text;
  bool past = false;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    std::string line = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? all.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!past) {
      past = line.find("********") != std::string::npos;
      continue;
    }
    text += line + "\r\n";
  }
  return text;
}

void CZuvGameDirectXNetBace::ShowTextFile(const std::string& path) { DllInfo(TextFileAfterMarker(path)); }

void CZuvGameDirectXNetBace::OpenWindowMenu() {
  const CWindowMenu* bar = GetMenu();
  if (!bar) return;
  int chosen = TrackWindowMenu(*bar, *this);
  // Zero or less means that nothing was chosen, and no command runs.
  if (chosen > 0) OnCommand(static_cast<unsigned>(chosen));
}

void CZuvGameDirectXNetBace::OnCopyData(uint32_t, uintptr_t kind, const std::vector<uint8_t>& data) {
  if (kind != DEF_LOBBY_COPYDATA || !m_uMsgLobbyCopyData) return;
  // Handled in a later turn of the loop, so the sender never waits on the game's handling.
  plat::Message m;
  m.message = m_uMsgLobbyCopyData;
  m.wParam = data.size();
  // The message owns a copy of the bytes, because the caller's block need not live until the
  // message is handled.
  m.data = std::make_shared<const std::vector<uint8_t>>(data);
  plat::PostMessage(std::move(m));
}

int CZuvGameDirectXNetBace::OnLobbyCopyData(size_t size, const std::vector<uint8_t>& block) {
  // The smaller of the announced size and the real one is used, so no read goes past the block.
  DispatchLobbyMessage(block.data(), std::min(size, block.size()));
  return 0;
}

// The command stands at byte 12 and the subcommand at byte 16; a block shorter than the header is
// dropped. The handlers get a pointer into the message's block and must copy what they want to
// keep.
void CZuvGameDirectXNetBace::DispatchLobbyMessage(const uint8_t* block, size_t size) {
  int command = 0, sub = 0;
  if (size < kLobbyHeaderSize || !ReadBlockInt(block, size, 12, command) ||
      !ReadBlockInt(block, size, 16, sub))
    return;
  if (command == DEF_LOBBYCMD_STATUS && sub == DEF_LOBBYSUB_MEMBERLIST) {
    int count = 0;
    ReadBlockInt(block, size, 68, count);
    // Only the whole records the block holds are taken.
    size_t held = size > 76 ? (size - 76) / kLobbyMemberRecordSize : 0;
    // The sender's count is only an upper limit: a count of 5 in a block that holds two whole
    // records and part of a third gives 2, and a negative count gives 0.
    size_t n = count > 0 ? std::min(static_cast<size_t>(count), held) : 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* r = block + 76 + kLobbyMemberRecordSize * i;
      // Records are added after the members already in the list.
      m_Lobby.m_arMember.emplace_back(r, r + kLobbyMemberRecordSize);
    }
  }
  if (command == DEF_LOBBYCMD_STATUS && sub == DEF_LOBBYSUB_STATE) {
    int value = 0, value2 = 0;
    // The first value must be readable for the state to be passed on; the second may be missing.
    if (ReadBlockInt(block, size, 68, value)) {
      ReadBlockInt(block, size, 72, value2);
      OnLobbyState(value, value2);
    }
  }
  if (command == DEF_LOBBYCMD_STATUS && sub == DEF_LOBBYSUB_NOTICE) OnLobbyNotice(block, size);
  if (command == DEF_LOBBYCMD_GAMEDATA) OnLobbyGameData(block, size);
  if (command == DEF_LOBBYCMD_RECORD) OnLobbyText(block, size);
}

int CZuvGameDirectXNetBace::OnNetThreadData(size_t size, const std::vector<uint8_t>& block) {
  OnThreadResult(static_cast<int>(std::min(size, block.size())), block.data());
  return 0;
}

int CZuvGameDirectXNetBace::StartLobbyClient(const std::string& name, const std::string& mail,
                                             const std::string& title, const std::string& exe,
                                             const std::string& gameKind, const std::string& server,
                                             const std::string& port, const std::string& chatPort,
                                             const std::string& gamePort, int log) {
  // Every option is one argument of its own: a name with blanks cannot become further options.
  std::vector<std::string> args = {
      "/SERVER=" + server, "/PORT=" + port,   "/PORT_CHAT=" + chatPort, "/PORT_GAME=" + gamePort,
      "/MAIL=" + mail,     "/NAME=" + name,   "/EXE=" + exe,            "/TITLE=" + title,
      "/GAMEKBN=" + gameKind};
  if (log) args.push_back("/LOG=ON");
  m_Lobby.ExecWithWindowTitle(m_Lobby.m_hOwnWnd, m_strCurDir, args, "ZuvLobbyClient.exe");
  return 1;
}

void CZuvGameDirectXNetBace::SendLobbyRecord(int first, int second, const std::string (&texts)[9]) {
  // A game that the lobby did not start sends nothing.
  if (m_bLobbyStart != 1) return;
  m_Lobby.SendTextRecord(MakeLobbyRecord(m_nGameId, first, second, texts));
}

int CZuvGameDirectXNetBace::NotifyLobbyState() {
  if (m_bLobbyStart != 1) return 0;
  m_Lobby.SendLobbyState(2);
  return 1;
}

int CZuvGameDirectXNetBace::DestroyWindow() {
  plat::DestroyMainWindow();
  return 1;
}

void CZuvGameDirectXNetBace::OnCancel() { plat::EndDialog(plat::IDCANCEL); }

// Ends the dialog with 1 where OnCancel ends it with IDCANCEL, so the code that ran the dialog can
// tell the two apart.
void CZuvGameDirectXNetBace::OnAplEnd() { plat::EndDialog(1); }

// In "/START=ON /GAMENO=3", the option "/GAMENO=" gives "3". The value runs to the next blank and
// so cannot contain one. The option's first occurrence counts, and a missing option looks the same
// as one with no value.
std::string CZuvGameDirectXNetBace::GetOptionValue(const std::string& line, const std::string& option) {
  size_t p = line.find(option);
  if (p == std::string::npos) return std::string();
  size_t start = p + option.size();
  size_t end = line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The flags are only switched on here: a missing option or a value other than "ON" leaves them as
// they were.
void CZuvGameDirectXNetBace::ReadCommandLine(const std::string& line) {
  GetOptionValue(line, "/WINDOWTITLE=");
  if (GetOptionValue(line, "/START=") == "ON") m_bLobbyStart = 1;
  if (GetOptionValue(line, "/PARENT=") == "ON") m_bParent = 1;
  if (GetOptionValue(line, "/LOG=") == "ON") m_bLobbyLog = 1;
  std::string no = GetOptionValue(line, "/GAMENO=");
  // A missing number keeps the current m_nGameNo, while text that is not a number becomes 0
  // through atoi.
  if (!no.empty()) m_nGameNo = std::atoi(no.c_str());
  m_strPlayer = GetOptionValue(line, "/PLAYER=");
  m_strEnemy = GetOptionValue(line, "/ENEMY=");
}

void CZuvGameDirectXNetBace::CheckSingleInstance() {
  // The named marker is a lock file in the login session's runtime folder.
  int fd = plat::ipc::OpenRuntimeFile(plat::ProgramName() + ".instance", true, true);
  // Set before the first return, so every outcome has it; game id 5 gives 2020.
  m_nUserWord = m_nGameId + 2015;
  if (fd < 0) return;  // no marker at all: the check is skipped and this copy runs
  // LOCK_NB makes the call return at once when another copy holds the lock. The descriptor is kept
  // open on success, because the lock lasts only as long as it does; the system drops it when the
  // process ends, even after a crash.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    m_nInstanceLock = fd;
    return;
  }
  if (m_bLobbyStart) {
    // The older copy is told to close through the lobby link's endpoint; the marker is ours once
    // it has gone, so that a copy started by hand later is refused as before.
    frame_hooks::EndOtherInstances(*this);
    // Fifty tries 100 ms apart give the older copy about five seconds to go. After that this copy
    // runs on without the lock, and m_nInstanceLock stays -1.
    for (int i = 0; i < 50; ++i) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_nInstanceLock = fd;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the other process, in real time
    }
    ::close(fd);
    return;
  }
  plat::MessageBox("二重起動はできません", "", plat::MB_OK);
  ::close(fd);
  // Posted, not called directly: OnInitDialog is still running, and the loop reaches OnAplEnd only
  // in a later turn.
  plat::PostMessage(m_uMsgAplEnd);
}

CZuvCardXBaseDlg::CZuvCardXBaseDlg() {
  plat::RegisterWindowMessage("DEF_SELECT_CARD");
  plat::RegisterWindowMessage("DEF_SELECT_RULET");
  plat::RegisterWindowMessage("DEF_ANIME_END");
}

int CZuvCardXBaseDlg::OnInitDialog() {
  plat::Srand(plat::GetTickCount());
  // The base creates the device first, so it has been set up by the time the render timer is
  // started.
  CZuvGameDirectXNetBace::OnInitDialog();
  // The width is -1 until a game sets it, and then the window is left where it is.
  if (m_nWidth > 0) CZuvCommon().CenterWindowOnDesktop(m_nWidth, m_nHeight);
  plat::SetTimer(TIMER_RENDER, 100);
  // The card timer has nothing to do in a window left alone: it need not wake it.
  plat::SetIdleTimer(TIMER_CARD, 50);
  return 0;
}

void CZuvCardXBaseDlg::OnTimer(unsigned id) {
  // Other timers, the card timer among them, do nothing here; a derived class that overrides this
  // must still pass TIMER_RENDER on, or the picture stops.
  if (id == TIMER_RENDER) RenderFrame();
}

void CZuvCardXBaseDlg::RenderFrame() {
  if (!frame_hooks::DeviceReady()) return;
  // BeginProbe is asked only when the frame may repeat, and EndProbe runs only if the probe began,
  // so the two stay paired around DrawFrame.
  const bool probed = FrameMayRepeat() && frame_hooks::BeginProbe();
  DrawFrame();
  if (probed) frame_hooks::EndProbe();
  frame_hooks::Present();
}

void CZuvCardXBaseDlg::DrawFrame() {
  frame_hooks::Clear(0xFF000000u, 1.0f);
  // If the scene cannot begin, no layer is drawn and EndScene is not called; RenderFrame still
  // presents.
  if (frame_hooks::BeginScene()) {
    DrawLayer(0);
    frame_hooks::SpriteBegin();
    DrawLayer(1);
    frame_hooks::SpriteEnd();
    // Layers 1 and 2 each get a sprite batch of their own, so the first is finished before the
    // second starts. Layers 0 and 3 run outside a batch, and layer 3, drawn last, is where
    // overlays belong.
    frame_hooks::SpriteBegin();
    DrawLayer(2);
    frame_hooks::SpriteEnd();
    DrawLayer(3);
    frame_hooks::EndScene();
  }
}
