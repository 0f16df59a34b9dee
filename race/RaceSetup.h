// What the main window hands a race before it loads: where it draws, the folders it reads,
// the player's choices and the run so far. The race copies it into its own fields.
#pragma once
#include <string>

struct RaceSetup {
  void* window = nullptr;
  std::string folder;      // the program folder (course and model files)
  std::string dataFolder;  // the player's data folder
  int nightMode = 0;       // 白黒画面
  int guideReverse = 0;    // the guide beep's side
  int race = 0;
  int courseMode = 0;
  int course = 0;
  int lastCourse = 0;  // the course whose goal ends the run
  int carLevel = 0;
  int maxCars = 8;
  int netMatch = 0;
  int testRun = 0;
  int topScore = -1;
  int lapOverride = -1;
  int continues = 0;
  int equip[10] = {};
};
