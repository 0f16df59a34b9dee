// Fuzz target for what arrives from the lobby client: lobby blocks of every command and the
// race packets inside them, given to a game's window as they come off the endpoint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Lobby.h"
#include "app/NetMatch.h"
#include "app/TarvelDlg.h"
#include "fuzz_target.h"

namespace {

using namespace std::string_literals;

// The lobby client's end: present, and whatever the game answers goes nowhere.
class NullLobby : public CLobbyTransport {
 public:
  bool IsWindow(uint32_t) override { return true; }
  bool Send(uint32_t, uint32_t, const std::vector<uint8_t>&) override { return true; }
  void Sleep(int) override {}
};

int FuzzLobby(const uint8_t* data, size_t size) {
  static NullLobby lobby;
  // One window takes every input, as the game's takes block after block; an input may hold
  // several blocks, split where the mutations put a marker.
  static CTarvelDlg dlg;
  dlg.m_Lobby.m_pTransport = &lobby;
  const std::string all(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t end = all.find("\xFE\xED", pos);
    if (end == std::string::npos) end = all.size();
    const std::vector<uint8_t> block(all.begin() + static_cast<long>(pos), all.begin() + static_cast<long>(end));
    dlg.OnLobbyCopyData(block.size(), block);
    pos = end + 2;
  }
  dlg.m_Lobby.m_arMember.clear();  // bounded by the inputs' size, not their number
  return 0;
}

std::vector<std::string> LobbySeeds() {
  auto str = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  std::vector<std::string> out;
  uint8_t state[8] = {};
  WriteBlockInt(state, 0, 2);
  out.push_back(str(MakeLobbyBlock(DEF_LOBBYCMD_STATUS, DEF_LOBBYSUB_STATE, 0, 0, state, sizeof state)));
  std::vector<uint8_t> member(4 + 2 * kLobbyMemberRecordSize, 0);
  WriteBlockInt(member.data(), 0, 2);
  out.push_back(str(MakeLobbyBlock(DEF_LOBBYCMD_STATUS, DEF_LOBBYSUB_MEMBERLIST, 0, 2, member.data(), member.size())));
  const std::string notice = "\x82\xa0 notice";
  out.push_back(str(MakeLobbyBlock(DEF_LOBBYCMD_STATUS, DEF_LOBBYSUB_NOTICE, 0, 0, notice.data(), notice.size())));
  std::string texts[9] = {"a", "b", "c"};
  const auto record = MakeLobbyRecord(21, 1, 2, texts);
  out.push_back(str(MakeLobbyBlock(DEF_LOBBYCMD_RECORD, 0, 0, 1, record.data(), record.size())));
  auto packet = [&](int kind, const std::vector<uint8_t>& p, int count) {
    out.push_back(str(MakeLobbyBlock(DEF_LOBBYCMD_GAMEDATA, kind, 1, count, p.data(), p.size())));
  };
  packet(DEF_NETPKT_SETUP, net_packet::Setup(2, 3, 5), 1);
  const int equip[10] = {1, 0, 2, 0, 1, 0, 0, 0, 0, 3};
  packet(DEF_NETPKT_EQUIP, net_packet::Equip(equip), 1);
  packet(DEF_NETPKT_EVENT, net_packet::Event(6, 1, 7), 1);
  std::vector<uint8_t> objects(3 * kNetCourseObjectSize, 0);
  packet(DEF_NETPKT_COURSEOBJ, objects, 3);
  packet(DEF_NETPKT_CARSTATE, std::vector<uint8_t>(kNetCarStateSize, 0), 1);
  packet(DEF_NETPKT_OBJSTATE, std::vector<uint8_t>(kNetObjectStateSize, 0), 1);
  out.push_back(out[0] + "\xFE\xED" + out[4] + "\xFE\xED" + out[5]);
  return out;
}

const FuzzRegistration kLobby({"lobby", FuzzLobby, LobbySeeds, {},
                               // the marker, the command and sub-command words, edge and non-finite values
                               {"\xFE\xED"s, "\x08\x00\x00\x00"s, "\x0a\x00\x00\x00"s, "\x2c\x01\x00\x00"s,
                                "\x76\x17\x00\x00"s, "\x79\x17\x00\x00"s, "\x8e\x17\x00\x00"s, "\xff\xff\xff\x7f"s,
                                "\x00\x00\xc0\x7f"s, "\x00\x00\x80\x7f"s}});

}  // namespace
