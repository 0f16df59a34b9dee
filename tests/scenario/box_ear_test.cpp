// Item boxes found by ear: race 1, course 1 in the item mode over the control socket, with a
// driver that hears only the mix. It keeps to the road by the guide beep as the ear driver
// does, and when the bright figure of a good box comes in it steers toward the side it is
// heard on, until it runs over the box. The trace is read only afterwards, to count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "control_client.h"
#include "ear_driver.h"
#include "harness.h"

namespace {

constexpr double kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
// The good box's figure, one note every quarter second.
constexpr double kGoodBoxNotes[] = {783.99, 1046.5, 1568.0, 2093.0};
constexpr size_t kHeardFrames = 4800;
constexpr int kNoBox = 9;

// The side a good box is heard on in a block of the mix: -1 left, +1 right, 0 dead ahead,
// kNoBox when none is heard. A note of its figure stands out of what sounds a semitone off
// (the engines and the road noise spread over both); its two sides tell where it is.
int GoodBoxSide(const int16_t* s, size_t frames) {
  auto level = [&](double hz, double* l, double* r) {
    scenario::Bin bl, br;
    scenario::Goertzel(s, frames, hz, &bl, &br, /*hann=*/true);
    *l = std::hypot(bl.re, bl.im) / std::max<size_t>(frames, 1);
    *r = std::hypot(br.re, br.im) / std::max<size_t>(frames, 1);
  };
  double best = 0, l = 0, r = 0;
  for (double hz : kGoodBoxNotes) {
    double nl = 0, nr = 0, ol = 0, orr = 0;
    level(hz, &nl, &nr);
    level(hz * 1.0595, &ol, &orr);
    const double stand = (nl + nr) / (ol + orr + 1);
    if (stand > 4 && nl + nr > best) best = nl + nr, l = nl, r = nr;
  }
  const double db = 20 * std::log10((r + 0.1) / (l + 0.1));
  if (best < 10) return kNoBox;
  // A box dead ahead sounds nearly alike on both sides: hold the course for it.
  return db > 1.5 ? 1 : db < -1.5 ? -1 : 0;
}

struct BoxRun {
  int goodMet = 0;    // good boxes whose approach loop began and ended within the run
  int goodTaken = 0;  // good boxes the player's car ran over
  bool raced = false;
};

// A note of the figure comes and goes with the engines' harmonics for a block or two; the
// figure itself sounds on. The driver turns for it only once it has heard it in most of the
// last few blocks, and on the side heard most among them.
class BoxEar {
 public:
  int Hear(int side) {
    recent_[next_++ % kBlocks] = side;
    int heard = 0, sum = 0;
    for (int s : recent_)
      if (s != kNoBox) ++heard, sum += s;
    if (heard < 3) return kNoBox;
    return sum > 0 ? 1 : sum < 0 ? -1 : 0;
  }

