// When the race calls the commentary: the event comments the frame's steps ask for, the two
// chains of scheduled comments that fill the pauses, the named course sections ahead, the
// elapsed-time line, and the announcer's loading.
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/trace.h"
#include "race/ZuvRaceGame.h"

namespace {

// A piece index brought into the lap once: p - n past the end, 0 below the start.
int WrapOnce(int p, int n) {
  if (p > n - 1) return p - n;
  if (p < 0) return 0;
  return p;
}

// Road pieces covered since lap 0, comparable across laps: lap 2, piece 5 on a 60-piece course
// gives 125.
int Progress(const CCarMaterial& car) { return car.m_nLap * static_cast<int>(car.m_arPiece.size()) + car.m_nPiece; }

// A percentage draw from just above 0 to just above 100, so a test such as r > 90 passes about one
// time in ten.
double Draw100() { return (plat::Rand() + 1) / 32767.0 * 100.0; }

constexpr double kPi = 3.14159265358979323846;
// The road turns at a piece when its way changes there by more than this (radians); a bend
// of less than kLeastBend in all is a kink not worth a word.
constexpr double kTurning = 0.3 * kPi / 180;
constexpr double kLeastBend = 8 * kPi / 180;
// A warning is given when the car, at the speed it goes, would reach the bend in this time:
// the phrase itself (under two seconds) and time to brake and turn in.
constexpr double kBendLeadMs = 5500;
// The least of that lead the warning may be kept waiting for a phrase to end.
constexpr double kBendLeastMs = 3200;
// The place must hold this long before it is told: two cars side by side swap it back and forth.
constexpr uint32_t kPlaceHoldMs = 1000;

// How far the road turns at piece p+1: the way from p+1's centre to p+2's against the way
// from p's to p+1's (radians, wrapped). Centres, not the quads' edges, whose corners the
// road builder may have turned round.
double Turn(const RoadPiece& a, const RoadPiece& b, const RoadPiece& c) {
  double d = std::atan2(c.z - b.z, c.x - b.x) - std::atan2(b.z - a.z, b.x - a.x);
  while (d > kPi) d -= 2 * kPi;
  while (d < -kPi) d += 2 * kPi;
  return d;
}

// The lane of the piece `ahead` pieces on that the line along piece p meets.
int LaneAhead(const std::vector<std::unique_ptr<RoadPiece>>& road, int p, int ahead) {
  const int n = static_cast<int>(road.size());
  const RoadPiece& here = *road[static_cast<size_t>(WrapPiece(p, n))];
  const RoadPiece& far = *road[static_cast<size_t>(WrapPiece(p + ahead, n))];
  const plat::Vec3 A = Geometry::GetLanePos(here.vtx, 0);
  const plat::Vec3 B = A + Geometry::GetDirection(here.vtx);
  float dist = 0;
  return Geometry::GetNearLane(far.vtx, A, B, dist);
}

}  // namespace

// Spells a number for the voice: irregular readings are written out in kana, while the other
// digits stay as a digit plus its unit. 12345 becomes 1万2千さんびゃく4十5; zero and negative numbers give
// an empty string.
std::string NumberToKana(int v) {
  if (v <= 0) return std::string();
  std::string out;
  char buf[32];
  if (v / 10000) {
    std::snprintf(buf, sizeof buf, "%d万", v / 10000);
    out += buf;
  }
  const int th = (v / 1000) % 10, h = (v / 100) % 10, te = (v / 10) % 10, u = v % 10;
  if (th) {
    if (th == 1) out += "せん";
    else if (th == 3) out += "さんぜん";
    else if (th == 8) out += "はっせん";
    else out += std::to_string(th) + "千";
  }
  if (h) {
    if (h == 1) out += "ひゃく";
    else if (h == 3) out += "さんびゃく";
    else if (h == 6) out += "ろっぴゃく";
    else if (h == 8) out += "はっぴゃく";
    else out += std::to_string(h) + "百";
  }
  if (te) out += te == 1 ? std::string("じゅう") : std::to_string(te) + "十";
  if (u) out += std::to_string(u);
  return out;
}

