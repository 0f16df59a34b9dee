// The race scene: one object holds everything of one race (course, road, cars, the guide
// beep, the text lines and the message panel) from the scene switch that creates it to the
// next one, which deletes it.
//
// The main window drives it: SetUp with a RaceSetup, LoadRace, StartRace, Run; on timer 2
// BeginCountdown and kill timer 2; Tick on every game tick; Draw in render layer 3 (then
// DrawMessagePanel); every key-down to OnKey, and when it returns non-zero read ExitRequest,
// Place and RaceTime.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CardBaseSystem.h"
#include "display/DispMessage.h"
#include "display/Material.h"
#include "display/StaticMessage.h"
#include "race/CarGuide.h"
#include "race/CarMaterial.h"
#include "race/ObjectMaterial.h"
#include "race/RaceSetup.h"
#include "race/CommentEvents.h"
#include "race/Course.h"
#include "race/RaceTalk.h"
#include "race/RaceHud.h"
#include "race/RaceScenery.h"
#include "race/RaceWeapons.h"
#include "race/VoiceAnnouncement.h"
#include "race/WeaponRun.h"

// Race states (m_nRaceState).
enum RaceState { kRaceLoaded = 0, kRaceCountdown = 1, kRaceRunning = 2, kRaceOver = 3 };
// Exit requests (m_nExitRequest).
enum RaceExit { kExitNone = 0, kExitEsc = 1, kExitFinished = 2, kExitLastCourse = 3 };


class CZuvRaceGame : public CZuvCardBaseSystem, protected CourseData {
 public:
  CZuvRaceGame();
  ~CZuvRaceGame() override;
  CZuvRaceGame(const CZuvRaceGame&) = delete;
  CZuvRaceGame& operator=(const CZuvRaceGame&) = delete;

  // Takes the main window's set-up; before LoadRace (RaceSetup.cpp).
  void SetUp(const RaceSetup& setup);
  // The race and course numbers of the set-up.
  int RaceNumber() const { return m_nRace; }
  int CourseNumber() const { return m_nCourse; }
  // The course as loaded: its points, road pieces and walls.
  const CourseData& Course() const { return *this; }
  // A course from other files than the set-up names, with its road built (tools and tests);
  // 0 when it is refused.
  int LoadCourseFrom(const std::vector<std::string>& paths);
  // A course built elsewhere (tools and tests) in place of a loaded one: the race keeps its
  // set-up (race and course numbers, lesson, surfaces) and takes the points, road and walls.
  void UseCourse(CourseData course);
  // ---- loading (RaceLoad.cpp)
  void LoadRace();
  void SetupMessageArea();
  void LoadSurfaceSounds();
  void SetupCars();
  // Every car gets the race's road pieces as its lap (the race keeps them).
  void ShareRoadPieces();
  // The start gate's heading: along the road at the start piece, so it stands across it.
  float StartGateHeading() const;
  // Start and goal pieces (and every sign's piece) from the road pieces.
  void SetObjectPos();
  int StartPiece() const { return m_nStartPiece; }
  int GoalPiece() const { return m_nGoalPiece; }
  void PlaceTrees();
  void PlaceSigns();
  // Writes the minimap picture of the road to the user data folder; the HUD takes its range.
  void MakeMiniMap();

  // ---- start and frame (ZuvRaceGame.cpp)
  void StartRace();
  void Countdown();
  void Tick();
  // The main window's game tick in the race: as many frames as real time has asked for since
  // the last, each of one nominal tick, so a late timer event drops drawn frames, never race
  // time. Returns the frames run.
  int RunDueFrames();
  void RegulateFrameTimer();
  void SetSurfaceSound(int kind);
  void AnnounceFinish(CCarMaterial& car);
  // Laps and the goal of one car (a step of the tick).
  void FinishCar(CCarMaterial& car);

