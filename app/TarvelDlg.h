// The main window: owns the scene objects, switches between them, drives them from the game
// tick and the keys, and runs start-up and shutdown.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Common.h"
#include "core/GameGlobals.h"
#include "app/DialogBase.h"
#include "app/NetMatch.h"
#include "app/Scenes.h"

class CZuvRaceGame;
struct RaceSetup;
class CObjectMaterial;

extern uint32_t g_dwSpeedProbeStart;
extern int g_bSpeedProbeDone;

class CTarvelDlg : public CZuvCardXBaseDlg {
 public:
  CTarvelDlg();
  ~CTarvelDlg() override;

  int OnInitDialog() override;
  void OnTimer(unsigned id) override;
  int DestroyWindow() override;
  bool PreTranslateMessage(const plat::Message& msg) override;
  void DrawLayer(int layer) override;
  bool FrameMayRepeat() const override;
  int OnMenuMode(int open) override;
  const CWindowMenu* GetMenu() const override;
  void OnCommand(unsigned id) override;

  // The window menu's commands (MenuCommands.cpp).
  void OnNews();
  void OnExit();
  void OnBoardView();
  void OnBoardWrite();
  void OnSendOpinion();
  void OnNetRanking() { ShowScoreList(1); }
  void OnHighScore() { ShowScoreList(0); }
  void OnChampions() { ShowRankingPage(3); }
  void OnChallengers() { ShowRankingPage(4); }
  void OnNetMatchHistory();
  void OnAutoUpdate();
  void OnAbout();
  void ShowCheckFile();
  // kind 3 past champions, 4 recent challengers.
  void ShowRankingPage(int kind);
  // kind 1 net ranking, 0 high scores; the player picks race, mode and course first.
  void ShowScoreList(int kind);
  // A help page by its command id, shown in the library's text window.
  void ShowHelpPage(unsigned id);
  // The web server's full address of a page path ("http://" + the setting service_host).
  static std::string PageAddress(const char* path);
  // The text of a help page (lines joined with CR LF); empty for an unknown id.
  static std::string HelpPageText(unsigned id);

  int ChgSeen(int scene);
  void DeleteScenes();
  void SpeedProbe();
  // The current scene's key operation (returns non-zero when the scene is finished).
  int SceneKey(int vk);
  // After a finished scene: read its results and switch (key dispatch and transitions).
  void SceneFinished();

  // Where a finished scene leads, from the results read off its object (SceneSwitch.cpp).
  void OnMenuChosen(int item);
  void OnListFinished(int scene, int done, int cursor);  // scenes 7, 8, 20, 40, 50, 120
  void OnMenuEndChosen(int cursor);
  void OnGameOverChosen(int cursor);
  void OnResultChosen(int cursor);
  void OnRaceFinished(int testRun, int place, int exitRequest, int raceTime, int race, int courseMode, int course);
  void OnDoneScene(int done);  // credits, sound check, volume setting
  void OnEnduranceFinished(int distance);  // ten minutes after the start of an endurance race
  void OnInfoFinished(int scene);  // course information 30, net course summary 31
  // The service library's part of the frame (app/TarvelService.cpp).
  void SubmitHighScore(int score);
  std::string RegisterNetRanking(int score);
  void EditUserInfo();
  // Before the game closes for a net match: asks for a missing name; a name the lobby would
  // refuse is said and false returned, so the player stays in the menu.
  bool NetMatchNameReady();
  void RunAutoUpdate();
  // The window handle the scenes receive: the main window object stands for it.
  void* WindowHandle();
  // The setting a step of the settings scene sets; nullptr past the last step.
  static int* SettingOfStep(int step);
  // StageProgress of the current race and course mode.
  int CourseProgress() const;