void CZuvRaceGame::LoadCommentary() {
  m_MessagePanel.m_szTraceName = "race";
  m_Talk.m_Announcer.m_Sound.m_nDevice = 1;
  m_Talk.m_Announcer.InitSound(m_hWnd, "");
  m_Talk.m_Announcer.m_bEndurance = m_bEndurance;
  m_Talk.m_Announcer.LoadVoiceClips();
  m_Talk.m_Announcer.m_arRoadPiece.clear();
  m_Talk.m_Announcer.m_arRoadPiece.reserve(m_arRoadPiece.size());
  for (const auto& p : m_arRoadPiece)
    if (p) m_Talk.m_Announcer.m_arRoadPiece.push_back(*p);

  // The bends, once: runs of turning pieces the same way, two straight pieces or fewer apart.
  m_arBend.clear();
  m_arPieceRun.clear();
  const int n = static_cast<int>(m_arRoadPiece.size());
  std::vector<double> turn(static_cast<size_t>(n), 0.0);
  for (int p = 0; p < n; ++p) {
    const RoadPiece& a = *m_arRoadPiece[static_cast<size_t>(p)];
    const RoadPiece& b = *m_arRoadPiece[static_cast<size_t>((p + 1) % n)];
    const RoadPiece& c = *m_arRoadPiece[static_cast<size_t>((p + 2) % n)];
    turn[static_cast<size_t>(p)] = p + 2 < n || m_bLoopCourse ? Turn(a, b, c) : 0.0;
    m_arPieceRun.push_back(std::hypot(b.x - a.x, b.z - a.z));
  }
  for (int p = 0; p < n;) {
    const double t = turn[static_cast<size_t>(p)];
    if (std::fabs(t) <= kTurning) {
      ++p;
      continue;
    }
    const int side = t > 0 ? 1 : -1;
    double total = 0;
    int end = p;
    for (int q = p; q < n && q <= end + 3; ++q) {
      const double u = turn[static_cast<size_t>(q)];
      if (std::fabs(u) <= kTurning) continue;
      if ((u > 0 ? 1 : -1) != side) break;
      total += u;
      end = q;
    }
    if (std::fabs(total) >= kLeastBend) {
      Bend bend;
      bend.nStart = p;
      bend.nEnd = end;
      // Its side and how sharp it is as the road-ahead comment tells them: the lane the line
      // along a piece meets four pieces on, most often on its side, at its sharpest.
      int sum = 0, lane = 1;
      std::vector<int> lanes;
      for (int q = std::max(0, p - 3); q <= end; ++q) lanes.push_back(LaneAhead(m_arRoadPiece, q, 4));
      for (size_t i = std::min<size_t>(3, static_cast<size_t>(p)); i < lanes.size(); ++i) sum += lanes[i];
      const int way = sum < 0 ? -1 : 1;
      for (int l : lanes)
        if (l * way > 0) lane = std::max(lane, std::abs(l));
      bend.nLane = way * std::min(lane, 3);
      m_arBend.push_back(bend);
    }
    p = end + 1;
  }
  if (plat::TraceEnabled()) {
    // The road's own turns, for whoever checks the warnings against the bends.
    std::vector<std::string> turns;
    for (double t : turn) turns.push_back(std::to_string(std::lround(t * 1800 / kPi) / 10.0));
    plat::Trace("road").StrList("turns", turns).Emit();
  }
}

CCarMaterial* CZuvRaceGame::CarOfNumber(int no) const {
  for (const auto& car : m_arCar)
    if (car->m_nCarNo == no) return car.get();
  return nullptr;
}

std::string CZuvRaceGame::SayComment(const comment::Start& e) {
  m_Talk.m_Announcer.m_nKind = CVoiceAnnouncement::kEvent;
  if (e.form == comment::StartForm::Green) {
    // The start hands the announcer what its pace and start comments read.
    m_Talk.m_Announcer.m_nCarCount = m_nCarCount;
    if (CCarMaterial* p = PlayerCar()) m_Talk.m_Announcer.m_dwStartTick = p->m_dwStartTick;
    m_Talk.m_Announcer.m_nPaceLimit = m_nTopScore;
  }
  return m_Talk.m_Announcer.SayRaceStart(PlayerCar(), static_cast<int>(e.form));
}