  // ---- a net match (RaceNetGoal.cpp): the two cars' places come from each car's own race
  // time at its goal, the same way in both games.
  bool NetOrder() const;
  int PeerGoalMs() const { return m_nPeerGoalMs; }  // 0 while the peer has not finished
  // Our own car's race time so far (its goal time once over the line); 0 before the green light.
  int OwnRaceMs() const;
  int OwnGoalMs() const;  // 0 while not finished
  // The times of a peer's car-state packet; `atGoal`: the packet put its car over the line.
  void TakePeerTimes(int raceMs, int goalMs, bool atGoal);
  // Places the finished cars as soon as their order is known.
  void ResolveNetFinish();
  // Holds a peer's car state to what its car can do: false refuses the packet (the car keeps
  // its last state); the speed and the lap are brought within what the car can have.
  bool CheckPeerState(const CCarMaterial& car, const plat::Vec3& pos, double& speed, int& lap);

  // ---- keys
  int OnKey(int code);
  void Steer(float input);
  void Throttle(float input);
  int OnKeyboardKey(int scanCode);
  void CycleGuideMode();
  int GuideMode() const { return m_nGuideMode; }  // 0 near, 1 middle, 2 long, 3 automatic

  // ---- drawing (RaceDraw.cpp)
  void Draw();
  // The road piece ranges drawn around piece c of n pieces: [first, second) pairs; the
  // second range is empty (start == end) when it is not drawn.
  struct PieceRange { int nStart = 0, nEnd = 0; };
  static void DrawRanges(int c, int n, PieceRange& first, PieceRange& second);

  CCarMaterial* PlayerCar() const;

  // ---- the commentary, weapons, item boxes and thunder: called where the frame, the keys and
  //      the loading use them (commentary: RaceCommentary.cpp; the rest: RaceItems.cpp, each
  //      handing the weapons' part a view of the race and saying what it tells)
  // An event's line: said, and returned for the message panel.
  std::string SayComment(const comment::Start& e);
  std::string SayComment(const comment::RivalMove& e);
  std::string SayComment(const comment::Item& e);
  std::string SayComment(const comment::Crash& e);
  std::string SayComment(const comment::RearEnd& e);
  std::string SayComment(const comment::Finish& e);
  // The car of a 0-based car number; null when there is none.
  CCarMaterial* CarOfNumber(int no) const;
  void ScheduledCommentary(const std::vector<int>& order);
  // Every commenting frame: bends ahead by the time the car takes to reach them, marks and
  // laps as the car passes them, and a new place once it has held for a moment.
  void CommentEvents(const std::vector<int>& order);
  void CourseSections();
  void AnnounceElapsedTime(CCarMaterial& car);
  void LoadCommentary();
  void FireWeapon(int kind, CCarMaterial& car, int serial);
  // The player's weapon keys: a launch, or a word on why nothing leaves.
  void PlayerWeapon(int kind);
  // Every stock of the player's car in one line.
  void SayStock();
  // A synthesised line, also shown in the message panel.
  void SayLine(const std::string& text);
  void UseTurbo();
  void MoveProjectiles();
  void ThunderStrike();
  void RemoveSpentObjects();
  void HitObjects(CCarMaterial& car);  // projectiles and item boxes against one car
  void ItemApproachSounds();
  void LoadWeapons();
  void PlaceItemBoxes();
  // The index of the car one place ahead of the car; -1 for the leader (RaceItems.cpp).
  int FindTargetCar(const CCarMaterial& car) const;
  static CObjectMaterial* FindKind(const ObjectList& templates, int kind) { return RaceWeapons::FindKind(templates, kind); }
  // What the weapons share with the other races of the run: the game's own unless given one.
  void UseWeaponRun(WeaponRun& run) { m_pWeaponRun = &run; }
  WeaponRun& SharedWeaponRun() const { return *m_pWeaponRun; }
  // The boxes and projectiles, for the net match's exchange and for tests.
  RaceWeapons& Weapons() { return m_Weapons; }
  // The announcer and the line of this frame, for tests.
  RaceTalk& Commentary() { return m_Talk; }
  // The trees, signs and start pole as the loading placed them, for tests.
  const RaceScenery& Scenery() const { return m_Scenery; }

