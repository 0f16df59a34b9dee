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
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/msgbox.h"
#include "display/RoadPiece.h"
#include "race/CarMaterial.h"
#include "race/RaceNetGoal.h"
#include "race/ZuvRaceGame.h"

namespace plat::detail {
void BoxScriptAnswer(int answer);  // answers the next box, as a script line does
}

namespace {

// A main window in a running net race of two cars, each standing still on a 20-piece lap.
class NetPeer : public testing::Test {
 protected:
  void SetUp() override {
    dlg_.AdoptRace(std::make_unique<CZuvRaceGame>());
    dlg_.m_nSeen = DEF_SEEN_RACE;
    for (int i = 0; i < 2; ++i) {
      auto car = std::make_unique<CCarMaterial>();
      car->m_arPiece.assign(20, nullptr);
      car->m_nLapTarget = 1;
      car->m_vPos = {100.0f * static_cast<float>(i), 0, 0};
      car->m_nPiece = 3;
      Race().AddCar(std::move(car));
    }
  }
  CZuvRaceGame& Race() { return *dlg_.SceneObject<CZuvRaceGame>(); }
  CCarMaterial& Car(int i) { return *Race().Cars()[static_cast<size_t>(i)]; }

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
  EXPECT_EQ(Car(1).m_nLap, 0) << "no lap counted that the car did not drive";
  Receive(CarBlock(2, 1.0f, 2.0, INT_MAX, -5));
  EXPECT_EQ(Car(1).m_nPiece, 19);
  EXPECT_EQ(Car(1).m_nLap, 0);
}

TEST_F(NetPeer, NonFiniteProjectileStatesAreDropped) {
  auto missile = std::make_unique<CObjectMaterial>();
  missile->m_nSerial = 4;
  missile->m_vPos = {1, 2, 3};
  Race().Weapons().m_arProjectile.push_back(std::move(missile));
  CObjectMaterial sent;
  sent.m_nSerial = 4;
  sent.m_vPos = {std::numeric_limits<float>::infinity(), 0, 0};
  auto s = net_packet::ObjectState(sent);
  auto sb = MakeLobbyBlock(DEF_LOBBYCMD_GAMEDATA, DEF_NETPKT_OBJSTATE, 0, 1, s.data(), s.size());
  Receive(sb);
  EXPECT_EQ(Race().Weapons().m_arProjectile.back()->m_vPos.x, 1.0f);
}

TEST(NetPeerSetup, TheGuestTakesOnlyASetupTheMenusCanMakeAndRefusesTheMatchOtherwise) {
  // race, course mode, course, car count, lap override, car level
  const int good[][6] = {{0, 0, 0, 2, 1, 0}, {3, 4, 7, 2, 1, 0}, {1, 2, 3, 2, 1, 0}};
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
                        {0, 0, 0, 1, 1, 0},  {0, 0, 0, INT_MIN, 1, 0}, {INT_MIN, INT_MAX, 0, 2, 1, 0},
                        // in range for a race, but not what a match's menus make: the endurance
                        // run, eight cars, 99 laps, level 10, the course's own laps
                        {0, 5, 0, 2, 1, 0},  {0, 0, 0, 8, 99, 10},     {0, 0, 0, 8, 1, 0},
                        {0, 0, 0, 2, 99, 0}, {0, 0, 0, 2, 1, 10},      {1, 2, 3, 2, -1, 0}};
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

namespace {

void Advance(uint32_t ms) { plat::detail::AdvanceVirtualTime(plat::GetTickCount() + ms); }

// One game of a net match in its race: two cars on a 20-piece lap of one lap, both released
// at the same tick as the other game's (the two run in lockstep on one clock).
struct Side {
  explicit Side(bool host) {
    dlg.m_bParent = host ? 1 : 0;
    dlg.m_bNetRace = 1;
    dlg.m_nSeen = DEF_SEEN_RACE;
    dlg.AdoptRace(std::make_unique<CZuvRaceGame>());
    CZuvRaceGame& r = race();
    RaceSetup setup;
    setup.netMatch = 1;
    r.SetUp(setup);
    r.SkipCountdown();
    const int ownCar = host ? 0 : 1;
    for (int i = 0; i < 2; ++i) {
      auto car = std::make_unique<CCarMaterial>();
      car->m_nCarNo = i;
      car->m_arPiece.assign(20, nullptr);
      car->m_nLapTarget = 1;
      car->m_nDriver = i == ownCar ? kDriverPlayer : kDriverPeer;
      car->m_bMute = 1;
      // Laps come from the test (ours) and the packets (the peer's, seen near the line).
      car->m_nGoalPiece = 1000;
      car->m_nLapPhase = i == ownCar ? 0 : 2;
      car->m_dwStartTick = car->m_dwEndTick = plat::GetTickCount();
      r.AddCar(std::move(car));
    }
  }
  CZuvRaceGame& race() { return *dlg.SceneObject<CZuvRaceGame>(); }
  CCarMaterial& own() { return *race().PlayerCar(); }
  CCarMaterial& peer() { return *race().Cars()[static_cast<size_t>(1 - race().PlayerCarIndex())]; }
  // What its timer sends: its own car with its race times.
  std::vector<uint8_t> State() {
    auto p = net_packet::CarState(race().PlayerCarIndex() + 1, own(), race().OwnRaceMs(), race().OwnGoalMs());
    return MakeLobbyBlock(DEF_LOBBYCMD_GAMEDATA, DEF_NETPKT_CARSTATE, 0, 1, p.data(), p.size());
  }
  // One tick: the own car crosses the line at its goal time; laps and places as the race counts them.
  void Tick(uint32_t raceMs, uint32_t goalMs) {
    if (raceMs >= goalMs && own().m_nLap == 0) own().m_nLap = 1;
    race().FinishCar(own());
    race().FinishCar(peer());
    race().ResolveNetFinish();
  }
  CTarvelDlg dlg;
};

}  // namespace

TEST(NetGoal, BothGamesNameOneWinnerFromTheCarsOwnGoalTimes) {
  struct Case {
    uint32_t hostGoal, guestGoal, lag;  // lag: how late each packet reaches the other game
    int winner;                         // car index: 0 the host's
  } cases[] = {
      {21000, 21000, 0, 0},   {21000, 21000, 400, 0},  // a dead heat goes to the host's car
      {21000, 21200, 0, 0},   {21000, 21200, 450, 0},  {21200, 21000, 0, 1},
      {21200, 21000, 450, 1}, {30000, 21000, 300, 1},
  };
  for (const Case& c : cases) {
    Side host(true), guest(false);
    struct InFlight {
      uint32_t due;
      Side* to;
      std::vector<uint8_t> block;
    };
    std::vector<InFlight> wire;
    for (uint32_t t = 0; t <= 40000; t += 50) {
      if (t > 0) Advance(50);
      for (size_t i = 0; i < wire.size();) {
        if (wire[i].due > t) {
          ++i;
          continue;
        }
        wire[i].to->dlg.OnLobbyGameData(wire[i].block.data(), wire[i].block.size());
        wire.erase(wire.begin() + static_cast<std::ptrdiff_t>(i));
      }
      host.Tick(t, c.hostGoal);
      guest.Tick(t, c.guestGoal);
      if (t % 500 == 0) {
        wire.push_back({t + c.lag, &guest, host.State()});
        wire.push_back({t + c.lag, &host, guest.State()});
      }
    }
    const std::string what = std::to_string(c.hostGoal) + "/" + std::to_string(c.guestGoal) + " lag " +
                             std::to_string(c.lag);
    for (Side* s : {&host, &guest}) {
      ASSERT_EQ(s->own().m_nFinishState, 3) << what;
      EXPECT_EQ(s->race().Cars()[0]->m_nFinishPlace, c.winner == 0 ? 1 : 2) << what;
      EXPECT_EQ(s->race().Cars()[1]->m_nFinishPlace, c.winner == 1 ? 1 : 2) << what;
      // The peer's car is timed by the peer's clock, as it said.
      EXPECT_EQ(s->peer().m_dwEndTick - s->peer().m_dwStartTick, s == &host ? c.guestGoal : c.hostGoal) << what;
    }
    EXPECT_EQ(host.race().Place(), c.winner == 0 ? 1 : 2) << what;
    EXPECT_EQ(guest.race().Place(), c.winner == 1 ? 1 : 2) << what;
  }
}

TEST(NetGoal, OurPlaceWaitsForWhatThePeerCanStillDoAndEnterWaitsWithIt) {
  Side host(true);
  Advance(20000);
  host.Tick(20000, 20000);
  EXPECT_EQ(host.own().m_nFinishPlace, 0) << "the guest, last seen at 0 s, may still finish first";
  EXPECT_EQ(host.race().OnKey(plat::VK_RETURN), 0);
  // The guest has passed our goal time without finishing: we are first, whatever it does later.
  Side guest(false);
  guest.own().m_dwStartTick = host.own().m_dwStartTick;
  Advance(100);
  auto b = guest.State();
  host.dlg.OnLobbyGameData(b.data(), b.size());
  host.Tick(20100, 20000);
  EXPECT_EQ(host.own().m_nFinishPlace, 1);
  EXPECT_EQ(host.race().OnKey(plat::VK_RETURN), 1);

  // A peer that goes quiet without its link being seen to go holds our place only a while.
  Side quiet(false);
  Advance(21000);
  quiet.Tick(21000, 0);
  EXPECT_EQ(quiet.own().m_nFinishPlace, 0);
  Advance(4900);
  quiet.Tick(25900, 0);
  EXPECT_EQ(quiet.own().m_nFinishPlace, 0);
  Advance(100);
  quiet.Tick(26000, 0);
  EXPECT_EQ(quiet.own().m_nFinishPlace, 1);

  // A peer that has gone cannot finish any more: ours is first at once.
  Side left(true);
  left.dlg.OnLobbyState(LOBBY_STATE_PARTNER_GONE, 0);
  Advance(15000);
  left.Tick(15000, 0);
  EXPECT_EQ(left.own().m_nFinishPlace, 1);
}

TEST(NetGoal, TheRuleTable) {
  struct Case {
    int goal0, goal1, reached0, reached1;
    bool gone0, gone1;
    int winner;
  } cases[] = {
      {0, 0, 5000, 5000, false, false, -1},       {21000, 21000, 21000, 21000, false, false, 0},
      {21001, 21000, 21001, 21000, false, false, 1}, {21000, 0, 21000, 20999, false, false, -1},
      {21000, 0, 21000, 21000, false, false, 0},  {0, 21000, 21000, 21000, false, false, -1},
      {0, 21000, 21001, 21000, false, false, 1},  {0, 21000, 100, 21000, true, false, 1},
      {21000, 0, 21000, 0, false, true, 0},
  };
  for (const Case& c : cases) {
    const int goal[2] = {c.goal0, c.goal1}, reached[2] = {c.reached0, c.reached1};
    const bool gone[2] = {c.gone0, c.gone1};
    EXPECT_EQ(net_goal::Winner(goal, reached, gone), c.winner)
        << c.goal0 << " " << c.goal1 << " " << c.reached0 << " " << c.reached1;
  }
}

namespace {

// A net race on a straight road of 40 pieces, 50 apart along z and 40 wide; our car and the
// peer's stand at the start.
class HostilePeer : public testing::Test {
 protected:
  void SetUp() override {
    dlg_.m_bParent = 1;
    dlg_.m_bNetRace = 1;
    dlg_.m_nSeen = DEF_SEEN_RACE;
    dlg_.AdoptRace(std::make_unique<CZuvRaceGame>());
    CZuvRaceGame& r = Race();
    RaceSetup setup;
    setup.netMatch = 1;
    r.SetUp(setup);
    r.SkipCountdown();
    CourseData road;
    for (int i = 0; i < 40; ++i) {
      auto rp = std::make_unique<RoadPiece>();
      rp->z = 50.0f * static_cast<float>(i);
      const float xs[4] = {-20, 20, 20, -20}, zs[4] = {0, 0, 50, 50};
      for (int k = 0; k < 4; ++k) rp->vtx[k] = {xs[k], 0, rp->z + zs[k], 0, 0};
      road.m_arRoadPiece.push_back(std::move(rp));
    }
    r.UseCourse(std::move(road));
    for (int i = 0; i < 2; ++i) {
      auto car = std::make_unique<CCarMaterial>();
      car->m_nCarNo = i;
      car->m_arPiece.assign(40, nullptr);
      car->m_nLapTarget = 1;
      car->m_nDriver = i == 0 ? kDriverPlayer : kDriverPeer;
      car->m_bMute = 1;
      car->m_vPos = {i == 0 ? -10.0f : 10.0f, 0, 10};
      car->m_nPiece = 0;
      car->m_dwStartTick = car->m_dwEndTick = plat::GetTickCount();
      r.AddCar(std::move(car));
    }
  }
  CZuvRaceGame& Race() { return *dlg_.SceneObject<CZuvRaceGame>(); }
  CCarMaterial& Peer() { return *Race().Cars()[1]; }
  void Send(float x, float y, float z, double speed, int piece, int lap, int raceMs = 0, int goalMs = 0) {
    CCarMaterial sent;
    sent.m_vPos = {x, y, z};
    sent.m_dSpeed = speed;
    sent.m_nPiece = piece;
    sent.m_nLap = lap;
    auto p = net_packet::CarState(2, sent, raceMs, goalMs);
    auto b = MakeLobbyBlock(DEF_LOBBYCMD_GAMEDATA, DEF_NETPKT_CARSTATE, 0, 1, p.data(), p.size());
    dlg_.OnLobbyGameData(b.data(), b.size());
  }
  CTarvelDlg dlg_;
};

}  // namespace

TEST_F(HostilePeer, ItsCarIsHeldToWhatACarCanDo) {
  // A speed no engine gives is brought down to what the car can have; the car moves on finite.
  Send(10, 0, 20, 1e300, 0, 0);
  EXPECT_EQ(Peer().m_vPos.z, 20.0f);
  EXPECT_LE(Peer().m_dSpeed, 20.0);
  Peer().Update();
  EXPECT_TRUE(std::isfinite(Peer().m_vPos.x) && std::isfinite(Peer().m_vPos.z));
  Peer().m_vPos = {10, 0, 20};

  // Positions far off the course or out of reach of the last one are refused whole.
  struct Case {
    float x, y, z;
  } refused[] = {{3e38f, 0, 3e38f}, {-3e38f, 0, 20}, {500, 0, 20}, {10, 2000, 20}, {10, 0, 1500}};
  for (const Case& c : refused) {
    Send(c.x, c.y, c.z, 2.0, 30, 0);
    EXPECT_EQ(Peer().m_vPos.z, 20.0f) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(Peer().m_nPiece, 0);
  }
  // Driven there in the time it takes, the same place is taken.
  Advance(2000);
  Send(10, 0, 1500, 9.0, 30, 0);
  EXPECT_EQ(Peer().m_vPos.z, 1500.0f);
  EXPECT_EQ(Peer().m_nPiece, 30);
}

TEST_F(HostilePeer, LapsGoForwardByOneOnlyOverTheLineAndNoGoalComesEarly) {
  Send(10, 0, 60, 5.0, 1, 999, 1000, 1000);
  EXPECT_EQ(Peer().m_nLap, 0);
  Send(10, 0, 60, 5.0, 1, 1, 1000, 1000);
  EXPECT_EQ(Peer().m_nLap, 0) << "the car has not been seen round the lap";
  Race().FinishCar(Peer());
  EXPECT_NE(Peer().m_nFinishState, 3);
  EXPECT_EQ(Race().PeerGoalMs(), 0);
  Send(10, 0, 60, 5.0, 1, -7, 1000, 0);
  EXPECT_EQ(Peer().m_nLap, 0) << "nor back";
}

TEST_F(HostilePeer, ItsCarNeverPushesOurs) {
  for (auto& car : Race().Cars()) {
    car->m_Box.vMax = {2, 2, 4};
    car->m_Box.vMin = {-2, -2, -4};
    car->m_Box.fExtent[0] = 2;
    car->m_Box.fExtent[1] = 2;
    car->m_Box.fExtent[2] = 4;
  }
  Race().Run();
  CCarMaterial& own = *Race().PlayerCar();
  own.m_dSpeed = 0;
  own.m_vPos = {-10, 0, 100};
  // The peer's car drives up from behind into ours, as its packets say.
  Peer().m_vPos = {-10, 0, 60};
  for (int i = 0; i < 8; ++i) {
    Advance(100);
    Send(-10, 0, 60.0f + 5.0f * static_cast<float>(i), 5.0, 1, 0);
    Race().Tick();
  }
  EXPECT_FLOAT_EQ(own.m_vPos.z, 100.0f) << "our car was not moved by the peer's";
  EXPECT_EQ(own.m_dSpeed, 0.0);
}
