// When the race calls the commentary: the event comments the frame's steps ask for, the two
// chains of scheduled comments that fill the pauses, the named course sections ahead, the
// elapsed-time line, and the announcer's loading.
#include <cstdlib>
#include <cstdio>

#include "platform/clock.h"
#include "platform/random.h"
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
  m_Announcer.m_Sound.m_nDevice = 1;
  m_Announcer.InitSound(m_hWnd, "");
  m_Announcer.m_bEndurance = m_bEndurance;
  m_Announcer.LoadVoiceClips();
  // Emptied first so that loading again does not append a second course to the announcer's own
  // list.
  m_Announcer.m_arRoadPiece.clear();
  m_Announcer.m_arRoadPiece.reserve(m_arRoadPiece.size());
  for (const auto& p : m_arRoadPiece)
    if (p) m_Announcer.m_arRoadPiece.push_back(*p);
}

// The arguments by event: RaceStart (form), RivalMove (kind, item), ItemEvent (event, item
// kind, car number), Crash (code, first car, second car), RearEnd (rammer, victim),
// Finish (kind, car number); car numbers are 0-based.
std::string CZuvRaceGame::SayComment(RaceComment what, int a, int b, int c) {
  // Finds a car by its number, not by its place in m_arCar. It gives null when no car has that
  // number, and the null is handed on to the announcer.
  auto carNo = [this](int no) -> CCarMaterial* {
    for (auto& car : m_arCar)
      if (car->m_nCarNo == no) return car.get();
    return nullptr;
  };
  switch (what) {
    case RaceComment::RaceStart:
      if (a == 0) {
        // The start hands the announcer what its pace and start comments read.
        m_Announcer.m_nCarCount = m_nCarCount;
        if (CCarMaterial* p = PlayerCar()) m_Announcer.m_dwStartTick = p->m_dwStartTick;
        m_Announcer.m_nPaceLimit = m_nTopScore;
      }
      return m_Announcer.SayRaceStart(PlayerCar(), a);
    case RaceComment::RivalMove: return m_Announcer.SayRivalMove(a, b);
    case RaceComment::ItemEvent: return m_Announcer.SayItemEvent(a, b, carNo(c));
    case RaceComment::Crash: return m_Announcer.SayCrashEvent(a, b, c);
    case RaceComment::RearEnd: return m_Announcer.SayRearEnd(a, b);
    case RaceComment::Finish: return m_Announcer.SayFinish(carNo(b), a);
  }
  return std::string();
}

