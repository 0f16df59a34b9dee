// The commentary as a blind driver hears it in whole races driven by ear: each bend is called
// before the car gets there, laps are told, the player's place is said at the finish, and a
// sounding phrase is cut only by one that starts at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ear_driver.h"

namespace {

using scenario::Event;
using scenario::Run;

// The strings of a list field (["a","b"]).
std::vector<std::string> List(const Event& e, const std::string& key) {
  std::vector<std::string> out;
  const std::string raw = e.Get(key);
  for (size_t p = raw.find('"'); p != std::string::npos;) {
    const size_t q = raw.find('"', p + 1);
    if (q == std::string::npos) break;
    out.push_back(raw.substr(p + 1, q - p - 1));
    p = raw.find('"', q + 1);
  }
  return out;
}

struct Bend {
  long start = 0, end = 0;  // the last straight piece before the turn and the last turning one
  int side = 0;             // the sign of the turn
};

// The bends of the lap from the road's turns (degrees by piece): the road's geometry, not the
// commentary's idea of it. Runs turning one way with at most two straight pieces between, 8
// degrees in all at least.
std::vector<Bend> Bends(const std::vector<double>& turn) {
  std::vector<Bend> out;
  const long n = static_cast<long>(turn.size());
  for (long p = 0; p < n;) {
    if (std::fabs(turn[p]) <= 0.3) {
      ++p;
      continue;
    }
    const int side = turn[p] > 0 ? 1 : -1;
    double total = 0;
    long end = p;
    for (long q = p; q < n && q <= end + 3; ++q) {
      if (std::fabs(turn[q]) <= 0.3) continue;
      if ((turn[q] > 0 ? 1 : -1) != side) break;
      total += turn[q];
      end = q;
    }
    if (std::fabs(total) >= 8) out.push_back({p, end, side});
    p = end + 1;
  }
  return out;
}

struct Piece {
  long t = 0, at = 0;  // the piece counted on from the start, laps unwrapped
};

struct Heard {
  int calls = 0, inTime = 0;
  std::vector<std::string> late;
  long pieces = 0;
  std::vector<long> lapStarts;  // when the player's lap count went up
  int bends = 0, bendsWarned = 0;  // bends the car reached, and those warned of in time
};

// Where the player was at time t.
long PieceAt(const std::vector<Piece>& trail, long t) {
  long at = trail.empty() ? 0 : trail.front().at;
  for (const Piece& p : trail) {
    if (p.t > t) break;
    at = p.at;
  }
  return at;
}

Heard CheckCurves(const Run& run) {
  Heard h;
  std::vector<double> turn;
  for (const auto& e : run.Of("road"))
    for (const std::string& s : List(e, "turns")) turn.push_back(std::stod(s));
  h.pieces = static_cast<long>(turn.size());
  const std::vector<Bend> bends = Bends(turn);
  std::vector<Piece> trail;
  long last = -1, lap = 0, round = 0;
  for (const auto& e : run.Of("piece")) {
    const long p = e.Int("piece");
    if (last >= 0 && p < last - h.pieces / 2) ++round;  // wrapped round the list
    last = p;
    trail.push_back({e.t, round * h.pieces + p});
    if (e.Int("lap") > lap) h.lapStarts.push_back(e.t);
    lap = e.Int("lap");
  }
  std::vector<long> warned;  // the bend starts warned of in time
  for (const auto& e : run.Of("phrase")) {
    const std::vector<std::string> clips = List(e, "clips");
    if (clips.empty() || clips[0].rfind("13-", 0) != 0) continue;
    const int item = std::atoi(clips[0].c_str() + 3);
    if (item < 2 || item > 7) continue;  // "この先、直線。"
    const int side = item <= 4 ? -1 : 1;
    const long from = PieceAt(trail, e.t), until = PieceAt(trail, e.t + e.Int("ms"));
    // The bend meant: the next one that way; a call with none close ahead came too late for
    // one already begun.
    long start = -1;
    for (long r = from / h.pieces; r <= from / h.pieces + 1 && start < 0; ++r)
      for (const Bend& b : bends)
        if (b.side == side && r * h.pieces + b.start > from) {
          start = r * h.pieces + b.start;
          break;
        }
    if (start - from > 20) start = -1;
    ++h.calls;
    if (start >= 0 && until < start) {
      ++h.inTime;
      warned.push_back(start);
    } else {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s at %.1f s: asked at piece %ld, ended at %ld, bend from %ld", clips[0].c_str(),
                    e.t / 1000.0, from, until, start);
      h.late.push_back(buf);
    }
  }
  const long reached = trail.empty() ? 0 : trail.back().at;
  for (long r = 0; r * h.pieces <= reached; ++r)
    for (const Bend& b : bends) {
      const long start = r * h.pieces + b.start;
      if (start > reached || start < trail.front().at + 10) continue;  // not reached, or at the start
      ++h.bends;
      if (std::find(warned.begin(), warned.end(), start) != warned.end()) ++h.bendsWarned;
    }
  return h;
}

