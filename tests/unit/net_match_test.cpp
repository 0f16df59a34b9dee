// The net match: lobby blocks and records, the shared window block, window endpoints, block
// dispatch, the two-sided handshake and the race packets, with a fake lobby client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DialogBase.h"
#include "app/Lobby.h"
#include "app/NetMatch.h"
#include "app/TarvelDlg.h"
#include "platform/ipc.h"
#include "platform/msgbox.h"
#include "race/CarMaterial.h"
#include "race/ObjectMaterial.h"
#include "app/Scenes.h"
#include "screens/ZuvRaceSelectOption.h"
#include "standins/lobby/lobby_wire.h"

namespace fs = std::filesystem;

namespace plat::detail {
void BoxScriptAnswer(int answer);  // answers the next box, as a script line does
}

namespace {

// Fails the running test when the four bytes at off do not fit in the block. That matters because
// the fallback return is 0, which many of the checks below expect: a read past the end would
// otherwise pass as a zero field.
int Word(const std::vector<uint8_t>& b, size_t off) {
  int v = 0;
  EXPECT_TRUE(ReadBlockInt(b.data(), b.size(), off, v)) << "offset " << off;
  return v;
}

// Every test runs in a runtime folder of its own, as a player of its own would.
class RuntimeFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test programs running side by side out of
    // each other's folder, and so out of each other's shared block and endpoints.
    dir_ = fs::temp_directory_path() / ("tarvel_net_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder of the same name can remain from a run that ended without TearDown, once process
    // ids repeat. A block left in it would spoil the tests that expect a first start.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string at once, because setenv may invalidate the pointer getenv returned. An
    // unset and an empty variable both become "", and TearDown unsets the variable for either.
    old_ = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (old_.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string old_;
};

}  // namespace

// The header takes 68 bytes, so the payload's two words land at 68 and 72 and the block is 76
// bytes long. The payload length stands at 12 only by coincidence of value: what is 8 there is the
// command, and the subcommand 6030 follows at 16.
TEST(LobbyBlocks, StateBlockHasOnlyItsFieldsSet) {
  uint8_t payload[8] = {};
  WriteBlockInt(payload, 0, 2);
  auto b = MakeLobbyBlock(DEF_LOBBYCMD_STATUS, DEF_LOBBYSUB_STATE, 0, 0, payload, 8);
  ASSERT_EQ(b.size(), kLobbyStateBlockSize);
  EXPECT_EQ(Word(b, 12), 8);
  EXPECT_EQ(Word(b, 16), 6030);
  EXPECT_EQ(Word(b, 68), 2);
  EXPECT_EQ(Word(b, 72), 0);
  for (size_t off : {0u, 4u, 8u, 20u, 24u, 28u, 32u, 56u, 60u, 64u}) EXPECT_EQ(Word(b, off), 0) << off;
}

// The text fields lie back to back from offset 48. The first covers 48 to 67, the fourth starts at
// 138, and the last runs from 638 to 739. Each text gives up its last byte for the closing NUL: 25
// letters in a 20-byte field leave 19, and 150 in a 102-byte field leave 101.
TEST(LobbyBlocks, RecordCutsEveryTextToItsFieldAndLeavesTheRestZero) {
  std::string texts[9];
  texts[0] = std::string(25, 'A');        // 20-byte field
  texts[3] = "勝者";                       // 100-byte field, two cp932 characters
  texts[8] = std::string(150, 'Z');       // 102-byte field, the last one
  auto r = MakeLobbyRecord(21, 7, 213, texts);
  ASSERT_EQ(r.size(), kLobbyRecordSize);
  EXPECT_EQ(Word(r, 0), 21);
  EXPECT_EQ(Word(r, 4), 7);
  EXPECT_EQ(Word(r, 20), 213);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[48])), std::string(19, 'A'));
  EXPECT_EQ(r[67], 0);
  EXPECT_EQ(r[68], 0);  // text 2 is empty and untouched by text 1
  // The text goes into the record as cp932 and ReadBlockText turns it back into the encoding of
  // the source literal, so the comparison covers both conversions.
  EXPECT_EQ(ReadBlockText(r.data(), r.size(), 138, 100), "勝者");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[638])).size(), 101u);
  EXPECT_EQ(r[739], 0);
  for (size_t i = 8; i < 20; ++i) EXPECT_EQ(r[i], 0) << i;
  for (size_t i = 24; i < 48; ++i) EXPECT_EQ(r[i], 0) << i;
}