// The two chains share m_strComment, the last comment tick and the gap. Once the first chain has
// spoken, m_nCommentChain stays 1 and holds back its regular comments until the second chain finds
// a line and sets it to 2. If the first chain finds nothing, the second gets its turn in the same
// call.
void CZuvRaceGame::ScheduledCommentary(const std::vector<int>& order) {
  CCarMaterial* player = PlayerCar();
  const int N = static_cast<int>(m_arRoadPiece.size());
  if (!player || N == 0) return;
  CVoiceAnnouncement& v = m_Announcer;
  const int n = static_cast<int>(player->m_arPiece.size());
  uint32_t now = plat::GetTickCount();

  // First chain: the road and the car.
  if (m_strComment.empty() && now - m_dwLastCommentTick > static_cast<uint32_t>(m_nCommentGap)) {
    // Tried whichever chain spoke last, since the end of the race cannot wait for a turn. With a
    // target of 3 laps and 60 pieces it applies from lap 2, piece 51.
    if (player->m_nLap >= player->m_nLapTarget - 1 && n - player->m_nPiece < 10) m_strComment = v.SayGroup17State(player);
    if (m_nCommentChain != 1) {
      if (m_strComment.empty()) m_strComment = v.SayUpcomingSection(player);
      if (m_strComment.empty()) m_strComment = v.SayGroup70Once(player);
      if (m_strComment.empty()) m_strComment = v.SayDamage(player);
      if (m_strComment.empty()) m_strComment = v.SayProgressText(player);
      if (m_strComment.empty()) {
        // The lane of the piece four ahead that the line along the current piece meets.
        const int cur = WrapOnce(player->m_nPiece, n), far = WrapOnce(player->m_nPiece + 4, n);
        // The indices were wrapped by the length of the car's own piece list, so they are checked
        // against the road's list before use.
        if (cur < N && far < N) {
          const RoadPiece& here = *m_arRoadPiece[static_cast<size_t>(cur)];
          const RoadPiece& ahead = *m_arRoadPiece[static_cast<size_t>(far)];
          const plat::Vec3 A = Geometry::GetLanePos(here.vtx, 0);
          const plat::Vec3 B = A + Geometry::GetDirection(here.vtx);
          float dist = 0;
          m_strComment = v.SayCurveAhead(Geometry::GetNearLane(ahead.vtx, A, B, dist));
        }
      }
      if (!m_strComment.empty()) {
        m_dwLastCommentTick = now;
        m_nCommentChain = 1;
      }
    }
  }

  // Second chain: the standings.
  now = plat::GetTickCount();
  // A line found by the first chain ends the call here, so one pass yields at most one scheduled
  // comment.
  if (!m_strComment.empty() || now - m_dwLastCommentTick <= static_cast<uint32_t>(m_nCommentGap)) return;
  // Stamped before anything is found: a pass that stays silent also waits a full gap before the
  // next try.
  m_dwLastCommentTick = now;
  // Keeps the first text that is not empty. Arguments are evaluated before this runs, so the empty
  // tests at the calls below are what stop further Say methods from being called once a line is
  // found.
  auto chain = [this](std::string text) {
    if (m_strComment.empty() && !text.empty()) {
      m_strComment = std::move(text);
      m_nCommentChain = 2;
    }
  };
  if (m_bTestRun) {
    chain(v.SayGroup110());
  } else {
    chain(v.SayPositionChange(player, order));
    if (m_strComment.empty()) chain(v.SayGap(player));
  }
  if (m_strComment.empty()) chain(v.SayEvery50(player));
  if (m_strComment.empty() && player->m_nSteerCount > 8) chain(v.SayGroup14OnAlternateCalls());
  if (m_strComment.empty()) {
    const double r = Draw100();
    // The size test must come before order[0] and order[1] are read.
    if (r > 90 && order.size() >= 2 && (order[0] == player->m_nCarNo || order[1] == player->m_nCarNo))
      chain(v.SayLeadBattle(order[0], order[1]));
  }
  if (m_strComment.empty()) {
    const double r = Draw100();
    if (r > 80) {
      const int place = player->m_nPlace;
      const int size = static_cast<int>(order.size());
      // order is indexed from 0 and places count from 1: for place 3 the car ahead is order[1] and
      // the car behind is order[3]. A stays -1 for the leader and B for the last car; an unranked
      // car (place 0) gets -1 for both.
      const int A = place > 1 && place - 2 < size ? order[static_cast<size_t>(place - 2)] : -1;
      const int B = place >= 1 && place < size ? order[static_cast<size_t>(place)] : -1;
      // Up to 100 pieces the gap 0 comments are held back, and a gap of 0 falls through to the
      // under-5 tests below.
      if (Progress(*player) > 100) {
        if (m_strComment.empty() && player->m_nGapAhead == 0 && A >= 0) chain(v.SayRivalClose(2, A));
        if (m_strComment.empty() && player->m_nGapBehind == 0 && B >= 0) chain(v.SayRivalClose(2, B));
      }
      if (m_strComment.empty() && player->m_nGapAhead < 5 && A >= 0) chain(v.SayRivalClose(1, A));
      if (m_strComment.empty() && player->m_nGapBehind < 5 && B >= 0) chain(v.SayRivalClose(0, B));
    }
  }
  if (m_strComment.empty()) chain(v.SayStatusText(player, order));
}

void CZuvRaceGame::CourseSections() {
  CCarMaterial* player = PlayerCar();
  const int N = static_cast<int>(m_arRoadPiece.size());
  if (!player || N == 0) return;
  // Looks five pieces ahead, over the lap line too: piece 57 of 60 gives 62, which wraps to 2.
  const int k = WrapOnce(player->m_nPiece + 5, static_cast<int>(player->m_arPiece.size()));
  if (k >= N) return;
  const RoadPiece& piece = *m_arRoadPiece[static_cast<size_t>(k)];
  for (const auto& sign : m_arSign) {
    if (!IsOnRoadPiece(piece, sign->x, sign->z)) continue;
    const int t = sign->nSignValue[0];
    // A text number without its text is a course fault: nothing to announce.
    if (t >= 0 && t < static_cast<int>(m_arSignText.size()) && t < static_cast<int>(m_arSignKana.size()))
      m_strComment = m_Announcer.SayApproach(m_arSignText[static_cast<size_t>(t)], m_arSignKana[static_cast<size_t>(t)]);
    // The first sign standing on that piece ends the search, even when its text number was out of
    // range.
    return;
  }
}

void CZuvRaceGame::AnnounceElapsedTime(CCarMaterial& car) {
  const uint32_t s = (plat::GetTickCount() - car.m_dwStartTick) / 1000;
  // The test holds for a whole second, so many frames may pass it; the key below lets only the
  // first one speak.
  if (s % 30 != 0) return;
  const int m = static_cast<int>(s / 60), sec = static_cast<int>(s % 60);
  const int key = m * 100 + sec;
  // 90 seconds gives minute 1, second 30 and key 130. At 30 seconds the minute is 0, so the key is
  // stored but nothing is said.
  if (key != m_nLastTimeKey && m != 0 && !m_bLesson) {
    const std::string kana = NumberToKana(m);
    // Only 0 and 30 can reach this point as seconds, so two endings are enough.
    m_Announcer.SpeakLine(sec == 0 ? kana + "ふんをけいか" : kana + "ふんさんじゅうびょうをけいか");
  }
  m_nLastTimeKey = key;
}
