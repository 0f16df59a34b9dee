// The driving school: a race on the school course whose spoken script, one step per event of
// the main window's timer 2, sets the three cars up for each sentence. Between steps the main
// window runs the ordinary race frame on timer 1 unless m_bPause is set.
//
// The main window: construct (sets the lesson flag), SetUp with a RaceSetup, LoadRace,
// StartLesson, Run(); LessonStep on every timer-2 event; Tick on timer 1 unless
// m_bPause; keys and drawing as a race.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/math3d.h"
#include "race/ZuvRaceGame.h"

class CZuvRaceGameSchool : public CZuvRaceGame {
 public:
  CZuvRaceGameSchool();
  ~CZuvRaceGameSchool() override;

  void StartLesson();
  void LessonStep();
  void PlaceLessonCars();
  void SetLessonObject(int kind);
  void ClearLessonObjects();

  // The lesson's sentences of one step, said one after another as one phrase; their texts.
  // Each pair is (phase, step): category 200 + phase, item step of the voice list.
  std::string SayLessonLines(const std::vector<std::pair<int, int>>& lines);

  int m_nLessonMark = 0;  // set by some steps, read by nothing
  // A step that asks the player to do something holds the script until it is done, or for a
  // generous time, and says its sentence once more half way.
  enum Await { kAwaitNone = 0, kAwaitHeading, kAwaitBox, kAwaitFire };
  int m_nAwait = kAwaitNone;
  std::pair<int, int> m_AwaitLine;  // the sentence that asked
  uint32_t m_dwAwaitSince = 0;
  int m_bReminded = 0;
  int m_nAwaitAmmo = 0;  // the player's missiles when asked to fire
  int m_nHitsBeforeShot = 0;  // the race's count of the player's hits when asked
  int m_bPause = 1;
  int m_nPhase = -1;
  int m_nStep = 0;
  plat::Vec3 m_vOrigin;
  double m_dAngle = 0;

 private:
  // One phase block: its actions for the current step and its sentence; moves on to the next
  // phase when the step passed the phase's last.
  void RunPhase(int phase, std::vector<std::pair<int, int>>& said);
  void PhaseActions(int phase, int step);
  // The centre of lane `lane` of road piece `piece` (the origin when the piece is missing).
  plat::Vec3 LanePoint(int piece, int lane);
  void StartCar(CCarMaterial& car);
  bool AwaitedDone() const;
  bool PlayerShotInFlight() const;
  CCarMaterial* Car(int i) const;
};
