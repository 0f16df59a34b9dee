// What the commentary says: the start, the standings, the progress, the road ahead, and the
// single events (items, collisions, rival moves, finishes, the driving school's lines).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "race/CarMaterial.h"
#include "race/VoiceAnnouncement.h"

namespace {

constexpr int kNoCar = -999999;  // an entry of m_nProgressDiff without a car

int LapLength(const CCarMaterial& car) { return static_cast<int>(car.m_arPiece.size()); }

// True from the start of the last lap onward, because m_nLap counts completed laps: with a target
// of 3 it holds once m_nLap is 2, and with a target of 1 it holds from the green light. It stays
// true after the finish.
bool OnFinalLap(const CCarMaterial& car) { return car.m_nLap >= car.m_nLapTarget - 1; }

// The two gaps are tested differently: -1 ahead rules the car out, while any gap of 0 or less
// behind passes.
bool LevelWithNeighbours(const CCarMaterial& car) {
  return car.m_nGapAhead <= 0 && car.m_nGapAhead != -1 && car.m_nGapBehind <= 0;
}

// The format must consume exactly one int. Text beyond 159 bytes is cut off by snprintf.
std::string Format(const char* fmt, int v) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

// Tests and records in one step: a new mark is stored by the very call that reports it as new, so
// call this only when the line is about to be said.
bool CVoiceAnnouncement::SameAsLastPosition(int v) {
  if (g_VoiceMemory.nLastPositionMark == v) return true;
  g_VoiceMemory.nLastPositionMark = v;
  return false;
}

// Works on the same nLastGapMark that SayGap compares its own marks with, so a line about being
// level and a line about a distance replace each other there.
bool CVoiceAnnouncement::SameAsLastGap(int v) {
  if (g_VoiceMemory.nLastGapMark == v) return true;
  g_VoiceMemory.nLastGapMark = v;
  return false;
}

// ---- the start

std::string CVoiceAnnouncement::SayRaceStart(CCarMaterial* car, int form) {
  BeginPhrase();
  if (form == 0) {
    std::string text;
    if (m_bEndurance) {
      // One statement each: the clips must go in in the order they are read.
      text = SayMinSec(600000);
      // C++ does not fix the order in which the operands of one + expression run, so joining both
      // calls in a single expression could queue the second clip first.
      text += " ";
      text += SayPart(100, 60, 1);
    } else {
      // Each piece counts as 100: 120 pieces over 3 laps give 36000. Without a car the distance is
      // 0.
      const int distance = car ? LapLength(*car) * car->m_nLapTarget * 100 : 0;
      text = SayPart(1, 19, 1);
      text += SayThousandths(distance) + " ";
      text += SayPart(m_nCarCount, 60, 1);
    }
    PlayPhrase();
    return text;
  }
  // A missing car gets the same line as the leader. Any other form says nothing.
  if (form == 1) return SayPhrase(10, car && car->m_nPlace > 1 ? 3 : 2);
  return std::string();
}

// ---- progress

std::string CVoiceAnnouncement::SayProgress(CCarMaterial* car) {
  if (!car || m_arRoadPiece.empty()) return std::string();
  const int p = car->m_nPiece;
  if (p == g_VoiceMemory.nLastProgressPiece) return std::string();
  // Stored before it is known whether this piece has a line, so a car standing on a marked piece
  // is told once only.
  g_VoiceMemory.nLastProgressPiece = p;
  return SayProgressAt(car, p);
}

// The marks are compared for equality, so a mark speaks only when the car is seen on that exact
// piece. The divisions drop the remainder before multiplying: with 203 pieces, three quarters is
// 50 * 3 = 150, not 152.
std::string CVoiceAnnouncement::SayProgressAt(CCarMaterial* car, int p) {
  const int n = static_cast<int>(m_arRoadPiece.size());
  if (!car || n == 0) return std::string();
  int d = 0;
  if (p == n - 1) d = 4;
  else if (p == (n / 4) * 3) d = 3;
  else if (p == n / 2) d = 2;
  else if (p == n / 4) d = 1;
  // The last lap replaces the lines for half, three quarters and the end, and adds three closer
  // marks. The quarter line stays, as nothing here overrides it. With 200 pieces, 180 gives 7, 190
  // gives 8, 195 gives 9 and 199 gives 10. With 100 pieces, n - 10 and nine tenths are both 90,
  // and the earlier test picks 8.
  if (OnFinalLap(*car)) {
    if (p == n - 1) d = 10;
    else if (p == n - 5) d = 9;
    else if (p == n - 10) {
      d = 8;
      // From here SayStatusCycle keeps to its topics 2 to 5 and SayGroup110 stays silent.
      m_bFinalStretch = 1;
    } else if (p == (n / 10) * 9) d = 7;
    else if (p == (n / 4) * 3) d = 6;
    else if (p == n / 2) d = 5;
  }
  if (d == 0) return std::string();
  return SayPhrase(11, d);
}

std::string CVoiceAnnouncement::SayLapStart(CCarMaterial* car) {
  // Silent on the first lap, where m_nLap is 0, and once the target is reached.
  if (!car || m_bEndurance || car->m_nLap < 1 || car->m_nLap >= car->m_nLapTarget) return std::string();
  if (OnFinalLap(*car)) {
    // The recorded "final lap, to the goal" with the lap still to drive.
    BeginPhrase();
    std::string text = SayPart(3, 19, 1);
    if (text.empty()) return text;
    text += SayThousandths(LapLength(*car) * 100);
    return EndPhrase(text);
  }
  // No clip says the lap's number: it is synthesised as the clips were, and heard as they are.
  const int lap = car->m_nLap + 1;
  const std::string text = std::to_string(lap) + "周目";
  BeginPhrase();
  // SpeakLine is the fallback when the synthesised phrase is not available; it gets the kana
  // reading, while the text returned keeps the kanji.
  if (SynthesisedPhrase(text)) return text;
  SpeakLine(std::to_string(lap) + "しゅうめ");
  return text;
}

// Handles one topic per call. The topic number lives in g_VoiceMemory and advances even when
// nothing was said, so a silent topic is passed over rather than tried again.
std::string CVoiceAnnouncement::SayStatusCycle(CCarMaterial* car, const std::vector<int>& order) {
  BeginPhrase();
  int& s = g_VoiceMemory.nStatus;
  // After topic 5 the counter reaches 6 and is put back to 2 here, which makes the final stretch
  // repeat 2, 3, 4, 5.
  if (m_bFinalStretch && (s < 2 || s > 5)) s = 2;
  std::string text;
  // Alone on the road there is no place, leader or field to tell of.
  const bool alone = m_nCarsOnRoad == 1;
  if (car && !(alone && (s == 2 || s == 5 || s == 6 || s == 7))) {
    switch (s) {
      case 0: text = SayPhrase(30, 1); break;
      case 1: text = SayPhrase(40, 1); break;
      case 2: text = SayPhrase(18, car->m_nPlace); break;
      case 3: {
        const int n = LapLength(*car);
        // An endurance race tells the distance driven, the others the distance left. With 100
        // pieces, a target of 3, one lap done and piece 40, that is 14000 driven or 16000 left.
        if (m_bEndurance) {
          text = SayPart(6, 19, 1);
          text += SayThousandths((n * car->m_nLap + car->m_nPiece) * 100);
        } else {
          text = SayPart(OnFinalLap(*car) ? 3 : 2, 19, 1);
          text += SayThousandths((n * car->m_nLapTarget - n * car->m_nLap - car->m_nPiece) * 100);
        }
        text = EndPhrase(text);
        break;
      }
      case 4: text = SaySpeedChange(car); break;
      case 5: text = SayPositionChange(car, order); break;
      case 6: text = SayFirstCarName(order); break;
      case 7: text = SayCarNames(order); break;
      case 8: text = SayWeaponStock(car); break;
      case 9: text = SayPhrase(120, 1); break;
      case 10: text = SayPace(car); break;
      case 11: text = SaySpeedBand(car); break;
      default: break;
    }
  }
  s = s >= 11 ? 0 : s + 1;
  return text;
}

// Successive calls go round three steps: the time limit, the lead or lag against it, then silence.
// The counter also advances while no limit is set; any value above 2 restarts at 0.
std::string CVoiceAnnouncement::SayPace(CCarMaterial* car) {
  if (m_bEndurance || !car) return std::string();
  int& c = g_VoiceMemory.nPace;
  c += 1;
  if (m_nPaceLimit <= 0) return std::string();
  if (c > 2) c = 0;
  const double elapsed = static_cast<double>(plat::GetTickCount() - m_dwStartTick);
  const int n = LapLength(*car);
  const double whole = static_cast<double>(n) * car->m_nLapTarget;
  // Share of the race driven, in percent: 100 pieces, 4 laps, one lap done and piece 50 give 150 *
  // 100 / 400 = 37.5. A limit of 400000 ms then allows 150000 ms so far, so at 140000 ms the car
  // is 10000 ms ahead.
  const double share = whole > 0 ? (n * car->m_nLap + car->m_nPiece) * 100.0 / whole : 0.0;
  m_Sound.PumpQueue();
  BeginPhrase();
  std::string text;
  if (c == 1) {
    text = SayPart(1, 41, 1);
    text += SayMinSec(m_nPaceLimit);
    text += SayPart(2, 41, 1);
  } else if (c == 2) {
    // Held well inside int, so that its negation is too.
    const double lead = std::clamp(std::trunc(m_nPaceLimit * share / 100.0 - elapsed), -1e9, 1e9);
    const int f = static_cast<int>(lead);
    // The fraction has been cut off, so less than 1 ms ahead becomes 0 and is told by the other
    // branch, as a lag of 0.
    if (f >= 1) {
      text = SayPart(3, 41, 1);
      text += SayMinSec(f);
      text += SayPart(4, 41, 1);
    } else {
      text = SayPart(5, 41, 1);
      text += SayMinSec(-f);
      text += SayPart(6, 41, 1);
    }
  }
  return EndPhrase(text);
}

// ---- standings

std::string CVoiceAnnouncement::SayPositionChange(CCarMaterial* car, const std::vector<int>& order) {
  // Compares the current place with the last one announced. An unchanged place leads to lines
  // about wide or narrow gaps; a changed one names the cars passed or lost to. m_nCloseMode is
  // non-zero after a place change, which lets the next narrow gap through even if its kind is the
  // same as before.
  if (m_bEndurance || !car) return std::string();
  BeginPhrase();
  const int p = car->m_nPlace, q = m_nLastPlace;
  const int size = static_cast<int>(order.size());
  // Takes a 0-based position in the running order, which holds 0-based car numbers, while
  // SayCarName counts from 1. Positions outside the order give no name.
  auto nameAt = [&](int pos) { return pos >= 0 && pos < size ? SayCarName(order[static_cast<size_t>(pos)] + 1, 1) : std::string(); };
  std::string text;
  if (p == q) {
    // One gap above 1 is enough to leave the narrow-gap lines. Only a gap of 5 or more is then
    // spoken, once per mark; gaps of 2 to 4 normally pass in silence.
    if (car->m_nGapAhead > 1 || car->m_nGapBehind > 1) {
      if (p == 1 && car->m_nGapBehind >= 5) {
        if (!SameAsLastPosition(10)) text = SayPart(8, 15, 1);
      } else if (p != 1 && car->m_nGapAhead >= 5) {
        if (!SameAsLastPosition(11)) text = SayPart(7, 15, 1);
      }
      return EndPhrase(text);
    }
    int k = 0;
    // The order sets the priority: a car level behind wins over one level ahead, and both win over
    // a gap of 1. Kinds 1 to 3 name a neighbour; kind 4 only updates the state.
    if (car->m_nGapBehind == 0) k = 2;
    else if (car->m_nGapAhead == 0) k = 1;
    else if (car->m_nGapAhead == 1) k = 4;
    else if (car->m_nGapBehind == 1) k = 3;
    if (m_nCloseMode == 0 && m_nCloseKind == k) return std::string();
    m_nCloseMode = 0;
    m_nCloseKind = k;
    // The mark is non-zero after a wide-gap line, and clearing it below means a further narrow-gap
    // line needs the gap to have opened again first.
    if (g_VoiceMemory.nLastPositionMark == 0) return std::string();
    g_VoiceMemory.nLastPositionMark = 0;
    const CCarMaterial* other = k == 1 ? car->m_pAhead : (k == 2 || k == 3) ? car->m_pBehind : nullptr;
    if (!other) return std::string();
    text = SayCarName(other->m_nCarNo + 1, 1);
    text += SayPart(k == 1 ? 2 : k == 2 ? 3 : 4, 15, 1);
    return EndPhrase(text);
  }
  if (p < q) {
    m_nCloseKind = 0;
    m_nCloseMode = 1;
    if (p == 1) {
      text = SayPart(1, 55, 1);
    } else {
      // The cars passed now stand just behind. Going from place 5 to 3 reads positions 3 and 4 of
      // the order, which are places 4 and 5.
      for (int pos = p; pos <= q - 1; ++pos) text += nameAt(pos);
      text += SayPart(2, 12, 1);
      text += SayPart(p, 55, 1);
    }
  } else {
    m_nCloseKind = 0;
    m_nCloseMode = 2;
    bool named = false;
    // The cars that got by now stand ahead, from the old place down to the one before the new:
    // falling from 2 to 4 reads positions 1 and 2, which are places 2 and 3.
    for (int pos = q - 1; pos <= p - 2; ++pos) {
      std::string name = nameAt(pos);
      named = named || !name.empty();
      text += name;
    }
    // Without a single name the passing clip would have no subject, so only the new place is told.
    if (named) text += SayPart(1, 12, 1);
    text += SayPart(p, 55, 1);
  }
  // An empty text leaves the place unannounced, so the change is tried again next time.
  if (!text.empty()) m_nLastPlace = p;
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayGap(CCarMaterial* car) {
  if (m_bEndurance || !car || m_nCarsOnRoad == 1) return std::string();
  BeginPhrase();
  std::string text;
  if (LevelWithNeighbours(*car)) {
    if (SameAsLastGap(1)) return std::string();
    text = SayPart(1, 17, 1);
    // If the clip gave no text, the distance line below is tried instead.
    if (!text.empty()) return EndPhrase(text);
  }
  const bool leading = car->m_nPlace == 1;
  const int gap = leading ? car->m_nGapBehind : car->m_nGapAhead;
  // Groups gaps so that small changes are not announced again: up to 2 each gap has its own mark,
  // 3 and 4 share 10, 5 to 9 share 11. A leader with a gap of 7 gets 111, a follower 211, so
  // taking or losing the lead also counts as a change.
  const int mark = (gap <= 2 ? gap : gap / 5 + 10) + (leading ? 100 : 200);
  if (mark == g_VoiceMemory.nLastGapMark) return std::string();
  g_VoiceMemory.nLastGapMark = mark;
  int d = 0;
  bool found = false;
  for (int v : car->m_nProgressDiff) {
    // The empty value must be skipped: as the lowest number it would win the search for a car that
    // is not leading.
    if (v == kNoCar) continue;
    // Both cases keep the smallest value. For the leader that is the nearest car behind; for the
    // others it is the most negative one, the car farthest ahead: of -3 and -12, -12 is taken.
    if (leading ? (v > 0 && (!found || v < d)) : (v < 0 && (!found || v < d))) {
      d = v;
      found = true;
    }
  }
  if (!found) return std::string();
  int& alt = g_VoiceMemory.nGapAlternation;
  const int lead = leading ? d : -d;
  // Above 10 pieces, a line without a figure alternates with the measured distance; up to 10 the
  // distance is always given. The alternation moves on only when something was said.
  if (lead * 10 > 100 && alt == 0) {
    text = SayPart(leading ? 11 : 12, 15, 1);
  } else {
    text = SayPart(leading ? 10 : 9, 15, 1);
    text += SayThousandths(lead * 100);
  }
  if (!text.empty()) alt += 1;
  if (alt > 1) alt = 0;
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayGroup17State(CCarMaterial* car) {
  if (m_bEndurance || !car || m_nCarsOnRoad == 1) return std::string();
  std::string text;
  if (LevelWithNeighbours(*car)) text = SayPhrase(17, 2);
  // Covers both a car that is not level and a level line that has no text.
  if (text.empty()) text = SayPhrase(17, car->m_nPlace != 1 ? 6 : 3);
  return text;
}

std::string CVoiceAnnouncement::SayFirstCarName(const std::vector<int>& order) {
  if (m_bEndurance || order.empty()) return std::string();
  BeginPhrase();
  std::string text = SayPart(4, 17, 1);
  text += SayCarName(order[0] + 1, 1);
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayCarNames(const std::vector<int>& order) {
  if (m_bEndurance) return std::string();
  BeginPhrase();
  std::string text = SayPart(5, 17, 1);
  for (int i : order) text += SayCarName(i + 1, 1);
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayLeadBattle(int first, int second) {
  BeginPhrase();
  const int a = first + 1, b = second + 1;
  // Each car has its own pair of categories, 330 and 331 for named cars, 340 and 341 for the rest,
  // chosen separately for the first and second position in the sentence.
  std::string text = SayPart(a, IsNamedCar(a) ? 330 : 340, 1);
  text += SayPart(b, IsNamedCar(b) ? 331 : 341, 1);
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayRivalClose(int kind, int index) {
  if (kind < 0 || kind > 2) return std::string();
  const int n = index + 1;
  // Named cars use the even tens, the others the category after: kind 1 with an unnamed car gives
  // 361.
  const int category = 350 + 10 * kind + (IsNamedCar(n) ? 0 : 1);
  BeginPhrase();
  return EndPhrase(SayPart(n, category, 1));
}

// ---- speed, items, driving style

std::string CVoiceAnnouncement::SaySpeedChange(CCarMaterial* car) {
  // Whole units; a speed past any the cars reach (or not a number) is held, not converted blindly.
  const int v = car ? static_cast<int>(std::clamp(std::isnan(car->m_dSpeed) ? 0.0 : car->m_dSpeed, -1.0, 10000.0)) : -1;
  const bool same = v == g_VoiceMemory.nLastSpeed;
  // Stored even when nothing is said, so a car that stops and returns to its former speed is
  // announced again. Whole units are compared: 12.3 to 12.9 is no change.
  g_VoiceMemory.nLastSpeed = v;
  if (same || v < 1) return std::string();
  BeginPhrase();
  std::string text = SayPart(5, 19, 1);
  // The cap of 10000 keeps this product at 200000000 at most, within int. A speed of 12 gives
  // 240000.
  text += SayThousandths(v * 20000);
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SaySpeedNow(CCarMaterial* car) {
  m_Sound.PumpQueue();
  return SaySpeedChange(car);
}

// The leader counts as slow only below 0.3 of the limit, the others below half. At speed 8 with a
// limit of 20, the leader gets item 4 and a follower item 1. A car alone on the road hears only
// the slow line.
std::string CVoiceAnnouncement::SaySpeedBand(CCarMaterial* car) {
  if (!car) return std::string();
  if (m_nCarsOnRoad == 1) return car->m_dSpeed < 0.5 * car->m_dSpeedLimit ? SayPhrase(31, 1) : std::string();
  if (car->m_nPlace == 1) return SayPhrase(31, car->m_dSpeed < 0.3 * car->m_dSpeedLimit ? 3 : 4);
  return SayPhrase(31, car->m_dSpeed < 0.5 * car->m_dSpeedLimit ? 1 : 2);
}

std::string CVoiceAnnouncement::SayGroup14OnAlternateCalls() {
  int& c = g_VoiceMemory.nAlternateCall;
  c += 1;
  if (c < 2) return std::string();
  c = 0;
  m_Sound.PumpQueue();
  return SayPhrase(14, 1);
}

std::string CVoiceAnnouncement::SayGroup14Item2() {
  m_Sound.PumpQueue();
  return SayPhrase(14, 2);
}

std::string CVoiceAnnouncement::SayEvery50(CCarMaterial* car) {
  if (!car) return std::string();
  // Speaks when the count enters another block of 50, as from 99 to 100. Falling back to block 0
  // is remembered silently, so reaching 50 again speaks once more.
  const int step = car->m_nFastCount / 50;
  const bool same = step == g_VoiceMemory.nFastStep;
  g_VoiceMemory.nFastStep = step;
  if (same || step == 0) return std::string();
  int& toggle = g_VoiceMemory.nFastToggle;
  const int now = toggle;
  // Flipped before the line is chosen, so a speed line that turns out empty still uses up its
  // turn.
  toggle = toggle ? 0 : 1;
  return now == 0 ? SayGroup14Item2() : SaySpeedNow(car);
}

std::string CVoiceAnnouncement::SayGroup110() {
  if (m_bFinalStretch) return std::string();
  int& c = g_VoiceMemory.nThirdCall;
  const int now = c;
  // Speaks on the first of every three calls; calls during the final stretch do not count.
  c = (c + 1) % 3;
  return now == 0 ? SayPhrase(110, 1) : std::string();
}

std::string CVoiceAnnouncement::SayWeaponStock(CCarMaterial* car) {
  if (!car) return std::string();
  const int m = car->m_nAmmo[kMissile], o = car->m_nAmmo[kOil];
  // Only missiles and oil are told; a stock of another item kind does not break the silence.
  if (m <= 0 && o <= 0) return std::string();
  BeginPhrase();
  std::string text = SayPart(1, 109, 1);
  if (m > 0) {
    text += SayPart(5, 109, 1);
    text += SayPart(m, 2, 1);
  }
  if (o > 0) {
    text += SayPart(7, 109, 1);
    text += SayPart(o, 2, 1);
  }
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayGroup70Once(CCarMaterial* car) {
  if (!car) return std::string();
  if (car->m_nBoost <= 0) {
    g_VoiceMemory.bBoostSaid = 0;
    return std::string();
  }
  if (g_VoiceMemory.bBoostSaid) return std::string();
  std::string text = SayPhrase(70, 1);
  // Set only after a text came back, so a failed line is tried again while the boost lasts. The
  // boost running out rearms it.
  if (!text.empty()) g_VoiceMemory.bBoostSaid = 1;
  return text;
}

// ---- the road ahead

std::string CVoiceAnnouncement::SayUpcomingSection(CCarMaterial* car) {
  const int n = static_cast<int>(m_arRoadPiece.size());
  if (m_bEndurance || !car || n == 0) return std::string();
  int p = car->m_nPiece + 2;
  // Looks two pieces ahead. Past the end the index becomes 0, not the remainder: with 100 pieces,
  // both 98 and 99 look at piece 0.
  if (p > n - 1 || p < 0) p = 0;
  const int kind = m_arRoadPiece[static_cast<size_t>(p)].nCornerValue[0];
  if (kind == g_VoiceMemory.nLastSurface) return std::string();
  g_VoiceMemory.nLastSurface = kind;
  return SayPhrase(80, kind + 1);
}

std::string CVoiceAnnouncement::SayCurveAhead(int lane) {
  // Said when the road ahead turns to another side or straightens; both sides alike, so that
  // a course that only bends one way is still warned of its bends. -999: nothing said yet,
  // and a straight start is not worth a word.
  const int last = m_nLastCurve;
  const bool first = last == -999;
  // Only the side matters: from -1 to -3 is silent, from -1 to 2 speaks. The starting value -999
  // is itself negative, so without the test for first the first bend to the negative side would
  // pass as already told.
  if (lane == last || (lane > 0 && last > 0) || (lane < 0 && last < 0 && !first) || (first && lane == 0))
    return std::string();
  m_nLastCurve = lane;
  m_Sound.PumpQueue();
  return SayBendWarning(lane);
}

std::string CVoiceAnnouncement::SayBendWarning(int lane) {
  // Stored here too, so that a warning given directly is not repeated by SayCurveAhead for the
  // same side.
  m_nLastCurve = lane;
  int item = 1;
  if (lane <= -3) item = 4;
  else if (lane == -2) item = 3;
  else if (lane == -1) item = 2;
  else if (lane == 0) item = 1;
  else if (lane == 1) item = 5;
  else if (lane == 2) item = 6;
  else item = 7;
  return SayPhrase(13, item);
}

std::string CVoiceAnnouncement::SayDamage(CCarMaterial* car) {
  if (!car) return std::string();
  // Changes the car itself, not just the figure spoken: damage above 5 is cut to 5.
  if (car->m_nDamage > 5) car->m_nDamage = 5;
  const int L = car->m_nDamage;
  int& last = g_VoiceMemory.nLastDamage;
  if (L == last) return std::string();
  std::string text;
  // Each level stands for 10 percent of speed. Rising from 0 to 2 tells a loss of 20; falling from
  // 3 to 2 tells a speed of 80. The full-width percent sign in the text is not a format character
  // and needs no doubling.
  if (L > last) {
    text = Format("ボディ損傷　速度%d％低下", L * 10);
    SpeakLine(Format("ボディそんしょう.そくど<NUMK VAL=%d COUNTER=ぱーせんと>ていか", L * 10));
  } else {
    text = Format("ボディ回復　速度%d％に増加", (10 - L) * 10);
    SpeakLine(Format("ボディかいふく.そくど<NUMK VAL=%d COUNTER=ぱーせんと>にぞうか", (10 - L) * 10));
  }
  last = L;
  return text;
}

std::string CVoiceAnnouncement::SayApproach(const std::string& name, const std::string& reading) {
  const uint32_t now = plat::GetTickCount();
  // One interval is shared by all names, and an announcement within 3 seconds of the last is
  // dropped, not held for later. The unsigned difference stays right when the tick counter wraps.
  if (now - g_VoiceMemory.dwLastApproach <= 3000) return std::string();
  g_VoiceMemory.dwLastApproach = now;
  SpeakLine("まもなく、" + reading + "にはいります");
  return "まもなく " + name + " に入ります";
}

// ---- events, finish and lessons

std::string CVoiceAnnouncement::SayItemEvent(int event, int kind, CCarMaterial* car) {
  int c = 0;
  switch (event) {
    case 0: c = 130; break;
    case 1: c = 100; break;
    case 2: c = 101; break;
    case 4: c = 103; break;
    case 5: c = 104; break;
    case 6: c = 105; break;
    default: break;
  }
  // Checked before the phrase is begun, because otherwise an item without a line would leave a
  // car's name spoken on its own.
  if (!PickEntry(c, kind)) return std::string();
  BeginPhrase();
  std::string text;
  if (car) text = SayCarName(car->m_nCarNo + 1, 1);
  text += SayPart(kind, c, 1);
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayCrashEvent(int code, int first, int second) {
  // Stops this line if it is still sounding, so repeated crashes restart it instead of
  // overlapping.
  if (const VoiceEntry* e = PickEntry(16, code)) StopSound(e->nSerial);
  if (code != 3) return SayPhrase(16, code);
  BeginPhrase();
  std::string text = SayCarName(first + 1, 1);
  text += SayCarName(second + 1, 1);
  text += SayPart(3, 16, 1);
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayRearEnd(int first, int second) {
  BeginPhrase();
  // The order carries the meaning: the ramming car first, then the one it hit.
  std::string text = SayCarName(first + 1, 1);
  text += SayCarName(second + 1, 1);
  text += SayPart(1, 310, 1);
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayRivalMove(int kind, int item) {
  if (kind < 0 || kind > 2) return std::string();
  return SayPhrase(300 + kind, item);
}

std::string CVoiceAnnouncement::SayFinish(CCarMaterial* car, int kind) {
  if (!car) return std::string();
  BeginPhrase();
  // The unsigned tick difference in milliseconds, which stays right across a wrap of the counter.
  const int t = static_cast<int>(car->m_dwEndTick - car->m_dwStartTick);
  std::string text;
  // Only another car's finish is told with its name. A kind outside 1 to 3 leaves the text empty.
  if (kind == 3) {
    text = SayMinSec(t);
    text += SayCarName(car->m_nCarNo + 1, 1);
    text += SayPart(car->m_nFinishPlace, 1, 1);
    text += SayPart(3, 20, 1);
  } else if (kind == 1 || kind == 2) {
    // The player hears the place as well as the time: a fourth place is told as such.
    text = SayMinSec(t);
    text += SayPart(car->m_nFinishPlace, 1, 1);
    text += SayPart(kind, 20, 1);
  }
  return EndPhrase(text);
}

std::string CVoiceAnnouncement::SayLessonLine(int phase, int step) { return SayPhrase(200 + phase, step); }
