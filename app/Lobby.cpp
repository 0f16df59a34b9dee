/*
 * Links the game to a lobby program through byte blocks of fixed layout and a shared block of two
 * window handles. This side writes its own handle to slot 0 and reads the peer's from slot 1. A
 * send waits for a live peer, builds the block and hands it to the transport; success shows in
 * m_bLastSendOk, as the three typed sends return 0 either way. m_bLinkSeen and m_bLinkLost record
 * whether a peer was found and whether it was given up, which ends further waiting.
 */
#include "app/Lobby.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window.h"

const char* const CZuvLobbyCommon::kMapName = "COMMON_APLY_DATA";
const char* const CZuvLobbyCommon::kMutexName = "COMMON_APLY_DATA_MUTEX";

bool ReadBlockInt(const uint8_t* block, size_t size, size_t offset, int& out) {
  // The offset is checked before the subtraction so that it cannot wrap. With size 70 and offset
  // 68 only two bytes remain: the read fails and out keeps its value.
  if (!block || offset > size || size - offset < 4) return false;
  // Lowest byte first: 01 02 00 00 gives 513. The top byte is made unsigned before its shift,
  // which could otherwise reach the sign bit.
  uint32_t v = block[offset] | (block[offset + 1] << 8) | (block[offset + 2] << 16) |
               (static_cast<uint32_t>(block[offset + 3]) << 24);
  out = static_cast<int>(v);
  return true;
}