  // ---- what the main window reads and drives of a running race
  bool Running() const { return m_bRunning != 0; }
  void Run() { m_bRunning = 1; }  // the game tick may drive it from now on
  int RaceState() const { return m_nRaceState; }
  int CountdownStep() const { return m_nCountdownStep; }  // the light the countdown shows
  const CRaceHud& Hud() const { return m_Hud; }
  // The start timer ended the wait: the countdown begins.
  void BeginCountdown() {
    m_Hud.LoadSignalPictures();
    m_nRaceState = kRaceCountdown;
  }
  // The race as after the green light, for tests that drive its frames from the start.
  void SkipCountdown() { m_nRaceState = kRaceRunning; }
  bool Endurance() const { return m_bEndurance != 0; }
  // Cars without meshes and sound devices (tests); before LoadRace.
  void LoadWithoutModels() { m_bLoadModels = 0; }
  int Place() const { return m_nPlace; }
  int ExitRequest() const { return m_nExitRequest; }
  int RaceTime() const { return m_nRaceTime; }
  bool TestRun() const { return m_bTestRun != 0; }
  int CourseMode() const { return m_nCourseMode; }
  int LastCourse() const { return m_nLastCourse; }  // the course whose goal ends the run
  bool Items() const { return m_bItems != 0; }      // weapons and item boxes in this race
  int CarCount() const { return m_nCarCount; }      // the cars the course fields
  int PlayerHits() const { return m_nPlayerHits; }  // the player's shots that struck a car
  // A pause: the frames after it do not make up for the paused time.
  void HoldFrameClock() { m_dwFrameClock = 0; }
  // Drawn once more over the race.
  void DrawMessagePanel() { m_MessagePanel.DrawInOwnRect(); }
  const CStaticMessage& MessagePanel() const { return m_MessagePanel; }
  int LapCount() const { return m_nLapCount; }
  int FrameInterval() const { return m_nFrameInterval; }  // ms of race time per frame
  float SpeedBonus() const { return m_fSpeedBonus; }
  // What the player hears and reads of the race: the guide beep, the music, the text lines.
  const CCarGuide& Guide() const { return m_Guide; }
  const CMaterial& Music() const { return m_BgmPlayer; }
  const CDispMessage& TextLine(int i) const { return m_MsgLine[i]; }
  // The finished cars' numbers in their finishing order.
  const std::vector<int>& FinishOrder() const { return m_arFinishOrder; }

  // ---- what the net match drives: our own car and the peer's, by their place in the list
  int PlayerCarIndex() const { return m_nPlayerCar; }
  const CarList& Cars() const { return m_arCar; }
  // A car built outside the course's set-up (a tool or test race of its own): the race counts
  // every car of its list, and a car the player drives becomes the player's.
  void AddCar(std::unique_ptr<CCarMaterial> car);
  // The car at a 0-based index of the list; null when there is none.
  CCarMaterial* CarAt(int index) const {
    return index < 0 || index >= static_cast<int>(m_arCar.size()) ? nullptr : m_arCar[static_cast<size_t>(index)].get();
  }
  // Before loading: two cars at most, ours driven by the player, the other by the peer.
  void SetUpNetCars(int maxCars, int ownCar, bool peerGone) {
    m_nMaxCars = maxCars;
    m_bPeerGone = peerGone ? 1 : 0;
    for (int i = 0; i < 8; ++i) m_nCarRole[i] = i == ownCar ? 1 : 3;
  }
  // Nothing more comes from the peer.
  void LosePeer() { m_bPeerGone = 1; }

  // A bend of the road: the last straight piece before it turns, its last turning piece, the
  // lane (-3..3, as the road-ahead comment takes it) and the lap it was last warned of.
  struct Bend {
    int nStart = 0, nEnd = 0, nLane = 0, nWarnedLap = -1;
  };

 protected:
  // What the school and the endurance run use of the race's own state.
  CarList m_arCar;
  int m_nExitRequest = kExitNone;
  int m_nLastCourse = 0;
  int m_bItems = 0;
  int m_bRunning = 0;
  int m_nRaceState = kRaceLoaded;
  int m_bGuideReverse = 0;
  int m_bEndurance = 0;
  int m_nCountdownStep = 0;
  CStaticMessage m_MessagePanel;
  int m_bObjectHide = 0;  // copied into every object the loading makes; nothing sets them
  int m_bObjectMute = 0;
  // The road piece under test: one object re-pointed at each piece (an object with its
  // sound player is too heavy to build per car and frame).
  CMaterial m_TestPiece;
  RaceWeapons m_Weapons;
  RaceTalk m_Talk;