std::string CZuvRaceGame::SayComment(const comment::RivalMove& e) {
  m_Talk.m_Announcer.m_nKind = CVoiceAnnouncement::kEvent;
  return m_Talk.m_Announcer.SayRivalMove(static_cast<int>(e.kind), e.item);
}

std::string CZuvRaceGame::SayComment(const comment::Item& e) {
  m_Talk.m_Announcer.m_nKind = CVoiceAnnouncement::kEvent;
  return m_Talk.m_Announcer.SayItemEvent(static_cast<int>(e.what), e.kind, CarOfNumber(e.carNo));
}

std::string CZuvRaceGame::SayComment(const comment::Crash& e) {
  m_Talk.m_Announcer.m_nKind = CVoiceAnnouncement::kEvent;
  return m_Talk.m_Announcer.SayCrashEvent(static_cast<int>(e.kind), e.first, e.second);
}

std::string CZuvRaceGame::SayComment(const comment::RearEnd& e) {
  m_Talk.m_Announcer.m_nKind = CVoiceAnnouncement::kEvent;
  return m_Talk.m_Announcer.SayRearEnd(e.rammer, e.victim);
}

std::string CZuvRaceGame::SayComment(const comment::Finish& e) {
  m_Talk.m_Announcer.m_nKind = CVoiceAnnouncement::kEvent;
  // The player's own finish is heard as it happens: it tells the place and the key that goes on.
  if (e.kind != comment::FinishKind::OtherCar) {
    m_Talk.m_Announcer.m_nKind = CVoiceAnnouncement::kUrgent;
    m_Talk.m_Announcer.m_nUrgentSlack = 0;
  }
  return m_Talk.m_Announcer.SayFinish(CarOfNumber(e.carNo), static_cast<int>(e.kind));
}

void CZuvRaceGame::CommentEvents(const std::vector<int>& order) {
  CCarMaterial* player = PlayerCar();
  const int N = static_cast<int>(m_arRoadPiece.size());
  if (!player || N == 0 || static_cast<int>(player->m_arPiece.size()) != N) return;
  CVoiceAnnouncement& v = m_Talk.m_Announcer;
  v.m_nCarsOnRoad = static_cast<int>(order.size());
  const uint32_t now = plat::GetTickCount();
  const int cur = WrapPiece(player->m_nPiece, N);
  if (plat::TraceEnabled() && (cur != m_nWatchPiece || player->m_nLap != m_nWatchLap))
    plat::Trace("piece").Int("piece", cur).Int("lap", player->m_nLap).Emit();

  // Bends: the first ahead not yet warned of on this lap, once the car would reach it within
  // the lead time at its present speed.
  const double boost = player->m_nBoost > 0 ? player->m_nBoost / 10 + 1 : 1;
  const double perMs = std::max(0.0, player->m_dSpeed) * boost / 100.0;  // a frame moves speed units
  for (Bend& bend : m_arBend) {
    const int ahead = (bend.nStart - cur + N) % N;
    if (ahead < 1 || ahead > 40) continue;
    const int lap = player->m_nLap + (bend.nStart < cur ? 1 : 0);
    if (bend.nWarnedLap == lap) continue;
    // Along the road to where the bend's piece begins, half way between its centre and the last.
    const RoadPiece& first = *m_arRoadPiece[static_cast<size_t>(WrapPiece(cur + 1, N))];
    double dist = std::hypot(first.x - player->m_vPos.x, first.z - player->m_vPos.z);
    for (int k = 1; k < ahead; ++k) dist += m_arPieceRun[static_cast<size_t>(WrapPiece(cur + k, N))];
    dist -= m_arPieceRun[static_cast<size_t>(WrapPiece(bend.nStart - 1, N))] / 2;
    if (perMs <= 0 || dist / perMs > kBendLeadMs) break;
    bend.nWarnedLap = lap;
    v.m_nKind = CVoiceAnnouncement::kUrgent;
    v.m_nUrgentSlack = static_cast<int>(std::max(0.0, dist / perMs - kBendLeastMs));
    std::string text = v.SayBendWarning(bend.nLane);
    if (!text.empty()) m_Talk.m_strComment = text;
    break;
  }

  // Laps and the marks of the lap, whenever the car passes them.
  v.m_nKind = CVoiceAnnouncement::kEvent;
  if (m_nWatchPiece >= 0 && player->m_nLap > m_nWatchLap) {
    std::string text = v.SayLapStart(player);
    if (!text.empty()) m_Talk.m_strComment = text;
  } else if (m_nWatchPiece >= 0 && cur != m_nWatchPiece) {
    const int passed = (cur - m_nWatchPiece + N) % N;
    // Backwards, or a jump past half the lap, passes no mark.
    for (int k = passed < N / 2 ? passed : 0; k >= 1; --k) {
      std::string text = v.SayProgressAt(player, WrapPiece(m_nWatchPiece + k, N));
      if (!text.empty()) {
        m_Talk.m_strComment = text;
        break;
      }
    }
  }
  m_nWatchPiece = cur;
  m_nWatchLap = player->m_nLap;

  v.m_nPlayerPlace = player->m_nPlace;
  // A new place, once it has held for a moment and nothing newer is being said.
  if (player->m_nPlace != m_nPlaceSeen) {
    m_nPlaceSeen = player->m_nPlace;
    m_dwPlaceSince = now;
  }
  if (!m_bTestRun && m_Talk.m_strComment.empty() && player->m_nPlace != v.m_nLastPlace && now - m_dwPlaceSince >= kPlaceHoldMs &&
      !v.VoiceBusy())
    m_Talk.m_strComment = v.SayPositionChange(player, order);
}

