// A driver that plays by ear: it reaches a race's course through the spoken menus with keys,
// then steers from nothing but the mix it hears, as a blind player does. The guide beep says
// on which side the road centre lies and, by how often it comes, how far off it is; the
// engine's pitch says how fast the car goes. The trace is read only to know that the race
// is over and to report on it afterwards.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control_client.h"

namespace scenario {

// One frequency's component of a block of interleaved stereo at 48 kHz, per channel.
struct Bin {
  double re = 0, im = 0;
};
// With `hann`, the block is windowed first, so that short clicks (the guide beep's edges) do not
// spill into a nearby frequency.
void Goertzel(const int16_t* s, size_t frames, double hz, Bin* left, Bin* right, bool hann = false);

// What one block of the mix says, and the steering key the driver holds after hearing it
// (Up stays held throughout).
class EarDriver {
 public:
  // A block of interleaved stereo at 48 kHz.
  void Hear(const int16_t* samples, size_t frames);
  int Steer() const { return steer_; }  // -1 Left, 0 none, 1 Right

 private:
  uint32_t now_ = 0;  // ms of mix heard
  bool beepOn_ = false;
  int beepSide_ = 0;
  uint32_t beepStart_ = 0, lastOnset_ = 0;
  int lastOnsetSide_ = 0;
  int lane_ = 0;                 // how far off the centre, 1..3, as the beep's rate tells it
  double enginePitch_ = 0;       // Hz, 0 before it is heard
  uint32_t steerUntil_ = 0;
  int steer_ = 0;
};

struct EarRun {
  bool reachedRace = false;
  bool finished = false;
  int place = 0;           // 1 for a win, 0 when another car was first
  long raceMs = -1;        // from the start signal to the finish line
  int wallContacts = 0;
  Run run;
};

// One attempt at a course, as the table of a balance run shows it.
struct EarAttempt {
  bool finished = false;
  int place = 0;      // finishing place, 0 when the car did not finish
  long raceMs = -1;
  int wallContacts = 0;
  int carContacts = 0;
  long firstRivalMs = -1;  // the first rival home before the player, -1 when the player was first
};

struct EarCourse {
  int race = 0;            // 0..3 as the main menu lists them
  int course = 0;          // 0..7; later courses are opened in the settings beforehand
  int mode = 0;            // the course mode, 0..4 as its list shows them (normal first)
  bool throttleOnly = false;
  bool autoGuide = false;  // keep the automatic guide mode instead of choosing the long-range one
  int attempts = 1;        // a lost course is driven again through the game-over screen's continue
  unsigned seed = 1;
  long maxRaceMs = 1800000;
  int timeoutSeconds = 3600;
  // After the player's last finish, how long the race may go on for the rivals still driving
  // (it stops as soon as `carsHome` cars have finished in all).
  long afterFinishMs = 3000;
  int carsHome = 0;
};

// Drives course 1 of race `race` (0 for race 1, 3 for race 4) to its end: by ear, or
// (throttleOnly) holding Up and nothing else.
EarRun DriveRace(int race, bool throttleOnly, long maxRaceMs = 400000);
inline EarRun DriveRaceOne(bool throttleOnly, long maxRaceMs = 400000) { return DriveRace(0, throttleOnly, maxRaceMs); }

// Drives any course, attempt after attempt until a win or `attempts` are spent; one entry per
// attempt driven. The run's folder is removed afterwards.
std::vector<EarAttempt> DriveCourse(const EarCourse& how, Run* whole = nullptr);

}  // namespace scenario
