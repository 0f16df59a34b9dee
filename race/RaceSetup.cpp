/*
 * Readies a race from outside: the choices are copied in first, since a ready-made course handed
 * over later takes its race and course numbers from them.
 */
#include "race/RaceSetup.h"

#include <utility>

#include "race/ZuvRaceGame.h"

void CZuvRaceGame::SetUp(const RaceSetup& setup) {
  m_hWnd = setup.window;
  m_strFolder = setup.folder;
  m_strDataFolder = setup.dataFolder;
  m_bNightMode = setup.nightMode;
  m_bGuideReverse = setup.guideReverse;
  m_nRace = setup.race;
  m_nCourseMode = setup.courseMode;
  m_nCourse = setup.course;
  m_nLastCourse = setup.lastCourse;
  m_nCarLevel = setup.carLevel;
  m_nMaxCars = setup.maxCars;
  m_bNetMatch = setup.netMatch;
  m_bTestRun = setup.testRun;
  m_nTopScore = setup.topScore;
  m_nLapOverride = setup.lapOverride;
  m_nContinue = setup.continues;
  for (int i = 0; i < 10; ++i) m_nEquip[i] = setup.equip[i];
  // What the course mode switches on.
  m_bGimmicks = (m_nCourseMode == 1 || m_nCourseMode == 3) ? 1 : 0;
  m_bItems = (m_nCourseMode == 2 || m_nCourseMode == 3) ? 1 : 0;
  // Other modes leave the bonus as it stands; SetupCars passes it on.
  if (m_nCourseMode == 4) m_fSpeedBonus = 50.0f;
}

void CZuvRaceGame::AddCar(std::unique_ptr<CCarMaterial> car) {
  // Read before the push, so this is the new car's own slot: 2 for the third car.
  if (car->m_nDriver == kDriverPlayer) m_nPlayerCar = static_cast<int>(m_arCar.size());
  m_arCar.push_back(std::move(car));
  m_nCarCount = static_cast<int>(m_arCar.size());
}

int CZuvRaceGame::LoadCourseFrom(const std::vector<std::string>& paths) {
  // No road is built when the files fail to load.
  return LoadCourseFiles(paths) && BuildRoad();
}

void CZuvRaceGame::UseCourse(CourseData course) {
  // The move below replaces the race's whole course part, so its current values are stamped on
  // first to survive it.
  course.m_nRace = m_nRace;
  course.m_nCourse = m_nCourse;
  course.m_bLesson = m_bLesson;
  course.m_bGimmicks = m_bGimmicks;
  static_cast<CourseData&>(*this) = std::move(course);
}