// Nothing is checked here: the caller must have four bytes free from the offset on.
void WriteBlockInt(uint8_t* block, size_t offset, int value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string ReadBlockText(const uint8_t* block, size_t size, size_t offset, size_t field) {
  if (!block || offset >= size) return std::string();
  // The text ends at the first zero byte, the field's width or the block's end, whichever comes
  // first, so a full field needs no terminator.
  size_t most = std::min(field, size - offset);
  const char* p = reinterpret_cast<const char*>(block + offset);
  size_t n = 0;
  while (n < most && p[n] != '\0') ++n;
  return plat::Cp932ToUtf8(std::string(p, n));
}

std::vector<uint8_t> MakeLobbyBlock(int command, int sub, int sender, int count,
                                    const void* payload, size_t payloadSize) {
  // Zero-filled, so header bytes not written below, and the payload area when payload is null, are
  // 0.
  std::vector<uint8_t> b(kLobbyHeaderSize + payloadSize, 0);
  WriteBlockInt(b.data(), 12, command);
  WriteBlockInt(b.data(), 16, sub);
  WriteBlockInt(b.data(), 24, sender);
  WriteBlockInt(b.data(), 60, count);
  if (payloadSize && payload) std::memcpy(b.data() + kLobbyHeaderSize, payload, payloadSize);
  return b;
}

std::vector<uint8_t> MakeLobbyRecord(int gameId, int first, int second, const std::string (&texts)[9]) {
  // Pairs of offset and width, each field starting where the last one ends: 48 + 20 = 68. The last
  // ends at 638 + 102 = 740, which the record size must cover.
  static constexpr size_t kField[9][2] = {{48, 20},  {68, 20},  {88, 50},  {138, 100}, {238, 100},
                                          {338, 100}, {438, 100}, {538, 100}, {638, 102}};
  std::vector<uint8_t> r(kLobbyRecordSize, 0);
  WriteBlockInt(r.data(), 0, gameId);
  WriteBlockInt(r.data(), 4, first);
  WriteBlockInt(r.data(), 20, second);
  for (int i = 0; i < 9; ++i)
    plat::CopyFixedCp932(reinterpret_cast<char*>(r.data() + kField[i][0]), kField[i][1], texts[i]);
  return r;
}

// ---- the shared block ----

int CZuvSharedMemory::Create(const std::string& name, const std::string& mutex) {
  // A block already held counts as success and the names are not looked at; Close must come first
  // to change to another.
  if (m_nStatus) return 1;
  if (!m_Block.Create(name, mutex)) {
    m_strLastError = "共有メモリの作成に失敗しました。";
    return 0;
  }
  m_nSize = 8;
  m_nStatus = 1;
  return 1;
}

int CZuvSharedMemory::Open(const std::string& name, const std::string& mutex) {
  if (m_nStatus) return 1;
  if (!m_Block.Open(name, mutex)) {
    m_strLastError = "共有メモリの作成に失敗しました。";
    return 0;
  }
  m_nSize = 8;
  m_nStatus = 1;
  return 1;
}

int CZuvSharedMemory::Write(const uint32_t (&slots)[2]) {
  if (!m_nStatus) {
    m_strLastError = "共有メモリが作成されていません。";
    return 0;
  }
  return m_Block.Write(slots) ? 1 : 0;
}

int CZuvSharedMemory::Read(uint32_t (&slots)[2]) {
  if (!m_nStatus) {
    m_strLastError = "共有メモリが作成されていません。";
    return 0;
  }
  return m_Block.Read(slots) ? 1 : 0;
}

int CZuvSharedMemory::Clear() {
  if (!m_nStatus) return 0;
  const uint32_t zero[2] = {0, 0};
  return m_Block.Write(zero) ? 1 : 0;
}

void CZuvSharedMemory::Close() {
  m_Block.Close();
  m_nStatus = 0;
  m_nSize = 0;
}

// ---- the link ----

namespace {
class CPlatformTransport : public CLobbyTransport {
 public:
  bool IsWindow(uint32_t window) override { return plat::ipc::IsWindow(window); }
  bool Send(uint32_t to, uint32_t from, const std::vector<uint8_t>& block) override {
    return plat::ipc::SendCopyData(to, from, DEF_LOBBY_COPYDATA, block.data(), block.size(), 20000);
  }
  void Sleep(int ms) override { plat::Sleep(ms); }
};
CPlatformTransport g_PlatformTransport;
}  // namespace

CZuvLobbyCommon::CZuvLobbyCommon() = default;
CZuvLobbyCommon::~CZuvLobbyCommon() { m_SharedMemory.Close(); }

bool CZuvLobbyCommon::PeerIsWindow(uint32_t window) {
  // A transport set in m_pTransport takes the place of the platform's, here and in the waits and
  // sends.
  CLobbyTransport& t = m_pTransport ? *m_pTransport : g_PlatformTransport;
  return window != 0 && t.IsWindow(window);
}

int CZuvLobbyCommon::WriteSlot0(uint32_t value) {
  if (!m_SharedMemory.Create(kMapName, kMutexName)) m_SharedMemory.Open(kMapName, kMutexName);
  uint32_t slots[2] = {0, 0};
  // Read first so that slot 1, the peer's handle, goes back as it was found.
  m_SharedMemory.Read(slots);
  slots[0] = value;
  return m_SharedMemory.Write(slots);
}

int CZuvLobbyCommon::PublishOwnWindow() { return WriteSlot0(m_hOwnWnd); }
int CZuvLobbyCommon::ClearOwnWindow() { return WriteSlot0(0); }

int CZuvLobbyCommon::GetPeerWindow() {
  m_SharedMemory.Open(kMapName, kMutexName);
  uint32_t slots[2] = {0, 0};
  if (m_SharedMemory.Read(slots)) m_hLobbyWnd = slots[1];
  if (!PeerIsWindow(m_hLobbyWnd)) {
    m_hLobbyWnd = 0;
    // Only a peer that was seen before counts as lost; until then it may still be starting.
    if (m_bLinkSeen) m_bLinkLost = 1;
    return 0;
  }
  m_bLinkSeen = 1;
  return 1;
}

int CZuvLobbyCommon::LinkAlive() {
  if (m_bLinkLost) return 0;
  // The link also counts as alive while no peer has been seen yet, so 1 does not promise that a
  // send will arrive.
  return GetPeerWindow() || !m_bLinkSeen;
}

int CZuvLobbyCommon::WaitPeerWindow() {
  CLobbyTransport& t = m_pTransport ? *m_pTransport : g_PlatformTransport;
  // A lobby client that was there and went does not come back: every send would otherwise
  // stall the game for two seconds.
  for (int i = 0; i < 4 && !m_bLinkLost; ++i) {
    if (GetPeerWindow()) return 1;
    if (m_bLinkLost) break;
    t.Sleep(500);
  }
  // Four failed tries give the link up even if no peer ever appeared, so later sends return at
  // once.
  m_bLinkLost = 1;
  return 0;
}

void CZuvLobbyCommon::SendCopyData(const std::vector<uint8_t>& block) {
  CLobbyTransport& t = m_pTransport ? *m_pTransport : g_PlatformTransport;
  m_bLastSendOk = 0;
  // The answer can be left aside: GetPeerWindow sets m_hLobbyWnd to 0 when it finds no live
  // window, and the next line tests that.
  WaitPeerWindow();
  if (m_hLobbyWnd) m_bLastSendOk = t.Send(m_hLobbyWnd, m_hOwnWnd, block) ? 1 : 0;
  // A refused block with the window gone is the link going.
  if (!m_bLastSendOk && m_hLobbyWnd) GetPeerWindow();
}

int CZuvLobbyCommon::SendGameData(int kind, int count, const void* payload, size_t size) {
  m_bLastSendOk = 0;
  if (!WaitPeerWindow()) return 0;
  SendCopyData(MakeLobbyBlock(DEF_LOBBYCMD_GAMEDATA, kind, m_nSenderId, count, payload, size));
  return 0;
}

int CZuvLobbyCommon::SendTextRecord(const std::vector<uint8_t>& record) {
  m_bLastSendOk = 0;
  // A record of the wrong size is refused before the wait, so it costs no delay.
  if (record.size() != kLobbyRecordSize) return 0;
  if (!WaitPeerWindow()) return 0;
  SendCopyData(MakeLobbyBlock(DEF_LOBBYCMD_RECORD, 1, m_nSenderId, 0, record.data(), record.size()));
  return 0;
}

int CZuvLobbyCommon::SendLobbyState(int value) {
  m_bLastSendOk = 0;
  if (!WaitPeerWindow()) return 0;
  // Room for the two numbers DispatchLobbyMessage reads for this sub; the second stays 0.
  uint8_t payload[8] = {};
  WriteBlockInt(payload, 0, value);
  SendCopyData(MakeLobbyBlock(DEF_LOBBYCMD_STATUS, DEF_LOBBYSUB_STATE, m_nSenderId, 0, payload, 8));
  return 0;
}

int CZuvLobbyCommon::ExecWithWindowTitle(uint32_t window, const std::string& folder,
                                         std::vector<std::string> args, const std::string& program) {
  std::string title = plat::Caption();
  // The test counts UTF-8 bytes but the cut counts CP932 bytes: 100 kanji are 300 bytes in the
  // first and 200 in the second, so they fit.
  if (title.size() > 255) title = plat::CutCp932(plat::Utf8ToCp932(title), 255), title = plat::Cp932ToUtf8(title);
  args.push_back("/WINDOWTITLE=" + title);
  m_hOwnWnd = window;
  // Our stand-in lives beside the game binary rather than in the program folder.
  std::string path = folder + "\\" + program;
  if (!plat::ResolveFile(path)) {
    // The name up to its last dot: "ZuvLobbyClient.exe" gives "ZuvLobbyClient". Without a dot the
    // whole name is used.
    std::string bare = program.substr(0, program.rfind('.'));
    if (plat::ResolveFile(plat::ExeFolder() + "/" + bare)) path = plat::ExeFolder() + "/" + program;
  }
  return plat::Spawn(path, args) ? 1 : 0;
}