void CZuvRaceGame::ScheduledCommentary(const std::vector<int>& order) {
  CCarMaterial* player = PlayerCar();
  const int N = static_cast<int>(m_arRoadPiece.size());
  if (!player || N == 0) return;
  CVoiceAnnouncement& v = m_Talk.m_Announcer;
  const int n = static_cast<int>(player->m_arPiece.size());
  uint32_t now = plat::GetTickCount();
  // Remarks fill silences: they wait for nothing, so none is stale when heard.
  if (v.VoiceBusy()) return;
  v.m_nKind = CVoiceAnnouncement::kStatus;
  struct KindBack {
    CVoiceAnnouncement& v;
    ~KindBack() { v.m_nKind = CVoiceAnnouncement::kEvent; }
  } back{v};

  // First chain: the road and the car.
  if (m_Talk.m_strComment.empty() && now - m_Talk.m_dwLastCommentTick > static_cast<uint32_t>(m_Talk.m_nCommentGap)) {
    if (player->m_nLap >= player->m_nLapTarget - 1 && n - player->m_nPiece < 10) m_Talk.m_strComment = v.SayGroup17State(player);
    if (m_Talk.m_nCommentChain != 1) {
      if (m_Talk.m_strComment.empty()) m_Talk.m_strComment = v.SayUpcomingSection(player);
      if (m_Talk.m_strComment.empty()) m_Talk.m_strComment = v.SayGroup70Once(player);
      if (m_Talk.m_strComment.empty()) m_Talk.m_strComment = v.SayDamage(player);
      if (m_Talk.m_strComment.empty()) {
        // A straight ahead is told once a bend is behind; the bends themselves are warned of
        // as the car nears them.
        const int cur = WrapOnce(player->m_nPiece, n);
        bool bendNear = false;
        for (const Bend& bend : m_arBend) {
          const int ahead = (bend.nStart - cur + N) % N, inside = (cur - bend.nStart + N) % N;
          if ((ahead >= 1 && ahead <= 8) || inside <= bend.nEnd - bend.nStart) bendNear = true;
        }
        if (cur < N && !bendNear && LaneAhead(m_arRoadPiece, cur, 4) == 0) m_Talk.m_strComment = v.SayCurveAhead(0);
      }
      if (!m_Talk.m_strComment.empty()) {
        m_Talk.m_dwLastCommentTick = now;
        m_Talk.m_nCommentChain = 1;
      }
    }
  }

  // Second chain: the standings.
  now = plat::GetTickCount();
  if (!m_Talk.m_strComment.empty() || now - m_Talk.m_dwLastCommentTick <= static_cast<uint32_t>(m_Talk.m_nCommentGap)) return;
  m_Talk.m_dwLastCommentTick = now;
  auto chain = [this](std::string text) {
    if (m_Talk.m_strComment.empty() && !text.empty()) {
      m_Talk.m_strComment = std::move(text);
      m_Talk.m_nCommentChain = 2;
    }
  };
  if (m_bTestRun) {
    chain(v.SayGroup110());
  } else {
    chain(v.SayPositionChange(player, order));
    if (m_Talk.m_strComment.empty()) chain(v.SayGap(player));
  }
  if (m_Talk.m_strComment.empty()) chain(v.SayEvery50(player));
  if (m_Talk.m_strComment.empty() && player->m_nSteerCount > 8) chain(v.SayGroup14OnAlternateCalls());
  if (m_Talk.m_strComment.empty()) {
    const double r = Draw100();
    if (r > 90 && order.size() >= 2 && (order[0] == player->m_nCarNo || order[1] == player->m_nCarNo))
      chain(v.SayLeadBattle(order[0], order[1]));
  }
  if (m_Talk.m_strComment.empty()) {
    const double r = Draw100();
    if (r > 80) {
      const int place = player->m_nPlace;
      const int size = static_cast<int>(order.size());
      const int A = place > 1 && place - 2 < size ? order[static_cast<size_t>(place - 2)] : -1;
      const int B = place >= 1 && place < size ? order[static_cast<size_t>(place)] : -1;
      if (Progress(*player) > 100) {
        if (m_Talk.m_strComment.empty() && player->m_nGapAhead == 0 && A >= 0) chain(v.SayRivalClose(2, A));
        if (m_Talk.m_strComment.empty() && player->m_nGapBehind == 0 && B >= 0) chain(v.SayRivalClose(2, B));
      }
      if (m_Talk.m_strComment.empty() && player->m_nGapAhead < 5 && A >= 0) chain(v.SayRivalClose(1, A));
      if (m_Talk.m_strComment.empty() && player->m_nGapBehind < 5 && B >= 0) chain(v.SayRivalClose(0, B));
    }
  }
  if (m_Talk.m_strComment.empty()) chain(v.SayStatusText(player, order));
}