TEST(LobbyBlocks, ReadsStopAtTheEndOfTheBlock) {
  std::vector<uint8_t> b(70, 0);
  int v = 99;
  // An int at 68 needs bytes 68 to 71 and the block ends at 69. A refused read must leave the
  // caller's value alone, hence the 99 checked next.
  EXPECT_FALSE(ReadBlockInt(b.data(), b.size(), 68, v));
  EXPECT_EQ(v, 99);
  // An offset near the top of size_t: adding the four bytes of an int wraps round to 2, so a
  // bounds check written as off + 4 <= size would let this one through.
  EXPECT_FALSE(ReadBlockInt(b.data(), b.size(), static_cast<size_t>(-2), v));
  b[68] = 'a';
  b[69] = 'b';  // no NUL before the end
  // The field length of 100 is cut to the two bytes that remain, and the end of the block closes
  // the text in place of a NUL. An offset beyond the block gives an empty text.
  EXPECT_EQ(ReadBlockText(b.data(), b.size(), 68, 100), "ab");
  EXPECT_EQ(ReadBlockText(b.data(), b.size(), 200, 100), "");
}

// Slot 0 of the block holds the game's window and slot 1 the lobby client's. Each side must change
// its own slot and keep the other's, since either program may start, or start again, while the
// other is running.
TEST_F(RuntimeFolder, SharedBlockStartsZeroKeepsTheOtherSlotAndRefusesWritesWhenOpenedToRead) {
  CZuvLobbyCommon game;
  game.m_hOwnWnd = 1234;
  // A first start with no lobby client: created, zeroed, slot 0 written.
  ASSERT_EQ(game.PublishOwnWindow(), 1);
  // Filled with nines so that the zero found in slot 1 must have come from the block and not from
  // the array's own start value.
  uint32_t slots[2] = {9, 9};
  ASSERT_EQ(game.m_SharedMemory.Read(slots), 1);
  EXPECT_EQ(slots[0], 1234u);
  EXPECT_EQ(slots[1], 0u);
  EXPECT_EQ(fs::status(dir_ / CZuvLobbyCommon::kMapName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The lobby client joins and writes slot 1; a later start keeps it.
  plat::ipc::SharedBlock client;
  ASSERT_TRUE(client.Create(CZuvLobbyCommon::kMapName, CZuvLobbyCommon::kMutexName));
  const uint32_t both[2] = {1234, 5678};
  ASSERT_TRUE(client.Write(both));
  CZuvLobbyCommon again;
  again.m_hOwnWnd = 4321;
  ASSERT_EQ(again.PublishOwnWindow(), 1);
  ASSERT_TRUE(client.Read(slots));
  EXPECT_EQ(slots[0], 4321u);
  EXPECT_EQ(slots[1], 5678u);

  // Open, unlike Create, gives a view for reading: Write reports false, and the slots keep what
  // the two sides put there.
  plat::ipc::SharedBlock reader;
  ASSERT_TRUE(reader.Open(CZuvLobbyCommon::kMapName, CZuvLobbyCommon::kMutexName));
  const uint32_t junk[2] = {1, 1};
  EXPECT_FALSE(reader.Write(junk));
  ASSERT_TRUE(reader.Read(slots));
  EXPECT_EQ(slots[1], 5678u);

  // Reading before the block has been created reports 0 and leaves the reason in m_strLastError.
  CZuvSharedMemory closed;
  EXPECT_EQ(closed.Read(slots), 0);
  EXPECT_EQ(closed.m_strLastError, "共有メモリが作成されていません。");
}

TEST_F(RuntimeFolder, EndpointDeliversBlocksInOrderAndRefusesBadOnes) {
  plat::ipc::Endpoint e;
  ASSERT_TRUE(e.Open());
  EXPECT_TRUE(plat::ipc::IsWindow(e.Handle()));
  EXPECT_FALSE(plat::ipc::IsWindow(0));
  EXPECT_FALSE(plat::ipc::IsWindow(e.Handle() + 1));
  EXPECT_EQ(fs::status(plat::ipc::EndpointPath(e.Handle())).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The sizes are those of real traffic: 76 is a state block, and 808 is the 68-byte header with a
  // 740-byte record behind it. Both are sent before Receive is called, so the endpoint has to hold
  // them and keep their order.
  std::vector<uint8_t> first(76, 1), second(808, 2);
  ASSERT_TRUE(plat::ipc::SendCopyData(e.Handle(), 77, 100, first.data(), first.size(), 1000));
  ASSERT_TRUE(plat::ipc::SendCopyData(e.Handle(), 77, 5, second.data(), second.size(), 1000));
  // One byte over the limit is refused at the sender. The count of two after Receive shows that
  // neither refused send left anything in the queue.
  std::vector<uint8_t> huge(plat::ipc::kMaxBlock + 1, 0);
  EXPECT_FALSE(plat::ipc::SendCopyData(e.Handle(), 77, 100, huge.data(), huge.size(), 1000));
  EXPECT_FALSE(plat::ipc::SendCopyData(e.Handle() + 1, 77, 100, first.data(), first.size(), 1000));

  std::vector<plat::ipc::Block> got;
  e.Receive([&](plat::ipc::Block&& b) { got.push_back(std::move(b)); });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sender, 77u);
  EXPECT_EQ(got[0].kind, 100u);
  EXPECT_EQ(got[0].data, first);
  EXPECT_EQ(got[1].kind, 5u);
  EXPECT_EQ(got[1].data, second);
  e.Close();
  EXPECT_FALSE(plat::ipc::IsWindow(e.Handle()));
}

namespace {

// Notes which handler a block reached and with what, in order of arrival. The size handed to the
// data handlers is that of the whole block, header included.
class RecordingBase : public CZuvGameDirectXNetBace {
 public:
  void OnLobbyState(int v, int v2) override { calls.push_back("state " + std::to_string(v) + " " + std::to_string(v2)); }
  void OnLobbyGameData(const uint8_t*, size_t size) override { calls.push_back("game " + std::to_string(size)); }
  void OnLobbyText(const uint8_t*, size_t size) override { calls.push_back("text " + std::to_string(size)); }
  void OnLobbyNotice(const uint8_t*, size_t size) override { calls.push_back("notice " + std::to_string(size)); }
  std::vector<std::string> calls;
};

// Builds a member list whose announced count may differ from the number of records that follow.
// The count is the payload's first word and the records start 8 bytes in; byte 4 of each gets 'a',
// 'b' and so on, to tell them apart.
std::vector<uint8_t> MemberList(int count, int recordsHeld) {
  std::vector<uint8_t> payload(8 + kLobbyMemberRecordSize * static_cast<size_t>(recordsHeld), 0);
  WriteBlockInt(payload.data(), 0, count);
  for (int i = 0; i < recordsHeld; ++i) payload[8 + kLobbyMemberRecordSize * static_cast<size_t>(i) + 4] = 'a' + i;
  return MakeLobbyBlock(DEF_LOBBYCMD_STATUS, DEF_LOBBYSUB_MEMBERLIST, 0, 0, payload.data(), payload.size());
}

}  // namespace

TEST(LobbyDispatch, EachCommandReachesItsHandlerAndShortBlocksAreDropped) {
  RecordingBase base;
  uint8_t st[8] = {};
  WriteBlockInt(st, 0, 2);
  WriteBlockInt(st, 4, 9);
  auto state = MakeLobbyBlock(8, 6030, 0, 0, st, 8);
  base.DispatchLobbyMessage(state.data(), state.size());
  // The payload is 11 bytes: two words, "hi" and the NUL that ends the literal. With the 68-byte
  // header that gives the 79 expected below.
  auto notice = MakeLobbyBlock(8, 6009, 0, 0, "\0\0\0\0\5\0\0\0hi", 11);
  base.DispatchLobbyMessage(notice.data(), notice.size());
  auto game = MakeLobbyBlock(10, 4, 0, 1, nullptr, 0);
  base.DispatchLobbyMessage(game.data(), game.size());
  auto text = MakeLobbyBlock(300, 1, 0, 0, nullptr, 0);
  base.DispatchLobbyMessage(text.data(), text.size());
  // Too short for its header, or for the state value: nothing.
  base.DispatchLobbyMessage(state.data(), 67);
  // At 70 bytes the header is complete but only two bytes of the state value are there, so the
  // handler must not be called with a half-read number.
  base.DispatchLobbyMessage(state.data(), 70);
  EXPECT_EQ(base.calls, (std::vector<std::string>{"state 2 9", "notice 79", "game 68", "text 68"}));
}

// The count comes from the other side and cannot be relied on. The records taken are the smaller
// of the count and the whole records present, and a negative count takes none.
TEST(LobbyDispatch, MemberListTakesOnlyTheWholeRecordsTheBlockHolds) {
  struct Case {
    int count, held;
    size_t expected;
  } cases[] = {{0, 0, 0}, {0, 2, 0}, {2, 2, 2}, {3, 2, 2}, {-1, 1, 0}};
  for (const Case& c : cases) {
    RecordingBase base;
    auto b = MemberList(c.count, c.held);
    base.DispatchLobbyMessage(b.data(), b.size());
    // A record cut short at the end is not taken either.
    if (c.held > 0) base.DispatchLobbyMessage(b.data(), b.size() - 1);
    // Members add up over both dispatches. For count 3 with 2 records held, the full block gives 2
    // and the block one byte shorter gives 1, so 3 are expected.
    size_t expected = c.expected + (c.held > 0 ? std::min<size_t>(c.expected, static_cast<size_t>(c.held - 1)) : 0);
    ASSERT_EQ(base.m_Lobby.m_arMember.size(), expected) << c.count << "/" << c.held;
    if (expected > 0) {
      EXPECT_EQ(base.m_Lobby.m_arMember[0].size(), kLobbyMemberRecordSize);
      EXPECT_EQ(base.m_Lobby.m_arMember[0][4], 'a');
    }
    EXPECT_TRUE(base.calls.empty());
  }
}

namespace {

// Stands for the lobby client: its window is 5678 and it keeps every block it was sent.
class FakeLobby : public CLobbyTransport {
 public:
  // Clearing present plays a lobby client that has gone; the number 5678 matches what the fixture
  // writes to slot 1 of the shared block.
  bool IsWindow(uint32_t w) override { return present && w == 5678; }
  bool Send(uint32_t to, uint32_t, const std::vector<uint8_t>& block) override {
    EXPECT_EQ(to, 5678u);
    sent.push_back(block);
    return true;
  }
  // Adds up the time instead of waiting, so a test can check how long the code would have waited
  // without taking that long.
  void Sleep(int ms) override { slept += ms; }
  bool present = true;
  int slept = 0;
  std::vector<std::vector<uint8_t>> sent;
};

// A dialog linked to the fake lobby client through a real shared block, in the state it has once
// the lobby was started.
class NetMatch : public RuntimeFolder {
 protected:
  void SetUp() override {
    // Must come first: it points XDG_RUNTIME_DIR at the test's folder, and the shared block is
    // created there. In the other order the tests would use the player's own runtime folder.
    RuntimeFolder::SetUp();
    ASSERT_TRUE(client_.Create(CZuvLobbyCommon::kMapName, CZuvLobbyCommon::kMutexName));
    const uint32_t slots[2] = {0, 5678};
    ASSERT_TRUE(client_.Write(slots));
    dlg_.m_Lobby.m_pTransport = &lobby_;
    // Without this flag NotifyLobbyState returns 0 and sends nothing.
    dlg_.m_bLobbyStart = 1;
  }
  // The record's first choice: what its box says.
  std::string SendResultAndHearTheBox() {
    std::string said;
    plat::BoxPresenter box;
    box.open = [&](const std::string& text, const std::string&, unsigned) { said = text; };
    plat::SetBoxPresenter(box);
    // The answer has to be waiting before the call, because the box opens and is answered inside
    // SendNetMatchResult.
    plat::detail::BoxScriptAnswer(1);
    dlg_.SendNetMatchResult();
    // The presenter refers to the local said, so it is taken off before this function returns.
    plat::SetBoxPresenter({});
    return said;
  }
  plat::ipc::SharedBlock client_;
  FakeLobby lobby_;
  // Declared after lobby_ and so destroyed before it: the dialog holds a plain pointer to that
  // transport.
  CTarvelDlg dlg_;
};

}  // namespace

// Side 0 is the own side and side 1 the peer. A call sets or withdraws one side's flag and returns
// 1 when that makes both set, clearing them for the next step.
TEST_F(NetMatch, DoneFlagsCompleteOnlyWithBothSidesAndThenClear) {
  EXPECT_EQ(dlg_.NetTaskChk(1, 1), 0);
  EXPECT_EQ(dlg_.NetTaskChk(1, 1), 0);  // the same side twice is still one side
  EXPECT_EQ(dlg_.NetTaskChk(0, 1), 1);
  EXPECT_EQ(dlg_.m_nNetTaskChk[0], 0);
  EXPECT_EQ(dlg_.m_nNetTaskChk[1], 0);
  EXPECT_EQ(dlg_.NetTaskChk(0, 1), 0);
  EXPECT_EQ(dlg_.NetTaskChk(0, 0), 0);  // withdrawn
  // The peer is done now, but the own flag was withdrawn on the line before, so the step stays
  // open.
  EXPECT_EQ(dlg_.NetTaskChk(1, 1), 0);
  EXPECT_EQ(dlg_.NetTaskChk(5, 1), 0);  // no such side: nothing written out of bounds
}

// State 0 is the greeting. A guest still setting up sends the same state back, and the greeting
// also counts as the peer's part of the current step. The step itself waits until the own side is
// done too.
TEST_F(NetMatch, GuestAnswersStateZeroAndMarksThePeer) {
  dlg_.m_nNetStat = DEF_NETSTAT_INIT;
  dlg_.OnLobbyState(0, 0);
  EXPECT_EQ(dlg_.m_bNetRace, 1);
  ASSERT_EQ(lobby_.sent.size(), 1u);
  EXPECT_EQ(lobby_.sent[0].size(), kLobbyStateBlockSize);
  EXPECT_EQ(Word(lobby_.sent[0], 16), DEF_LOBBYSUB_STATE);
  EXPECT_EQ(Word(lobby_.sent[0], 68), 0);
  EXPECT_EQ(dlg_.m_nNetTaskChk[1], 1);
  EXPECT_EQ(dlg_.m_nNetStat, DEF_NETSTAT_INIT);  // the own side is not done yet
}

// With the race already built a late greeting still turns the net race on, but it is neither
// answered nor counted. Counting it would let a later step complete on a stale flag.
TEST_F(NetMatch, StateZeroAfterTheRaceIsBuiltIsNotAnswered) {
  dlg_.m_nNetStat = DEF_NETSTAT_GAME;
  dlg_.OnLobbyState(0, 0);
  EXPECT_EQ(dlg_.m_bNetRace, 1);
  EXPECT_TRUE(lobby_.sent.empty());
  EXPECT_EQ(dlg_.m_nNetTaskChk[1], 0);
  // State 2 from the peer with the own race built: the step completes, without a race nothing starts.
  dlg_.AdvanceNetState(0, 1);
  dlg_.OnLobbyState(2, 0);
  EXPECT_EQ(dlg_.m_nNetTaskChk[0], 0);
  EXPECT_EQ(dlg_.m_nNetTaskChk[1], 0);
  dlg_.OnLobbyState(7, 0);  // meaningless values set nothing
  EXPECT_EQ(dlg_.m_nNetTaskChk[1], 0);
}

TEST_F(NetMatch, WithTheLobbyClientGoneASendIsASilentNoOp) {
  lobby_.present = false;
  EXPECT_EQ(dlg_.NotifyLobbyState(), 1);
  EXPECT_TRUE(lobby_.sent.empty());
  // Here no block has gone out yet, so the client may still be starting and is looked for several
  // times. The call returns 1 all the same; 0 is kept for a game started without the lobby.
  EXPECT_EQ(lobby_.slept, 2000);  // four looks, half a second apart
  dlg_.m_bLobbyStart = 0;
  EXPECT_EQ(dlg_.NotifyLobbyState(), 0);
}

// Once a send has succeeded, a vanished window means the link is lost for good. Waiting two
// seconds on each of the ten car states would hold up the race for 20 seconds, so m_bLinkLost is
// set without a pause and stays set, even when the window number is seen again.
TEST_F(NetMatch, ALobbyClientThatWentIsNotWaitedForAgainAndTheResultSaysSo) {
  dlg_.NotifyLobbyState();
  ASSERT_EQ(lobby_.sent.size(), 1u);
  EXPECT_EQ(dlg_.m_Lobby.m_bLinkLost, 0);
  lobby_.present = false;  // the partner left and its lobby client with it
  for (int i = 0; i < 10; ++i) dlg_.m_Lobby.SendGameData(DEF_NETPKT_CARSTATE, 1, nullptr, 0);
  EXPECT_EQ(lobby_.slept, 0);
  EXPECT_EQ(dlg_.m_Lobby.m_bLinkLost, 1);
  EXPECT_EQ(dlg_.m_Lobby.LinkAlive(), 0);
  lobby_.present = true;  // a window of the same number later is not our lobby client
  const std::string said = SendResultAndHearTheBox();
  // Still just the block from the start: the result was not sent to the window that came back.
  EXPECT_EQ(lobby_.sent.size(), 1u);
  EXPECT_NE(said.find("送信できませんでした"), std::string::npos) << said;
}

// A side that only waits sends nothing and so would not notice a failed send. The send timer
// therefore looks for the window as well. From then on NetTaskChk accepts the own side alone, or
// the handshake would stay open for ever.
TEST_F(NetMatch, AWaitingSideNoticesItsLobbyClientGoingAndNoStepWaitsForThePartner) {
  dlg_.m_bParent = 1;
  dlg_.m_nNetStat = DEF_NETSTAT_INIT2;  // equipment chosen, waiting for the guest's
  dlg_.OnNetSendTimer();
  EXPECT_EQ(dlg_.m_bNetPartnerLost, 0);
  lobby_.present = false;
  dlg_.OnNetSendTimer();
  EXPECT_EQ(dlg_.m_bNetPartnerLost, 1);
  EXPECT_EQ(lobby_.slept, 0) << "one look, no waiting";
  EXPECT_EQ(dlg_.NetTaskChk(0, 1), 1) << "the own side alone completes the step";
}

// The partner leaving and the own lobby client leaving are separate conditions. PARTNER_GONE sets
// m_bNetPartnerLost but leaves the link up, so the record can still be delivered.
TEST_F(NetMatch, APartnerWhoLeftStillLetsTheResultReachOurLobbyClient) {
  dlg_.m_nNetStat = DEF_NETSTAT_GAME;
  dlg_.OnLobbyState(LOBBY_STATE_PARTNER_GONE, 0);
  EXPECT_EQ(dlg_.m_bNetPartnerLost, 1);
  const std::string said = SendResultAndHearTheBox();
  ASSERT_EQ(lobby_.sent.size(), 1u);
  EXPECT_EQ(Word(lobby_.sent[0], 12), DEF_LOBBYCMD_RECORD);
  EXPECT_EQ(said, "送信しました");
}

// The argument of SendNetSetup picks the packet: 0 sends the race set-up, 2 the equipment. The
// packets the host sent are then fed straight to a second dialog, so writer and reader are checked
// against each other.
TEST_F(NetMatch, SetupAndEquipmentPacketsTravelWithTheirFields) {
  dlg_.m_nRace = 2;
  dlg_.m_nCourseMode = 3;
  dlg_.m_nCourse = 5;
  dlg_.m_nEquip[4] = 1;
  dlg_.SendNetSetup(0);
  dlg_.SendNetSetup(2);
  ASSERT_EQ(lobby_.sent.size(), 2u);
  const auto& setup = lobby_.sent[0];
  ASSERT_EQ(setup.size(), kLobbyHeaderSize + kNetSetupSize);
  EXPECT_EQ(Word(setup, 12), DEF_LOBBYCMD_GAMEDATA);
  EXPECT_EQ(Word(setup, 16), DEF_NETPKT_SETUP);
  EXPECT_EQ(Word(setup, 60), 1);
  // Race, course mode and course as set above, then the number of cars, the lap override and a
  // zero word. The guest's fields below are read from the same places.
  const int expected[] = {2, 3, 5, 2, 1, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Word(setup, 68 + 4 * static_cast<size_t>(i)), expected[i]);
  const auto& equip = lobby_.sent[1];
  ASSERT_EQ(equip.size(), kLobbyHeaderSize + kNetEquipSize);
  EXPECT_EQ(Word(equip, 16), DEF_NETPKT_EQUIP);
  // Equipment slot 4 is the fifth word of the payload, 16 bytes in.
  EXPECT_EQ(Word(equip, 68 + 16), 1);

  // The guest takes the host's set-up over; the peer is marked done.
  CTarvelDlg guest;
  guest.m_nNetStat = DEF_NETSTAT_INIT;
  guest.OnLobbyGameData(setup.data(), setup.size());
  EXPECT_EQ(guest.m_nRace, 2);
  EXPECT_EQ(guest.m_nCourseMode, 3);
  EXPECT_EQ(guest.m_nCourse, 5);
  EXPECT_EQ(guest.m_nNetMaxCars, 2);
  EXPECT_EQ(guest.m_nLapOverride, 1);
  EXPECT_EQ(guest.m_nNetTaskChk[1], 1);
  // Cleared by hand so that the mark checked at the end can only come from the equipment packet.
  guest.m_nNetTaskChk[1] = 0;
  guest.OnLobbyGameData(equip.data(), equip.size());
  EXPECT_EQ(guest.m_nPeerEquip[4], 1);
  EXPECT_EQ(guest.m_nNetTaskChk[1], 1);
}

TEST_F(NetMatch, ShortPacketsAreIgnored) {
  CTarvelDlg guest;
  guest.m_nNetStat = DEF_NETSTAT_INIT;
  // One byte less than a full set-up of 300, filled with sevens so that any field taken from it
  // would show. The race stays at its starting value 1.
  auto setup = MakeLobbyBlock(10, DEF_NETPKT_SETUP, 0, 1, std::vector<uint8_t>(299, 7).data(), 299);
  guest.OnLobbyGameData(setup.data(), setup.size());
  EXPECT_EQ(guest.m_nRace, 1);
  EXPECT_EQ(guest.m_nNetTaskChk[1], 0);
  auto equip = MakeLobbyBlock(10, DEF_NETPKT_EQUIP, 0, 1, std::vector<uint8_t>(79, 1).data(), 79);
  guest.OnLobbyGameData(equip.data(), equip.size());
  EXPECT_EQ(guest.m_nPeerEquip[0], 0);
  // Long enough this time, but under command 8 instead of 10: the packet number alone must not be
  // enough to have it read as a set-up.
  auto wrong = MakeLobbyBlock(8, DEF_NETPKT_SETUP, 0, 1, std::vector<uint8_t>(300, 0).data(), 300);
  guest.OnLobbyGameData(wrong.data(), wrong.size());
  EXPECT_EQ(guest.m_nNetTaskChk[1], 0);
}

// A course object takes 24 bytes on the wire and its position travels as whole numbers, cut
// towards zero: -12.7 arrives as -12, not -13, and -0.5 as 0.
TEST(NetPackets, CourseObjectsArriveTruncatedAndOnlyAsFarAsTheBlockHolds) {
  CObjectMaterial a, b;
  a.m_bMoving = 0;
  a.m_nPiece = 12;
  a.m_nKind = 3;
  a.m_vPos = {-12.7f, 5.9f, 300.2f};
  b.m_nPiece = 40;
  b.m_vPos = {1.5f, 0, -0.5f};
  auto payload = net_packet::CourseObjects({&a, &b});
  ASSERT_EQ(payload.size(), 48u);
  // The header claims three records, the block holds two.
  auto block = MakeLobbyBlock(10, DEF_NETPKT_COURSEOBJ, 0, 3, payload.data(), payload.size());
  CTarvelDlg guest;
  guest.OnLobbyGameData(block.data(), block.size());
  ASSERT_EQ(guest.m_arNetObject.size(), 2u);
  const CObjectMaterial& got = *guest.m_arNetObject[0];
  EXPECT_EQ(got.m_bMoving, 0);
  EXPECT_EQ(got.m_nPiece, 12);
  EXPECT_EQ(got.m_nKind, 3);
  EXPECT_FLOAT_EQ(got.m_vPos.x, -12.0f);
  EXPECT_FLOAT_EQ(got.m_vPos.y, 5.0f);
  EXPECT_FLOAT_EQ(got.m_vPos.z, 300.0f);
  EXPECT_FLOAT_EQ(guest.m_arNetObject[1]->m_vPos.z, 0.0f);
  // The handler allocated these objects and the list holds plain pointers, so the test frees them
  // and empties the list to leave no dangling entries.
  for (CObjectMaterial* o : guest.m_arNetObject) delete o;
  guest.m_arNetObject.clear();
}

// The values are fractions that binary floating point holds exactly, such as 1.125 and -3.75, so a
// difference after the trip points to the layout and not to rounding.
TEST(NetPackets, CarAndObjectStatesLeaveTheirReservedWordsZero) {
  CCarMaterial car;
  car.m_vPos = {1.25f, 2.5f, -3.75f};
  car.m_fSteer = 0.5f;
  car.m_dSpeed = 1.125;
  car.m_nDamage = 2;
  car.m_nSteerCount = 6;
  car.m_nPiece = 77;
  car.m_nLap = 1;
  auto p = net_packet::CarState(2, car);
  ASSERT_EQ(p.size(), kNetCarStateSize);
  EXPECT_EQ(Word(p, 0), 2);
  EXPECT_EQ(Word(p, 20), 0);
  for (size_t i = 48; i < p.size(); ++i) ASSERT_EQ(p[i], 0) << i;
  CCarMaterial peer;
  peer.m_arPiece.assign(100, nullptr);  // a lap long enough to hold piece 77
  peer.m_nLapTarget = 2;
  ASSERT_TRUE(net_packet::ApplyCarState(p.data(), peer));
  EXPECT_FLOAT_EQ(peer.m_vPos.z, -3.75f);
  EXPECT_FLOAT_EQ(peer.m_fSteer, 0.5f);
  EXPECT_DOUBLE_EQ(peer.m_dSpeed, 1.125);
  EXPECT_EQ(peer.m_nDamage, 2);
  EXPECT_EQ(peer.m_nSteerCount, 6);
  EXPECT_EQ(peer.m_nPiece, 77);
  EXPECT_EQ(peer.m_nLap, 1);

  CObjectMaterial missile;
  missile.m_nSerial = 9;
  missile.m_vPos = {4, 5, 6};
  missile.m_fHeading = 1.5f;
  missile.m_fSpeed = 3.25f;
  auto o = net_packet::ObjectState(missile);
  ASSERT_EQ(o.size(), kNetObjectStateSize);
  EXPECT_EQ(Word(o, 0), 9);
  EXPECT_EQ(Word(o, 20), 0);
  // The speed is a float in the object but a double in the packet. It starts at 24, right after
  // the reserved word at 20.
  EXPECT_DOUBLE_EQ(net_packet::GetDouble(o.data() + 24), 3.25);
  EXPECT_FLOAT_EQ(net_packet::GetFloat(o.data() + 16), 1.5f);
}

TEST(LobbyWire, NamesPortsAndMatchMessagesAreChecked) {
  for (const char* good : {"taro", "山田", "a_b-c.1"}) EXPECT_TRUE(lobby::IsValidName(good)) << good;
  // A blank, a control character, a quote or a slash is refused; "/PARENT=ON" has the very shape
  // of a command-line option such as "/NAME=taro".
  for (const char* bad : {"", "two words", "/PARENT=ON", "a\tb", "quo\"te", "../x", "\x01"})
    EXPECT_FALSE(lobby::IsValidName(bad)) << bad;
  EXPECT_FALSE(lobby::IsValidName(std::string(33, 'x')));
  EXPECT_EQ(lobby::ParsePort("3331"), 3331);
  // A port must be digits only, from 1 to 65535; trailing letters, a sign and an empty text all
  // give no value.
  for (const char* bad : {"", "0", "65536", "12a", "-1", "999999"}) EXPECT_FALSE(lobby::ParsePort(bad)) << bad;
  EXPECT_EQ(lobby::OptionValue("/NAME=taro", "/NAME="), "taro");
  EXPECT_FALSE(lobby::OptionValue("/NAMEX=taro", "/NAME="));

  bool parent = false;
  int no = 0;
  std::string enemy;
  ASSERT_TRUE(lobby::ParseMatchFrame(lobby::MatchFrame(true, 12, "hanako"), parent, no, enemy));
  EXPECT_TRUE(parent);
  EXPECT_EQ(no, 12);
  EXPECT_EQ(enemy, "hanako");
  // MatchFrame builds the message even with a name that is not allowed; the check falls to the
  // receiving side, where ParseMatchFrame turns it down.
  auto bad = lobby::MatchFrame(false, 1, "x y");
  EXPECT_FALSE(lobby::ParseMatchFrame(bad, parent, no, enemy));
}

// Both calls to OnRaceFinished are the same and only the answer to the box differs: 0 leaves the
// race on screen, 1 moves on to the record with the player in second place.
TEST_F(NetMatch, EscInTheRaceAsksAndGivesTheMatchUpOnlyOnYes) {
  std::vector<std::string> boxes;
  plat::BoxPresenter box;
  box.open = [&](const std::string& text, const std::string&, unsigned) { boxes.push_back(text); };
  plat::SetBoxPresenter(box);
  dlg_.m_bNetRace = 1;
  dlg_.m_nSeen = DEF_SEEN_RACE;
  plat::detail::BoxScriptAnswer(0);
  dlg_.OnRaceFinished(0, 0, 1, 0, 0, 0, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "対戦をやめますか？　やめると負けになります。");
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_RACE) << "no: the race goes on";
  plat::detail::BoxScriptAnswer(1);
  dlg_.OnRaceFinished(0, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(dlg_.m_nSeen, DEF_SEEN_NETRECORD);
  EXPECT_EQ(dlg_.m_nPlace, 2) << "given up: the partner wins";
  // The presenter writes into the local boxes, so it must not outlive this test.
  plat::SetBoxPresenter({});
}

// In a net match the list is one shorter: the sixth mode, 耐久 (endurance), drops off and スピード
// (speed) becomes the last.
TEST(NetMatchMenus, TheHostIsOfferedOnlyTheCourseModesAMatchRuns) {
  for (int net : {0, 1}) {
    CZuvRaceSelectOption modes;
    modes.m_bNetMatch = net;
    modes.Init(CZuvRaceSelectOption::MODE_COURSEMODE);
    ASSERT_EQ(modes.m_arItem.size(), net ? 5u : 6u);
    EXPECT_EQ(modes.m_arItem.back(), net ? "スピード" : "耐久");
  }
}