 private:
  static constexpr int kBlocks = 5;
  int recent_[kBlocks] = {kNoBox, kNoBox, kNoBox, kNoBox, kNoBox};
  int next_ = 0;
};

bool Press(scenario::Controller& c, const std::string& how, const char* key) {
  return c.Command(how + " " + key) == "ok";
}

BoxRun DriveForBoxes(bool seekBoxes, long raceMs, unsigned seed) {
  BoxRun out;
  scenario::Options opt;
  opt.env.push_back("TARVEL_SEED=" + std::to_string(seed));
  scenario::Run run = scenario::RunControlled(opt, [&](scenario::Controller& c, const std::string&) {
    std::vector<int16_t> mix;
    // Race 1; the course mode two down is the item mode; the first equipment.
    const std::pair<uint32_t, const char*> menu[] = {{1000, "Enter"}, {1500, "Down"}, {500, "Down"},
                                                     {500, "Enter"}, {2500, "Enter"}};
    for (const auto& [wait, key] : menu)
      if (!c.Step(wait, &mix) || !Press(c, "key", key)) return;
    out.raced = true;
    if (!Press(c, "down", "Up")) return;
    for (int i = 0; i < 3; ++i)  // the long-range guide, as the ear driver has it
      if (!Press(c, "key", "X")) return;
    scenario::EarDriver ear;
    BoxEar boxEar;
    std::vector<int16_t> heard;
    int steer = 0;
    const char* steerKey[] = {"Left", "", "Right"};
    for (long t = 0; t < raceMs; t += 20) {
      if (!c.Step(20, &mix)) return;
      const size_t frames = mix.size() / 2;
      ear.Hear(mix.data(), frames);
      int want = ear.Steer();
      if (seekBoxes) {
        // The box's notes are a quarter second each: the last tenth of a second is heard whole.
        heard.insert(heard.end(), mix.begin(), mix.end());
        if (heard.size() > 2 * kHeardFrames) heard.erase(heard.begin(), heard.end() - 2 * kHeardFrames);
        const int box = boxEar.Hear(GoodBoxSide(heard.data(), heard.size() / 2));
        if (box != kNoBox) want = box;
      }
      if (want != steer) {
        if (steer && !Press(c, "up", steerKey[steer + 1])) return;
        steer = want;
        if (steer && !Press(c, "down", steerKey[steer + 1])) return;
      }
    }
    c.Command("end");
    c.ClosedByGame();
  });
  bool looping = false;
  for (const auto& e : run.events) {
    if (e.kind != "sound") continue;
    const std::string f = scenario::BaseName(e.Get("file")), op = e.Get("op");
    // A box still ahead as the run stops had no chance to be taken.
    if (f == "powerupwhile.zwv" && op == "loop") looping = true;
    if (f == "powerupwhile.zwv" && op == "stop" && looping) looping = false, ++out.goodMet;
    // Only the player's own pick-ups are played; these are the good kinds' sounds.
    if (op == "play" && e.Int("slot") == 2 && (f == "kaihuku.zwv" || f == "speedup.zwv" || f == "getmissile.zwv"))
      ++out.goodTaken;
  }
  return out;
}

// Over several seeds, so the boxes lie in other places and come in other kinds. One seed
// meets only a few good boxes and the road's chaos can cost one or two of them, so the boxes
// are counted over all seeds: a driver that hears the figure and turns for it takes most of
// those it meets, far more than the road alone brings. A figure the driver cannot hear or
// place leaves it at the road-only share.
TEST(BoxesByEar, ADriverWhoAimsForTheGoodBoxesItHearsTakesThem) {
  const long raceMs = 150000;
  BoxRun seeker, roadOnly;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The two drivers are games of their own: they race side by side.
    auto road = std::async(std::launch::async, DriveForBoxes, false, raceMs, seed);
    const BoxRun s = DriveForBoxes(true, raceMs, seed);
    const BoxRun r = road.get();
    std::printf("seed %u: aiming for boxes: %d of %d good boxes met taken; keeping to the road only: %d of %d\n",
                seed, s.goodTaken, s.goodMet, r.goodTaken, r.goodMet);
    ASSERT_TRUE(s.raced);
    ASSERT_TRUE(r.raced);
    seeker.goodMet += s.goodMet, seeker.goodTaken += s.goodTaken;
    roadOnly.goodMet += r.goodMet, roadOnly.goodTaken += r.goodTaken;
  }
  ASSERT_GE(seeker.goodMet, 20);
  ASSERT_GE(roadOnly.goodMet, 20);
  const double aimed = double(seeker.goodTaken) / seeker.goodMet, road = double(roadOnly.goodTaken) / roadOnly.goodMet;
  std::printf("all seeds: aiming %.2f of the good boxes met, road only %.2f\n", aimed, road);
  EXPECT_GE(aimed, 0.6);
  EXPECT_GE(aimed - road, 0.3);
}

}  // namespace
