// The link to the lobby client that arranges and relays a net match: the shared block in which
// the two publish their windows, the blocks sent between them, and the result record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc.h"

enum : int {
  DEF_LOBBY_COPYDATA = 100,
  DEF_LOBBYCMD_STATUS = 8,
  DEF_LOBBYCMD_GAMEDATA = 10,
  DEF_LOBBYCMD_RECORD = 300,
  DEF_LOBBYSUB_MEMBERLIST = 6006,
  DEF_LOBBYSUB_NOTICE = 6009,
  DEF_LOBBYSUB_STATE = 6030,
};

// State values: 0 the lobby client's go-ahead, 2 a game's "race built" (relayed to the peer), and
// the lobby client's word that the partner's link has closed (never relayed, so only our own
// lobby client can say it).
enum : int {
  LOBBY_STATE_PARTNER_GONE = 9,
};

constexpr size_t kLobbyHeaderSize = 68;     // LobbyMessageHeader
constexpr size_t kLobbyStateBlockSize = 76;  // header + state value + second value
constexpr size_t kLobbyMemberRecordSize = 772;
constexpr size_t kLobbyRecordSize = 740;
constexpr size_t kLobbyRecordBlockSize = kLobbyHeaderSize + kLobbyRecordSize;

// Little-endian words of a received block; a read past its end gives false and leaves `out`.
bool ReadBlockInt(const uint8_t* block, size_t size, size_t offset, int& out);
void WriteBlockInt(uint8_t* block, size_t offset, int value);
// A text field of a received block: up to its NUL, the field's end or the block's end, in UTF-8.
std::string ReadBlockText(const uint8_t* block, size_t size, size_t offset, size_t field);

// A block with its header: everything 0 but the command, sub-command, sender and count.
std::vector<uint8_t> MakeLobbyBlock(int command, int sub, int sender, int count,
                                    const void* payload, size_t payloadSize);
// The 740-byte result record; texts are cut to their fields and always end in a NUL.
std::vector<uint8_t> MakeLobbyRecord(int gameId, int first, int second, const std::string (&texts)[9]);

// The 8-byte named block with its lock.
class CZuvSharedMemory {
 public:
  int Create(const std::string& name, const std::string& mutex);
  int Open(const std::string& name, const std::string& mutex);
  int Write(const uint32_t (&slots)[2]);
  int Read(uint32_t (&slots)[2]);
  int Clear();
  void Close();

  int m_nStatus = 0;
  std::string m_strLastError;
  int m_nSize = 0;

 private:
  plat::ipc::SharedBlock m_Block;
};

// Where the link sends its blocks; the game's is the lobby client's endpoint, tests put a fake.
class CLobbyTransport {
 public:
  virtual ~CLobbyTransport() = default;
  virtual bool IsWindow(uint32_t window) = 0;
  // False when the block did not reach the lobby client.
  virtual bool Send(uint32_t to, uint32_t from, const std::vector<uint8_t>& block) = 0;
  virtual void Sleep(int ms) = 0;
};

class CZuvLobbyCommon {
 public:
  CZuvLobbyCommon();
  ~CZuvLobbyCommon();

  int PublishOwnWindow();
  int ClearOwnWindow();
  int GetPeerWindow();
  int WaitPeerWindow();
  // One look, without waiting: 0 once the lobby client we had is gone (the link is then lost).
  int LinkAlive();
  void SendCopyData(const std::vector<uint8_t>& block);
  int SendGameData(int kind, int count, const void* payload, size_t size);
  int SendTextRecord(const std::vector<uint8_t>& record);
  int SendLobbyState(int value);
  // Starts `program` in `folder` with the arguments and the window title appended.
  int ExecWithWindowTitle(uint32_t window, const std::string& folder, std::vector<std::string> args,
                          const std::string& program);

  int m_nSenderId = 0;
  std::vector<std::vector<uint8_t>> m_arMember;  // heap copies of member records
  uint32_t m_hOwnWnd = 0;
  CZuvSharedMemory m_SharedMemory;
  uint32_t m_hLobbyWnd = 0;
  // Once the lobby client has been found, its going means the match's link is gone for good:
  // no send waits for it again.
  int m_bLinkSeen = 0;
  int m_bLinkLost = 0;
  int m_bLastSendOk = 0;  // whether the last block sent reached the lobby client
  // Null: the platform's endpoints. Not owned.
  CLobbyTransport* m_pTransport = nullptr;
  // The names of the shared block and its lock.
  static const char* const kMapName;
  static const char* const kMutexName;

 private:
  int WriteSlot0(uint32_t value);
  bool PeerIsWindow(uint32_t window);
};
