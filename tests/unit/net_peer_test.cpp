// What a peer of a net match may change in our game: its own car, the host's set-up within what
// a race can be built from, and nothing else.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "app/Lobby.h"
#include "app/NetMatch.h"
#include "app/Scenes.h"
#include "app/TarvelDlg.h"
#include "platform/msgbox.h"
#include "race/CarMaterial.h"
#include "race/ZuvRaceGame.h"

namespace plat::detail {
void BoxScriptAnswer(int answer);  // answers the next box, as a script line does
}

namespace {

// A main window in a running net race of two cars, each standing still on a 20-piece lap.
class NetPeer : public testing::Test {
 protected:
  void SetUp() override {
    dlg_.m_pRaceGame.Reset(new CZuvRaceGame);
    dlg_.m_nSeen = DEF_SEEN_RACE;
    for (int i = 0; i < 2; ++i) {
      auto car = std::make_unique<CCarMaterial>();
      car->m_arPiece.assign(20, nullptr);
      car->m_nLapTarget = 1;
      car->m_vPos = {100.0f * static_cast<float>(i), 0, 0};
      car->m_nPiece = 3;
      Race().m_arCar.push_back(std::move(car));
    }
  }
  CZuvRaceGame& Race() { return *dlg_.m_pRaceGame.get(); }
  CCarMaterial& Car(int i) { return *Race().m_arCar[static_cast<size_t>(i)]; }

  static std::vector<uint8_t> CarBlock(int number, float x, double speed = 2.0, int piece = 7, int lap = 0) {
    CCarMaterial sent;
    sent.m_vPos = {x, 0, 55.0f};
    sent.m_dSpeed = speed;
    sent.m_nPiece = piece;
    sent.m_nLap = lap;
    auto p = net_packet::CarState(number, sent);
    return MakeLobbyBlock(DEF_LOBBYCMD_GAMEDATA, DEF_NETPKT_CARSTATE, 0, 1, p.data(), p.size());
  }
  void Receive(const std::vector<uint8_t>& b) { dlg_.OnLobbyGameData(b.data(), b.size()); }

  CTarvelDlg dlg_;
};

std::vector<uint8_t> SetupBlock(const int (&words)[6]) {
  std::vector<uint8_t> p(kNetSetupSize, 0);
  for (size_t i = 0; i < 6; ++i) WriteBlockInt(p.data(), 4 * i, words[i]);
  return MakeLobbyBlock(DEF_LOBBYCMD_GAMEDATA, DEF_NETPKT_SETUP, 0, 1, p.data(), p.size());
}

}  // namespace

