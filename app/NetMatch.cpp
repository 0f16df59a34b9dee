/*
 * Runs the game's side of a net match over the lobby link. Packets of fixed layout are built and
 * read by the net_packet functions; received blocks enter at OnLobbyState and OnLobbyGameData, and
 * what they confirm goes to AdvanceNetState, which takes a step only when both sides have
 * reported. During the race a timer sends the own car, its launches and its moving projectiles.
 * When the link is lost, OnNetLinkLost marks the partner as gone and the same timer carries on the
 * waiting step, so the player races alone. m_bParent tells the host, car 0, from the guest, car 1.
 */
#include "app/NetMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/Lobby.h"
#include "app/TarvelDlg.h"
#include "core/ZuvLog.h"
#include "app/FrameHooks.h"
#include "app/TarvelIni.h"
#include "platform/loop.h"
#include "platform/msgbox.h"
#include "race/CarMaterial.h"
#include "race/ObjectMaterial.h"
#include "race/ZuvRaceGame.h"
#include "screens/ZuvRaceNetLobby.h"

namespace net_packet {

// Sends the bit pattern of the float, not its rounded value, so it arrives exact: 1.0 is the word
// 0x3F800000. memcpy is used because reading a float through an integer pointer is undefined in
// C++.
void PutFloat(uint8_t* p, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  WriteBlockInt(p, 0, static_cast<int>(u));
}
// The low word goes first and the high word four bytes later; GetDouble must join them in the same
// order. For 1.0 the words are 0 and 0x3FF00000.
void PutDouble(uint8_t* p, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  WriteBlockInt(p, 0, static_cast<int>(static_cast<uint32_t>(u)));
  WriteBlockInt(p, 4, static_cast<int>(static_cast<uint32_t>(u >> 32)));
}
// The size passed on is a fixed 4, not what is left of the packet, so the caller must have checked
// that the four bytes are there. The same holds for GetDouble and its eight.
float GetFloat(const uint8_t* p) {
  int i = 0;
  ReadBlockInt(p, 4, 0, i);
  uint32_t u = static_cast<uint32_t>(i);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
double GetDouble(const uint8_t* p) {
  int lo = 0, hi = 0;
  ReadBlockInt(p, 8, 0, lo);
  ReadBlockInt(p, 8, 4, hi);
  // The low word passes through uint32_t first. Widened directly, a negative int would fill the
  // upper half with ones and spoil the high word.
  uint64_t u = static_cast<uint32_t>(lo) | (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

// The offsets must match those in ReadSetup, which refuses any set-up whose last three values
// differ from the ones written here.
std::vector<uint8_t> Setup(int race, int courseMode, int course) {
  std::vector<uint8_t> p(kNetSetupSize, 0);
  WriteBlockInt(p.data(), 0, race);
  WriteBlockInt(p.data(), 4, courseMode);
  WriteBlockInt(p.data(), 8, course);
  WriteBlockInt(p.data(), 12, 2);  // two cars
  WriteBlockInt(p.data(), 16, 1);  // one lap
  WriteBlockInt(p.data(), 20, 0);  // car level
  return p;
}

namespace {
// What the host's menus can choose for a match: a race, a course mode other than the endurance
// run (a match is a race to the line), a course, and always two cars, one lap, level 0.
// Anything else was not made by our game and is not raced.
constexpr int kRaces = 4, kNetCourseModes = 5, kCourses = 8;
// Both ends count as inside.
bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }
}  // namespace

// The values are gathered in a local and copied to out only when all have passed, so a refused
// packet leaves the caller's values as they were.
bool ReadSetup(const uint8_t* p, size_t n, SetupValues& out) {
  SetupValues v;
  if (!ReadBlockInt(p, n, 0, v.race) || !ReadBlockInt(p, n, 4, v.courseMode) || !ReadBlockInt(p, n, 8, v.course) ||
      !ReadBlockInt(p, n, 12, v.maxCars) || !ReadBlockInt(p, n, 16, v.lapOverride) ||
      !ReadBlockInt(p, n, 20, v.carLevel))
    return false;
  // Passes race 0 to 3, mode 0 to 4 and course 0 to 7. Mode 5, the endurance run, is refused.
  if (!Within(v.race, 0, kRaces - 1) || !Within(v.courseMode, 0, kNetCourseModes - 1) ||
      !Within(v.course, 0, kCourses - 1) || v.maxCars != 2 || v.lapOverride != 1 || v.carLevel != 0)
    return false;
  out = v;
  return true;
}

std::vector<uint8_t> Equip(const int (&equip)[10]) {
  std::vector<uint8_t> p(kNetEquipSize, 0);
  for (int i = 0; i < 9; ++i) WriteBlockInt(p.data(), 4 * i, equip[i]);
  return p;
}

// Writes one record per object with no count in the payload; the sender puts the count in the
// block's header.
std::vector<uint8_t> CourseObjects(const std::vector<const CObjectMaterial*>& objects) {
  std::vector<uint8_t> p(kNetCourseObjectSize * objects.size(), 0);
  for (size_t i = 0; i < objects.size(); ++i) {
    uint8_t* r = p.data() + kNetCourseObjectSize * i;
    const CObjectMaterial& o = *objects[i];
    WriteBlockInt(r, 0, o.m_bMoving);
    WriteBlockInt(r, 4, o.m_nPiece);
    WriteBlockInt(r, 8, o.m_nKind);
    // Positions travel as whole numbers, cut toward zero: 12.7 arrives as 12 and -12.7 as -12.
    WriteBlockInt(r, 12, static_cast<int>(o.m_vPos.x));
    WriteBlockInt(r, 16, static_cast<int>(o.m_vPos.y));
    WriteBlockInt(r, 20, static_cast<int>(o.m_vPos.z));
  }
  return p;
}

// carNumber counts from 1, so the car at index 0 travels as 1. A goal time above 0 is what the
// receiver takes as a known finish.
std::vector<uint8_t> CarState(int carNumber, const CCarMaterial& car, int raceMs, int goalMs) {
  std::vector<uint8_t> p(kNetCarStateSize, 0);
  WriteBlockInt(p.data(), 0, carNumber);
  PutFloat(p.data() + 4, car.m_vPos.x);
  PutFloat(p.data() + 8, car.m_vPos.y);
  PutFloat(p.data() + 12, car.m_vPos.z);
  PutFloat(p.data() + 16, car.m_fSteer);
  // Bytes 20 to 23 stay 0, which puts the double on a multiple of 8. ObjectState leaves the same
  // gap, and the readers use the same offsets.
  PutDouble(p.data() + 24, car.m_dSpeed);
  WriteBlockInt(p.data(), 32, car.m_nDamage);
  WriteBlockInt(p.data(), 36, car.m_nSteerCount);
  WriteBlockInt(p.data(), 40, car.m_nPiece);
  WriteBlockInt(p.data(), 44, car.m_nLap);
  WriteBlockInt(p.data(), 48, raceMs);
  WriteBlockInt(p.data(), 52, goalMs);
  return p;
}

// carIndex counts from 0 here, unlike the car number in CarState.
std::vector<uint8_t> Event(int kind, int carIndex, int serial) {
  std::vector<uint8_t> p(kNetEventSize, 0);
  WriteBlockInt(p.data(), 0, kind);
  WriteBlockInt(p.data(), 4, carIndex);
  WriteBlockInt(p.data(), 8, serial);
  return p;
}

std::vector<uint8_t> ObjectState(const CObjectMaterial& o) {
  std::vector<uint8_t> p(kNetObjectStateSize, 0);
  WriteBlockInt(p.data(), 0, o.m_nSerial);
  PutFloat(p.data() + 4, o.m_vPos.x);
  PutFloat(p.data() + 8, o.m_vPos.y);
  PutFloat(p.data() + 12, o.m_vPos.z);
  PutFloat(p.data() + 16, o.m_fHeading);
  PutDouble(p.data() + 24, static_cast<double>(o.m_fSpeed));
  return p;
}

// p must hold a whole car-state packet, which the caller checks. The car is changed only after
// every float has been found finite, so a false result leaves it untouched.
bool ApplyCarState(const uint8_t* p, CCarMaterial& car) {
  const float x = GetFloat(p + 4), y = GetFloat(p + 8), z = GetFloat(p + 12), steer = GetFloat(p + 16);
  const double speed = GetDouble(p + 24);
  // A NaN or infinity would pass into every later sum made with the position or speed, so one bad
  // value drops the packet.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(steer) || !std::isfinite(speed))
    return false;
  int damage = 0, steerCount = 0, piece = 0, lap = 0;
  ReadBlockInt(p, kNetCarStateSize, 32, damage);
  ReadBlockInt(p, kNetCarStateSize, 36, steerCount);
  ReadBlockInt(p, kNetCarStateSize, 40, piece);
  ReadBlockInt(p, kNetCarStateSize, 44, lap);
  car.m_vPos = {x, y, z};
  car.m_fSteer = steer;
  car.m_dSpeed = speed;
  // A car's own counts never leave these ranges; the race's lap and distance sums rely on it.
  car.m_nDamage = std::clamp(damage, 0, 5);
  car.m_nSteerCount = std::clamp(steerCount, 0, 100);
  // With 40 pieces a received 57 becomes 39. The max keeps the upper bound at 0 when the car has
  // no pieces, since std::clamp is undefined when the upper bound is below the lower.
  car.m_nPiece = std::clamp(piece, 0, std::max(0, static_cast<int>(car.m_arPiece.size()) - 1));
  car.m_nLap = std::clamp(lap, 0, std::max(0, car.m_nLapTarget));
  return true;
}

}  // namespace net_packet

namespace {
// Both numbers are always passed; a format with a single %d ignores the second. Longer texts are
// cut to the buffer.
void LogLine(const char* fmt, int a, int b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  g_Log.Write(buf);
}
}  // namespace

// A meeting point for the two games: side 0 is our own, side 1 the partner. A first call with (0,
// 1) returns 0; a following (1, 1) finds both marks set, clears them and returns 1. Repeating a
// report before the other side's changes nothing.
int CTarvelDlg::NetTaskChk(int side, int value) {
  LogLine("NetTaskChk %d - %d", side, value);
  if (side < 0 || side > 1) return 0;
  m_nNetTaskChk[side] = value;
  // A partner that has gone holds up no step.
  if (m_bNetPartnerLost) m_nNetTaskChk[1] = 1;
  if (m_nNetTaskChk[0] && m_nNetTaskChk[1]) {
    // Cleared together, so the next step again needs a report from both sides.
    m_nNetTaskChk[0] = m_nNetTaskChk[1] = 0;
    return 1;
  }
  return 0;
}

// Takes the step that fits the present state once both sides are ready. It returns 1 only when the
// scene changes; starting the race returns 0.
int CTarvelDlg::AdvanceNetState(int side, int value) {
  if (!NetTaskChk(side, value)) return 0;
  switch (m_nNetStat) {
    case DEF_NETSTAT_INIT:
      m_nNetStat = DEF_NETSTAT_INIT2;
      ChgSeen(DEF_SEEN_NETINFO);
      return 1;
    case DEF_NETSTAT_INIT2:
      g_Log.Write("DEF_NETSTAT_INIT2");
      // m_nNetStat is not moved on here. It becomes DEF_NETSTAT_GAME in SetUpNetRace, and only
      // then does the next pair of reports start the race.
      m_bNetRace = 1;
      ChgSeen(DEF_SEEN_RACE);
      return 1;
    case DEF_NETSTAT_GAME:
      g_Log.Write("DEF_NETSTAT_GAME");
      if (CZuvRaceGame* race = SceneObject<CZuvRaceGame>()) {
        g_Log.Write("StartGame");
        race->StartRace();
      }
      return 0;
    default:
      return 0;
  }
}

void CTarvelDlg::OnLobbyState(int value, int) {
  if (value == 0) {
    m_bNetRace = 1;
    // Once the race is set up, a late go-ahead must not count as the partner's report, or it could
    // start the race before the partner has built its own.
    if (m_nNetStat == DEF_NETSTAT_GAME) return;
    // The guest sends the go-ahead back before it counts the report itself.
    if (!m_bParent) m_Lobby.SendLobbyState(0);
    AdvanceNetState(1, 1);
  } else if (value == 2) {
    AdvanceNetState(1, 1);
  } else if (value == LOBBY_STATE_PARTNER_GONE) {
    OnNetLinkLost();
  }
}

void CTarvelDlg::OnLobbyNotice(const uint8_t* block, size_t size) {
  // A notice is shown only while the net lobby is on screen; in other scenes it is dropped.
  CZuvRaceNetLobby* lobby = m_nSeen == DEF_SEEN_NETLOBBY ? SceneObject<CZuvRaceNetLobby>() : nullptr;
  if (!lobby) return;
  int seconds = 0;
  if (!ReadBlockInt(block, size, 72, seconds)) return;
  // The whole block size is given as the field length, so the text ends at its NUL or at the end
  // of the block.
  lobby->SetStatusLine(ReadBlockText(block, size, 76, size), seconds);
}

int CTarvelDlg::PeerCarIndex() const { return m_bParent ? 1 : 0; }

void CTarvelDlg::RefuseNetMatch() {
  if (m_bNetRefused) return;  // one box, however many bad packets follow
  // Set before the box opens, so that packets handled while it is up are dropped at the top of
  // OnLobbyGameData.
  m_bNetRefused = 1;
  g_Log.Write("RefuseNetMatch");
  plat::MessageBox("対戦相手から正しくない設定が届いたため、対戦を中止します", "ターベル２",
                   plat::MB_OK | plat::MB_ICONERROR);
  plat::EndDialog(1);
}

// Null outside the race scene, so callers must test it; packets about cars and projectiles are
// dropped then.
CZuvRaceGame* CTarvelDlg::NetRace() {
  return m_nSeen == DEF_SEEN_RACE ? SceneObject<CZuvRaceGame>() : nullptr;
}

namespace {
// The largest piece number accepted, 1048576, itself included.
constexpr int kMaxCoursePiece = 1 << 20;
}  // namespace

// Copies without checking. The values must come from ReadSetup or be the defaults of SetupValues.
void CTarvelDlg::TakeNetSetup(const net_packet::SetupValues& v) {
  m_nRace = v.race;
  m_nCourseMode = v.courseMode;
  m_nCourse = v.course;
  m_nNetMaxCars = v.maxCars;
  m_nLapOverride = v.lapOverride;
  m_nCarLevel = v.carLevel;
}

// Sorts a game block by kind. Set-up and equipment also count as the partner's report for the
// waiting step; the other kinds only update objects or the running race.
void CTarvelDlg::OnLobbyGameData(const uint8_t* block, size_t size) {
  if (m_bNetRefused) return;
  int command = 0, kind = -1, count = 0;
  if (!ReadBlockInt(block, size, 12, command) || command != DEF_LOBBYCMD_GAMEDATA) return;
  ReadBlockInt(block, size, 16, kind);
  ReadBlockInt(block, size, 60, count);
  const uint8_t* p = block + kLobbyHeaderSize;
  const size_t n = size - kLobbyHeaderSize;
  CZuvRaceGame* race = NetRace();
  switch (kind) {
    case DEF_NETPKT_SETUP: {
      // Only the host chooses, and only once, before the guest has agreed to it.
      if (n < kNetSetupSize || m_bParent || m_nNetStat != DEF_NETSTAT_INIT) return;
      net_packet::SetupValues v;
      if (!net_packet::ReadSetup(p, n, v)) {
        // A bad set-up ends the match, as there would be no common race to run. Bad packets of the
        // other kinds are only dropped.
        RefuseNetMatch();
        return;
      }
      TakeNetSetup(v);
      AdvanceNetState(1, 1);
      break;
    }
    case DEF_NETPKT_EQUIP:
      if (n < kNetEquipSize) return;
      for (int i = 0; i < 10; ++i) ReadBlockInt(p, n, 4 * i, m_nPeerEquip[i]);
      AdvanceNetState(1, 1);
      break;
    case DEF_NETPKT_COURSEOBJ: {
      if (m_bParent) return;  // the host placed them itself
      // The list owns its objects until SetUpNetRace hands them over, so a repeated packet must
      // free the earlier ones first.
      for (CObjectMaterial* o : m_arNetObject) delete o;
      m_arNetObject.clear();
      const size_t held = n / kNetCourseObjectSize;
      // Takes no more records than the payload holds: a count of 10 with room for 7 gives 7. Zero
      // and negative counts give none, and the test comes before the cast, which would turn -1
      // into a huge number.
      const size_t take = count > 0 ? std::min(static_cast<size_t>(count), held) : 0;
      for (size_t i = 0; i < take; ++i) {
        const uint8_t* r = p + kNetCourseObjectSize * i;
        auto* o = new CObjectMaterial;
        int x = 0, y = 0, z = 0;
        ReadBlockInt(r, kNetCourseObjectSize, 0, o->m_bMoving);
        ReadBlockInt(r, kNetCourseObjectSize, 4, o->m_nPiece);
        ReadBlockInt(r, kNetCourseObjectSize, 8, o->m_nKind);
        ReadBlockInt(r, kNetCourseObjectSize, 12, x);
        ReadBlockInt(r, kNetCourseObjectSize, 16, y);
        ReadBlockInt(r, kNetCourseObjectSize, 20, z);
        // A box stands on a road piece of the course; the race counts pieces from it.
        if (o->m_nPiece < 0 || o->m_nPiece > kMaxCoursePiece) {
          delete o;
          continue;
        }
        o->m_vPos = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        m_arNetObject.push_back(o);
      }
      break;
    }
    case DEF_NETPKT_CARSTATE: {
      if (!race || n < kNetCarStateSize) return;
      int number = 0;
      ReadBlockInt(p, n, 0, number);
      // The peer drives only its own car: never ours, never one it does not have.
      CCarMaterial* peer = number == PeerCarIndex() + 1 ? race->CarAt(number - 1) : nullptr;
      if (!peer) return;
      CCarMaterial& car = *peer;
      const plat::Vec3 pos{net_packet::GetFloat(p + 4), net_packet::GetFloat(p + 8), net_packet::GetFloat(p + 12)};
      double speed = net_packet::GetDouble(p + 24);
      int lap = 0;
      ReadBlockInt(p, n, 44, lap);
      // Must be read before ApplyCarState overwrites the lap, or the comparison below would never
      // see a new one.
      const int lapBefore = car.m_nLap;
      // CheckPeerState comes first because it needs the car as it was before this packet. If
      // either call refuses, the rest of the packet, times included, is dropped.
      if (!race->CheckPeerState(car, pos, speed, lap) || !net_packet::ApplyCarState(p, car)) return;
      // ApplyCarState has just written the packet's raw speed and lap; these lines put back the
      // values that went through CheckPeerState.
      car.m_dSpeed = speed;
      car.m_nLap = std::clamp(lap, 0, std::max(0, car.m_nLapTarget));
      if (car.m_nLap > lapBefore) car.m_nLapPhase = 0;  // the lap the packet counted is not counted again
      int raceMs = 0, goalMs = 0;
      ReadBlockInt(p, n, 48, raceMs);
      ReadBlockInt(p, n, 52, goalMs);
      // Remembered before the times are taken, so the goal is logged once, by the packet that
      // first brings it.
      const bool goalKnown = race->PeerGoalMs() > 0;
      race->TakePeerTimes(raceMs, goalMs, car.m_nLap >= car.m_nLapTarget);
      if (!goalKnown && race->PeerGoalMs() > 0) LogLine("NetPeerGoal %d", race->PeerGoalMs(), 0);
      char buf[96];
      std::snprintf(buf, sizeof buf, "受信　%2.1f - %2.1f %d", car.m_vPos.x, car.m_vPos.z, car.m_nPiece);
      g_Log.Write(buf);
      break;
    }
    case DEF_NETPKT_EVENT: {
      if (!race || n < kNetEventSize) return;
      int weapon = 0, index = -1, serial = 0;
      ReadBlockInt(p, n, 0, weapon);
      ReadBlockInt(p, n, 4, index);
      ReadBlockInt(p, n, 8, serial);
      // Event packets carry the index from 0, so it is compared without the 1 added for car
      // states.
      CCarMaterial* peer = index == PeerCarIndex() ? race->CarAt(index) : nullptr;
      if (!peer) return;
      // A serial of 0 would make the launch count as our own and be sent back.
      if (serial == 0) return;
      // The launch keeps the sender's serial, by which later object-state packets find the
      // projectile.
      race->FireWeapon(weapon, *peer, serial);
      break;
    }
    case DEF_NETPKT_OBJSTATE: {
      if (!race || n < kNetObjectStateSize) return;
      int serial = 0;
      ReadBlockInt(p, n, 0, serial);
      const float x = net_packet::GetFloat(p + 4), y = net_packet::GetFloat(p + 8), z = net_packet::GetFloat(p + 12);
      const float heading = net_packet::GetFloat(p + 16);
      const float speed = static_cast<float>(net_packet::GetDouble(p + 24));
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(heading) ||
          !std::isfinite(speed))
        return;
      // Moves the first projectile with this serial. A serial not in the list is ignored, for
      // instance when the projectile is already gone here.
      for (auto& o : race->Weapons().m_arProjectile) {
        if (o->m_nSerial != serial) continue;
        o->m_vPos = {x, y, z};
        o->m_fHeading = heading;
        o->m_fSpeed = speed;
        break;
      }
      break;
    }
    default:
      break;
  }
}

// Only the item boxes, what 1, need a race to be built; the other packets are made from the
// dialog's own values.
void CTarvelDlg::SendNetSetup(int what) {
  if (what != 1) {
    SendNetData(what, nullptr);
    return;
  }
  // The host places the item boxes once, in a race of its own, and sends where they stand.
  auto race = std::make_unique<CZuvRaceGame>();
  RaceSetup setup = FrameRaceSetup();
  setup.course = m_nCourse;
  setup.race = m_nRace;
  setup.carLevel = m_nCarLevel;
  setup.maxCars = m_nNetMaxCars;
  race->SetUp(setup);
  race->LoadRace();
  // SendNetData copies what it needs, so the temporary race can be destroyed on return.
  SendNetData(1, race.get());
}

void CTarvelDlg::SendNetData(int what, CZuvRaceGame* race) {
  if (what == 0) {
    auto p = net_packet::Setup(m_nRace, m_nCourseMode, m_nCourse);
    m_Lobby.SendGameData(DEF_NETPKT_SETUP, 1, p.data(), p.size());
  } else if (what == 2) {
    auto p = net_packet::Equip(m_nEquip);
    m_Lobby.SendGameData(DEF_NETPKT_EQUIP, 1, p.data(), p.size());
  } else if (what == 1 && race) {
    // The old boxes go before the tests below, so a course without items does not inherit those of
    // an earlier one.
    for (CObjectMaterial* o : m_arNetObject) delete o;
    m_arNetObject.clear();
    // Modes 2 and 3, items and everything, are the ones with item boxes. For other modes no packet
    // is sent.
    if (race->CourseMode() != 2 && race->CourseMode() != 3) return;
    if (race->Weapons().m_arItemBox.empty()) return;
    std::vector<const CObjectMaterial*> list;
    for (auto& box : race->Weapons().m_arItemBox) {
      list.push_back(box.get());
      // The host keeps copies for its own race, because the boxes themselves belong to the race
      // passed in and go with it.
      auto* o = new CObjectMaterial;
      o->m_bMoving = box->m_bMoving;
      o->m_nPiece = box->m_nPiece;
      o->m_nKind = box->m_nKind;
      o->m_vPos = box->m_vPos;
      m_arNetObject.push_back(o);
    }
    auto p = net_packet::CourseObjects(list);
    m_Lobby.SendGameData(DEF_NETPKT_COURSEOBJ, static_cast<int>(list.size()), p.data(), p.size());
  }
}

void CTarvelDlg::OnNetSendTimer() {
  if (m_bNetPartnerLost) {
    // The step the partner held up goes on once the player has heard why.
    if (frame_hooks::Speaking()) return;
    // Stopped before the step is taken, so the step that was held up goes on once and not at every
    // tick.
    plat::KillTimer(TIMER_NET_SEND);
    // A guest still waiting for the host's choice races what a set-up brings by default.
    if (!m_bParent && m_nNetStat == DEF_NETSTAT_INIT) TakeNetSetup(net_packet::SetupValues{});
    AdvanceNetState(1, 1);
    return;
  }
  CZuvRaceGame* race = NetRace();
  // Both sends do nothing until the race runs; until then one look tells whether the link holds.
  if (race && race->Running()) {
    SendCarState(race);
    SendRaceEvents(race);
  } else {
    m_Lobby.LinkAlive();
  }
  // A loss found by a send or by LinkAlive above is handled in the same tick.
  if (m_Lobby.m_bLinkLost) OnNetLinkLost();
}

// Can be reached from the lobby's message and from the timer, so only the first call acts. It does
// nothing after a refused match, which is already ending.
void CTarvelDlg::OnNetLinkLost() {
  if (m_bNetPartnerLost || m_bNetRefused) return;
  m_bNetPartnerLost = 1;
  g_Log.Write("NetLinkLost");
  if (CZuvRaceGame* race = NetRace()) race->LosePeer();
  // Once the own race is over the partner going is only the match ending.
  const CZuvRaceGame* race = NetRace();
  const CCarMaterial* own = race ? race->PlayerCar() : nullptr;
  // True on the record screen or when the own car's finish state is 3; the spoken line is then
  // left out.
  const bool raced = m_nSeen == DEF_SEEN_NETRECORD || (own && own->m_nFinishState == 3);
  if (!raced) frame_hooks::Speak("対戦相手との接続が切れました。このままひとりで走ります");
  // The timer carries the rest: the waiting step goes on after the line.
  plat::SetTimer(TIMER_NET_SEND, 500);
}

void CTarvelDlg::SendCarState(CZuvRaceGame* race) {
  if (!race || !race->Running()) return;
  const int index = race->PlayerCarIndex();
  const CCarMaterial* own = race->CarAt(index);
  if (!own) return;
  auto p = net_packet::CarState(index + 1, *own, race->OwnRaceMs(),
                                race->OwnGoalMs());
  m_Lobby.SendGameData(DEF_NETPKT_CARSTATE, 1, p.data(), p.size());
}

void CTarvelDlg::SendRaceEvents(CZuvRaceGame* race) {
  if (!race || !race->Running()) return;
  // Kind and serial sit in two parallel lists; the shorter one sets how many pairs are sent.
  const size_t n = std::min(race->Weapons().m_arNetEventKind.size(), race->Weapons().m_arNetEventSerial.size());
  for (size_t i = 0; i < n; ++i) {
    auto p = net_packet::Event(static_cast<int>(race->Weapons().m_arNetEventKind[i]), race->PlayerCarIndex(),
                               static_cast<int>(race->Weapons().m_arNetEventSerial[i]));
    m_Lobby.SendGameData(DEF_NETPKT_EVENT, 1, p.data(), p.size());
  }
  // Each launch is sent once, while the states of moving projectiles go out at every tick.
  // Launches go first, since the receiver can place a projectile only after its launch has created
  // one with that serial.
  race->Weapons().m_arNetEventKind.clear();
  race->Weapons().m_arNetEventSerial.clear();
  for (auto& o : race->Weapons().m_arProjectile) {
    if (!o->m_bMoving) continue;
    auto p = net_packet::ObjectState(*o);
    m_Lobby.SendGameData(DEF_NETPKT_OBJSTATE, 1, p.data(), p.size());
  }
}

// Entering this state makes the next pair of reports start the race, so it belongs here, where the
// race is being built.
void CTarvelDlg::SetUpNetRace(CZuvRaceGame& race) {
  m_nNetStat = DEF_NETSTAT_GAME;
  // The race deletes the objects with its own boxes; the list only lent them.
  for (CObjectMaterial* o : m_arNetObject) race.Weapons().m_arItemBox.emplace_back(o);
  // Only the pointers are dropped. Deleting the objects here would leave the race with dead boxes.
  m_arNetObject.clear();
  // The second value is our own car's index, the opposite of PeerCarIndex. The third tells the
  // race whether the partner has already gone.
  race.SetUpNetCars(m_nNetMaxCars, m_bParent ? 0 : 1, m_bNetPartnerLost != 0);
  if (!m_bNetPartnerLost) plat::SetTimer(TIMER_NET_SEND, 500);
}

void CTarvelDlg::StartNetMatch() {
  // The game closes itself only when the call reports success; otherwise the menu stays open.
  if (StartLobbyClient(m_strName, "", "ターベル２", "Tarvel2.exe", "21", g_Ini.lobby_server, "3329", "3330",
                       std::to_string(g_Ini.lobby_port), 0))
    plat::EndDialog(1);
}

void CTarvelDlg::SendNetMatchResult() {
  std::string winner = m_strPlayer, loser = m_strEnemy;
  // The names start as if we had won and change places when our place is 2 or lower, so slot 3
  // holds the winner on both machines.
  if (m_nPlace > 1) std::swap(winner, loser);
  std::string texts[9];
  texts[3] = winner;
  texts[4] = loser;
  texts[5] = std::to_string(m_nLastResult);
  // Say only what happened: with the link gone nothing can reach the lobby.
  m_Lobby.m_bLastSendOk = 0;
  if (!m_Lobby.m_bLinkLost) SendLobbyRecord(m_nGameNo, m_nCourse + 10 * m_nCourseMode + 100 * m_nRace + 110, texts);
  // The flag was reset above, so it can be set only by this record's own send. A failed send is
  // told apart from a link that was lost, and the player hears which it was.
  if (m_Lobby.m_bLastSendOk) DllInfo("送信しました");
  else if (m_Lobby.m_bLinkLost) DllInfo("対戦相手との接続が切れていたため、結果は送信できませんでした");
  else DllInfo("結果を送信できませんでした");
}