// The places said in the player's finish phrase (clip "1-N-…" before "20-1"/"20-2").
std::vector<int> FinishPlaces(const Run& run) {
  std::vector<int> places;
  for (const auto& e : run.Of("phrase")) {
    const std::vector<std::string> clips = List(e, "clips");
    bool own = false;
    int place = 0;
    for (const std::string& c : clips) {
      if (c.rfind("20-1-", 0) == 0 || c.rfind("20-2-", 0) == 0) own = true;
      if (c.rfind("1-", 0) == 0) place = std::atoi(c.c_str() + 2);
    }
    if (own) places.push_back(place);
  }
  return places;
}

// Stops of the phrase buffer while a phrase still sounded, with no phrase starting then.
std::vector<long> CutsWithoutPhrase(const Run& run) {
  std::vector<long> cuts;
  long soundingUntil = -1;
  const Event* exit = run.First("exit");
  for (const auto& e : run.events) {
    if (e.kind == "phrase") soundingUntil = e.t + e.Int("ms");
    if (e.kind == "scene") soundingUntil = -1;  // the race is over: all stops
    if (e.kind != "sound" || e.Get("op") != "stop" || scenario::BaseName(e.Get("file")) != "mem.zwv") continue;
    if (e.t >= soundingUntil || (exit && exit->t == e.t)) continue;  // the game shutting down
    bool started = false;
    for (const auto& p : run.Of("phrase")) started = started || p.t == e.t;
    if (!started) cuts.push_back(e.t);
  }
  return cuts;
}

// Every lap after the first is told as it begins: its number, or the final lap; the lap
// that ends the race is told by the finish.
void ExpectLapsTold(const Run& run, const Heard& h) {
  bool finalTold = false;
  for (long t : h.lapStarts) {
    bool told = false;
    for (const auto& e : run.events) {
      if (e.t < t || e.t > t + 8000) continue;
      const std::string clips = e.Get("clips");
      if (e.kind == "phrase" && clips.find("19-3-") != std::string::npos) told = finalTold = true;
      if (e.kind == "phrase" && (clips.find("20-1-") != std::string::npos || clips.find("20-2-") != std::string::npos))
        told = true;
      // The lap's number is synthesised into the phrase buffer: heard as the clips are.
      if (e.kind == "phrase" && e.Get("clips") == "[]" && e.Get("texts").find("周目") != std::string::npos) told = true;
      EXPECT_FALSE(e.kind == "line" && e.Get("text").find("しゅうめ") != std::string::npos) << "a line of its own voice";
    }
    EXPECT_TRUE(told) << "lap begun at " << t;
  }
  EXPECT_TRUE(finalTold || h.lapStarts.empty());
}

// The remarks that fill the pauses, heard twice within a minute; race time told after the
// player's finish.
std::vector<std::string> Repeats(const Run& run) {
  std::vector<std::string> out;
  std::vector<std::pair<long, std::string>> heard;
  long finish = -1;
  for (const auto& e : run.Of("phrase")) {
    const std::vector<std::string> clips = List(e, "clips");
    if (clips.empty()) continue;
    if (e.Get("clips").find("20-1-") != std::string::npos || e.Get("clips").find("20-2-") != std::string::npos)
      finish = e.t;
    const int category = std::atoi(clips[0].c_str());
    if (clips.size() != 1 || !(category == 14 || category == 15 || category == 17 || category == 18 ||
                               category == 30 || category == 31 || category == 40 || category == 120))
      continue;
    const std::string text = e.Get("texts");
    for (const auto& [t, said] : heard)
      if (said == text && e.t - t < 60000) out.push_back(std::to_string(e.t) + " " + text);
    heard.emplace_back(e.t, text);
  }
  for (const auto& e : run.Of("line"))
    if (finish >= 0 && e.t > finish && e.Get("text").find("けいか") != std::string::npos)
      out.push_back(std::to_string(e.t) + " " + e.Get("text"));
  return out;
}

// The numbers said in parts (a speed, a distance) as their texts read; how many were heard.
// Each must read the figure its parts say: 200 and 80 read 280, not 20080.
int ExpectNumbersReadRight(const Run& run) {
  int heard = 0;
  for (const auto& e : run.Of("phrase")) {
    const std::vector<std::string> clips = List(e, "clips"), texts = List(e, "texts");
    EXPECT_EQ(clips.size(), texts.size()) << e.raw;
    if (clips.size() != texts.size()) continue;
    for (size_t i = 0; i < clips.size();) {
      if (clips[i].rfind("2-", 0) != 0) {
        ++i;
        continue;
      }
      int figure = 0, parts = 0;
      std::string read;
      for (; i < clips.size() && clips[i].rfind("2-", 0) == 0; ++i, ++parts) {
        figure += std::atoi(clips[i].c_str() + 2);
        read += texts[i];
      }
      if (parts < 2) continue;
      ++heard;
      EXPECT_EQ(read, std::to_string(figure)) << e.t << " " << e.Get("texts");
    }
  }
  return heard;
}