TEST_F(NetPeer, ACarStateMovesOnlyThePeersOwnCar) {
  struct Case {
    int parent, number, moved;  // moved: the car that takes the state, -1 none
  } cases[] = {
      {1, 2, 1},  {1, 1, -1},  // the host's peer drives car 2; car 1 is the host's own
      {0, 1, 0},  {0, 2, -1},  // and the other way round for the guest
      {1, 3, -1}, {0, 0, -1}, {1, INT_MIN, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    dlg_.m_bParent = c.parent;
    Receive(CarBlock(c.number, 42.0f));
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(Car(i).m_vPos.x, i == c.moved ? 42.0f : 100.0f * static_cast<float>(i))
          << "parent " << c.parent << " number " << c.number << " car " << i;
  }
}

TEST_F(NetPeer, NonFiniteStatesAreRefusedAndCountsHeldToTheCar) {
  dlg_.m_bParent = 1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Receive(CarBlock(2, nan));
  Receive(CarBlock(2, 1.0f, inf));
  EXPECT_EQ(Car(1).m_vPos.x, 100.0f);
  EXPECT_EQ(Car(1).m_nPiece, 3);

  Receive(CarBlock(2, 1.0f, 2.0, INT_MIN, INT_MAX));
  EXPECT_EQ(Car(1).m_vPos.x, 1.0f);
  EXPECT_EQ(Car(1).m_nPiece, 0);
  EXPECT_EQ(Car(1).m_nLap, 1);  // over the line, no further
  Receive(CarBlock(2, 1.0f, 2.0, INT_MAX, -5));
  EXPECT_EQ(Car(1).m_nPiece, 19);
  EXPECT_EQ(Car(1).m_nLap, 0);
}

TEST_F(NetPeer, NonFiniteProjectileStatesAreDropped) {
  auto missile = std::make_unique<CObjectMaterial>();
  missile->m_nSerial = 4;
  missile->m_vPos = {1, 2, 3};
  Race().m_arProjectile.push_back(std::move(missile));
  CObjectMaterial sent;
  sent.m_nSerial = 4;
  sent.m_vPos = {std::numeric_limits<float>::infinity(), 0, 0};
  auto s = net_packet::ObjectState(sent);
  auto sb = MakeLobbyBlock(DEF_LOBBYCMD_GAMEDATA, DEF_NETPKT_OBJSTATE, 0, 1, s.data(), s.size());
  Receive(sb);
  EXPECT_EQ(Race().m_arProjectile.back()->m_vPos.x, 1.0f);
}

TEST(NetPeerSetup, TheGuestTakesASetupInRangeAndRefusesTheMatchOtherwise) {
  // race, course mode, course, car count, lap override, car level
  const int good[][6] = {{0, 0, 0, 2, 1, 0}, {3, 5, 7, 8, 99, 10}, {1, 2, 3, 2, -1, 0}};
  for (const auto& w : good) {
    CTarvelDlg guest;
    guest.m_nNetStat = DEF_NETSTAT_INIT;
    auto b = SetupBlock(w);
    guest.OnLobbyGameData(b.data(), b.size());
    EXPECT_EQ(guest.m_bNetRefused, 0) << w[0];
    EXPECT_EQ(guest.m_nRace, w[0]);
    EXPECT_EQ(guest.m_nCourse, w[2]);
    EXPECT_EQ(guest.m_nLapOverride, w[4]);
    EXPECT_EQ(guest.m_nNetTaskChk[1], 1);
  }
  const int bad[][6] = {{99, 0, 0, 2, 1, 0}, {0, 6, 0, 2, 1, 0},       {0, 0, -5, 2, 1, 0},
                        {0, 0, 0, 2, INT_MAX, 0}, {0, 0, 0, 2, 0, 0}, {0, 0, 0, 2, 1, 12345},
                        {0, 0, 0, 1, 1, 0},  {0, 0, 0, INT_MIN, 1, 0}, {INT_MIN, INT_MAX, 0, 2, 1, 0}};
  int boxes = 0;
  plat::BoxPresenter count;
  count.open = [&](const std::string&, const std::string&, unsigned) { ++boxes; };
  plat::SetBoxPresenter(count);
  for (const auto& w : bad) {
    boxes = 0;
    CTarvelDlg guest;
    guest.m_nNetStat = DEF_NETSTAT_INIT;
    plat::detail::BoxScriptAnswer(1);
    auto b = SetupBlock(w);
    guest.OnLobbyGameData(b.data(), b.size());
    EXPECT_EQ(guest.m_bNetRefused, 1) << w[0] << " " << w[1] << " " << w[2] << " " << w[4] << " " << w[5];
    // Nothing of it is taken over, and no step of the match is made on it.
    EXPECT_EQ(guest.m_nRace, 1);
    EXPECT_EQ(guest.m_nCourse, 0);
    EXPECT_EQ(guest.m_nLapOverride, -1);
    EXPECT_EQ(guest.m_nCarLevel, 0);
    EXPECT_EQ(guest.m_nNetTaskChk[1], 0);
    // However many follow, the player is told once.
    guest.OnLobbyGameData(b.data(), b.size());
    EXPECT_EQ(boxes, 1);
  }
  plat::SetBoxPresenter({});
}

TEST(NetPeerSetup, OnlyTheHostsFirstSetupCounts) {
  const int w[6] = {2, 1, 4, 2, 1, 0};
  auto b = SetupBlock(w);
  CTarvelDlg host;
  host.m_bParent = 1;
  host.m_nNetStat = DEF_NETSTAT_INIT2;
  host.OnLobbyGameData(b.data(), b.size());
  EXPECT_EQ(host.m_nRace, 1);
  EXPECT_EQ(host.m_nNetTaskChk[1], 0);
  CTarvelDlg guest;
  guest.m_nNetStat = DEF_NETSTAT_INIT2;  // already agreed: a late one changes nothing
  guest.OnLobbyGameData(b.data(), b.size());
  EXPECT_EQ(guest.m_nRace, 1);
}