 private:
  // The set-up as taken, and the player's place, time and hits as the race makes them.
  int m_nPlayerHits = 0;  // the player's shots that struck a car
  int m_nPlace = 1;
  int m_nRaceTime = 0;
  int m_bTestRun = 0;
  int m_nMaxCars = 8;
  int m_nCarCount = 0;  // the cars the course fields (a test run builds only the player's)
  int m_nEquip[10] = {};
  int m_nCourseMode = 0;
  int m_nCarLevel = 0;
  int m_bNetMatch = 0;
  int m_nTopScore = -1;
  int m_nLapOverride = -1;
  int m_nContinue = 0;
  int m_bKeyDevice = 0;  // a keyboard device has spoken: it steers, not the arrow keys
  int m_nPlayerCar = 0;
  int m_nCarRole[8] = {1, 2, 2, 2, 2, 2, 2, 2};
  std::string m_strDataFolder;

  // The peer's clock and the last state taken of its car; the countdown's and the frame
  // timer's ticks; the heads-up display; the road, walls, sign and ground as drawn; the
  // commentary's bends and where it last saw the player.
  int m_nPeerGoalMs = 0;  // the peer's race time at its goal; 0 while it has not finished
  int m_bPeerGone = 0;    // nothing more comes from the peer
  int m_nPeerRaceMs = 0;  // the race time the peer's car has reached, by the peer's clock
  uint32_t m_dwFrameClock = 0;  // race time run by RunDueFrames; 0 before its first frame
  HWND m_hWnd = nullptr;
  int m_bNightMode = 0;
  std::string m_strFolder;
  int m_nGuideMode = 3;     // 0 near, 1 middle, 2 long, 3 automatic
  int m_bLoadModels = 1;  // 0: cars without meshes and sound devices (tests)
  float m_fSpeedBonus = 1.0f;
  int m_nFrameInterval = 100;
  int m_nLapCount = 2;
  CCarGuide m_Guide;
  CDispMessage m_MsgLine[13];
  CMaterial m_BgmPlayer;
  std::vector<int> m_arFinishOrder;
  int m_nStartPiece = 0;
  int m_nGoalPiece = 0;
  int m_bPeerSeen = 0;  // a state of the peer's car was taken: where, and when
  plat::Vec3 m_vPeerSeen;
  uint32_t m_dwPeerSeenTick = 0;
  CRaceHud m_Hud;
  RaceScenery m_Scenery;
  uint32_t m_dwCountdownTick = 0;
  uint32_t m_dwLastFrameTick = 0;
  CTextureList m_TextureList;
  CMaterial m_SurfaceSound;
  CCarGuide m_GuideSub[2];  // loaded as sound sources beside the guide; never sounded here
  std::vector<Bend> m_arBend;
  std::vector<float> m_arPieceRun;  // distance from each piece's centre to the next one's
  int m_nWatchPiece = -1, m_nWatchLap = 0;  // where the player was when last looked at
  int m_nPlaceSeen = 0;                     // the place the player has held since ...
  uint32_t m_dwPlaceSince = 0;              // ... this tick

  WeaponRun* m_pWeaponRun = &WeaponRun::Game();

  // What the weapons' part gives the objects it makes.
  WeaponLoad WeaponLoading() const;
  // What the weapons' part sees of the race during it.
  WeaponView WeaponsView();
  void ReleaseCars();  // the frame on which the green signal came
  void DriveCars();
  // What follows from a finished car's place: the player's music and place, the line said.
  void PlaceFinishedCar(CCarMaterial& car);
  void TrackCar(CCarMaterial& car);
  void CollideCars(CCarMaterial& car);
  void RankCars(std::vector<int>& order);
  void ProbeAhead(CCarMaterial& player, int ranked);
  void SwitchEngineSounds(int ranked);
  void ShowResults();
  void GuideStep();
  void DrawPieces(int s, int e, int playerAhead);
  void DrawSign(int c, int playerAhead);
  void ShowComment();
};