  CZuvCommon m_Common;
  int m_bNetRace = 0;
  std::vector<CObjectMaterial*> m_arNetObject;
  std::string m_strSyogai, m_strEria, m_strName;
  int m_nCourseMode = 0;
  int m_nSeen = 0;
  int m_nCourse = 0;
  int m_nRace = 1;
  int m_nCourseCount = 8;
  int m_nNetMaxCars = 3;
  int m_nLapOverride = -1;
  int m_nResultSum = 0;
  int m_nLastResult = 0;
  int m_nPlace = 0;
  int m_nDistance = 0;
  int m_nContinue = 0;
  int m_nCarLevel = 0;
  int m_bStaffRoll = 0;
  int m_nSettingStep = 0;
  int m_nFrameCount = 0;
  int m_nEquip[10] = {};
  int m_nPeerEquip[10] = {};

  // The current scene's object when that scene runs a T, else nullptr.
  template <class T>
  T* SceneObject() const {
    auto* scene = dynamic_cast<SceneOf<T>*>(m_pScene.get());
    return scene ? &scene->Object() : nullptr;
  }
  // Makes `scene` the one that runs, under the number `seen` (SceneTable.cpp's builders).
  void SetScene(std::unique_ptr<Scene> scene, int seen) {
    m_pScene = std::move(scene);
    m_nSeen = seen;
  }
  // What every race receives from the main window; the caller adds the race's own choices.
  RaceSetup FrameRaceSetup();
  // Runs `race` as the race scene, as it stands: neither set up nor loaded.
  CZuvRaceGame& AdoptRace(std::unique_ptr<CZuvRaceGame> race);

  int m_nNetTaskChk[2] = {0, 0};
  int m_nNetStat = 0;

  // ---- the net match (NetMatch.cpp)
  int NetTaskChk(int side, int value);
  int AdvanceNetState(int side, int value);
  void OnLobbyState(int value, int value2) override;
  void OnLobbyNotice(const uint8_t* block, size_t size) override;
  void OnLobbyGameData(const uint8_t* block, size_t size) override;
  void SendNetSetup(int what);
  void SendNetData(int what, CZuvRaceGame* race);
  void SendCarState(CZuvRaceGame* race);
  void SendRaceEvents(CZuvRaceGame* race);
  void StartNetMatch();
  void SendNetMatchResult();
  // The net part of building a race: course objects, cars, roles and the send timer.
  void SetUpNetRace(CZuvRaceGame& race);
  // The race object of the current race scene, when there is one.
  CZuvRaceGame* NetRace();
  // Timer 20, from the start of a lobby-started run: the own car's state and launches to the
  // peer while the race runs, and before it one look whether the link holds.
  void OnNetSendTimer();
  // The partner is gone for good (our lobby client says so, or it went too): said once while
  // the own race is still to be run, and no later step of the match waits for the partner.
  void OnNetLinkLost();
  int m_bNetPartnerLost = 0;
  // The values a set-up packet brings, taken over by the guest.
  void TakeNetSetup(const net_packet::SetupValues& v);
  // The slot of the peer's car in a net race (the host drives 0, the guest 1).
  int PeerCarIndex() const;
  // A peer's set-up we cannot race: said in a box, then the run ends (the lobby client takes over).
  void RefuseNetMatch();
  int m_bNetRefused = 0;

 private:
  // The scene's own part of ChgSeen: its table entry builds and starts it (SceneTable.cpp).
  void BuildScene(int scene);
  // The scene's tick; false when the tick ended it.
  bool TickScene(unsigned id);
  void DrawScene();
  // The one scene that runs; none before the first and after an unknown number.
  std::unique_ptr<Scene> m_pScene;
  int m_bAltAlone = 0;  // Alt went down and nothing else since: its release opens the menu
  // Keys down now, and those that were already down when the scene last changed. A key held
  // from one scene into the next (the accelerator as the endurance run ends, a long press of
  // Enter) does not act in the new scene until it has been let go.
  std::set<int> m_HeldKeys, m_HeldAtSwitch;
};

extern CTarvelDlg* g_pMainDlg;