void CZuvRaceGame::CourseSections() {
  CCarMaterial* player = PlayerCar();
  const int N = static_cast<int>(m_arRoadPiece.size());
  if (!player || N == 0) return;
  const int k = WrapOnce(player->m_nPiece + 5, static_cast<int>(player->m_arPiece.size()));
  if (k >= N) return;
  const RoadPiece& piece = *m_arRoadPiece[static_cast<size_t>(k)];
  for (const auto& sign : m_Scenery.m_arSign) {
    if (!IsOnRoadPiece(piece, sign->x, sign->z)) continue;
    const int t = sign->nSignValue[0];
    // A text number without its text is a course fault: nothing to announce.
    if (t >= 0 && t < static_cast<int>(m_arSignText.size()) && t < static_cast<int>(m_arSignKana.size()))
      m_Talk.m_strComment = m_Talk.m_Announcer.SayApproach(m_arSignText[static_cast<size_t>(t)], m_arSignKana[static_cast<size_t>(t)]);
    return;
  }
}

void CZuvRaceGame::AnnounceElapsedTime(CCarMaterial& car) {
  const uint32_t s = (plat::GetTickCount() - car.m_dwStartTick) / 1000;
  // The race time is told while the race is on, not past the player's finish.
  if (s % 30 != 0 || car.m_nFinishState == 3) return;
  const int m = static_cast<int>(s / 60), sec = static_cast<int>(s % 60);
  const int key = m * 100 + sec;
  if (key != m_Talk.m_nLastTimeKey && m != 0 && !m_bLesson) {
    const std::string kana = NumberToKana(m);
    m_Talk.m_Announcer.SpeakLine(sec == 0 ? kana + "ふんをけいか" : kana + "ふんさんじゅうびょうをけいか");
  }
  m_Talk.m_nLastTimeKey = key;
}