// A phrase cut by a more urgent one is said again only from the clip that was cut, its place
// as it is then: what was heard to its end is not heard twice. Each clip's length is learnt
// from the phrases that were that clip alone. Returns the cuts whose rest could be checked.
int ExpectCutPhrasesResaidFromTheCut(const Run& run) {
  struct P {
    long from, ms;
    std::vector<std::string> clips;
  };
  std::vector<P> ps;
  std::map<std::string, long> length;
  for (const auto& e : run.Of("phrase")) {
    ps.push_back({e.t, e.Int("ms"), List(e, "clips")});
    if (ps.back().clips.size() == 1) length[ps.back().clips[0]] = ps.back().ms;
  }
  // A place clip stands for any place.
  auto kind = [](const std::string& clip) {
    return clip.rfind("55-", 0) == 0 || clip.rfind("18-", 0) == 0 ? clip.substr(0, 3) : clip;
  };
  int checked = 0;
  for (size_t i = 0; i + 2 < ps.size(); ++i) {
    const P& cut = ps[i];
    const P& by = ps[i + 1];
    if (by.from >= cut.from + cut.ms) continue;
    if (by.clips.empty() || by.clips[0].rfind("13-", 0) != 0) continue;  // cut by a bend
    const long heard = by.from - cut.from;
    std::vector<std::string> rest;
    long end = 0;
    bool known = true;
    for (const auto& c : cut.clips) {
      if (!length.count(c)) known = false;
      end += length.count(c) ? length[c] : 0;
      if (end > heard) rest.push_back(kind(c));
    }
    if (!known) continue;
    // What comes next after the bend, when it is a rest of the cut phrase.
    const P& again = ps[i + 2];
    std::vector<std::string> said;
    for (const auto& c : again.clips) said.push_back(kind(c));
    std::vector<std::string> whole;
    for (const auto& c : cut.clips) whole.push_back(kind(c));
    const bool isRest = said.size() <= whole.size() && std::equal(said.rbegin(), said.rend(), whole.rbegin());
    if (rest.empty()) {
      EXPECT_FALSE(isRest && !said.empty()) << cut.from << ": heard whole, said again at " << again.from;
    } else {
      EXPECT_EQ(said, rest) << "cut at " << by.from;
    }
    ++checked;
  }
  return checked;
}

void ReportCurves(const char* race, const Heard& h) {
  std::printf("%s: %d of %d curve warnings ended before the bend; %d of %d bends warned of in time\n", race,
              h.inTime, h.calls, h.bendsWarned, h.bends);
  for (const std::string& s : h.late) std::printf("  late: %s\n", s.c_str());
}

TEST(CommentaryByEar, RaceOneCourseOneWarnsOfBendsInTimeAndTellsLapsAndTheWin) {
  scenario::EarRun ear = scenario::DriveRace(0, false);
  ASSERT_TRUE(ear.finished);
  const Heard h = CheckCurves(ear.run);
  ReportCurves("race 1 course 1", h);
  EXPECT_GE(h.calls, 6);
  EXPECT_GE(h.inTime * 10, h.calls * 8);
  EXPECT_GE(h.bendsWarned * 10, h.bends * 8);
  ASSERT_GE(h.lapStarts.size(), 1u);
  ExpectLapsTold(ear.run, h);
  const std::vector<int> places = FinishPlaces(ear.run);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0], ear.place == 1 ? 1 : places[0]);
  EXPECT_GE(places[0], 1);
  EXPECT_EQ(CutsWithoutPhrase(ear.run), std::vector<long>{});
  EXPECT_EQ(Repeats(ear.run), std::vector<std::string>{});
  EXPECT_GE(ExpectNumbersReadRight(ear.run), 1);
  ExpectCutPhrasesResaidFromTheCut(ear.run);
}

TEST(CommentaryByEar, RaceFourCourseOneWarnsOfBendsInTime) {
  scenario::EarRun ear = scenario::DriveRace(3, false);
  ASSERT_TRUE(ear.finished);
  const Heard h = CheckCurves(ear.run);
  ReportCurves("race 4 course 1", h);
  EXPECT_GE(h.calls, 10);
  EXPECT_GE(h.inTime * 10, h.calls * 8);
  EXPECT_GE(h.bendsWarned * 10, h.bends * 8);
  ExpectLapsTold(ear.run, h);
  EXPECT_EQ(CutsWithoutPhrase(ear.run), std::vector<long>{});
  ExpectNumbersReadRight(ear.run);
  ExpectCutPhrasesResaidFromTheCut(ear.run);
}

// A race lost: only holding the throttle, the car comes home behind, and hears in which place.
TEST(CommentaryByEar, ALostRaceTellsThePlaceAtTheFinish) {
  scenario::EarRun throttle = scenario::DriveRace(0, true);
  ASSERT_TRUE(throttle.finished);
  ASSERT_NE(throttle.place, 1);
  const std::vector<int> places = FinishPlaces(throttle.run);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_GE(places[0], 2);
}

}  // namespace
