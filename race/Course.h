// The course of a race: its points read from the course files and rounded off by the geometry
// passes, and the road pieces and walls built from them. The race holds it as a base of its own
// and shows it through Course().
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "display/InterSect.h"
#include "race/CourseFile.h"
#include "race/CoursePoint.h"
#include "race/RoadPiece.h"

using CoursePointList = std::vector<std::unique_ptr<CoursePoint>>;

struct CourseData {
  // Set up by the race before loading.
  int m_nRace = 0;      // 0..3
  int m_nCourse = 0;    // 0..7
  int m_bLesson = 0;    // the driving school reads its own course
  int m_bGimmicks = 0;  // 0: every surface and side wall kind becomes 0

  // Filled by loading the course.
  int m_bLoopCourse = 0;
  int m_nLoopCount = 0;
  std::vector<std::string> m_arSignText;  // TEXT1 of the text points, in file order
  std::vector<std::string> m_arSignKana;  // TEXT2, their spoken form
  CoursePointList m_arMapPoint;           // final points, in course order
  std::vector<CoursePoint*> m_arTextPoint;  // role-10 points of m_arMapPoint
  std::vector<CoursePoint*> m_arJoinPoint;  // role-20 points of m_arMapPoint
  CoursePoint* m_pStartMapPos = nullptr;
  CoursePoint* m_pGoalMapPos = nullptr;

  // Filled by building the road.
  std::vector<std::unique_ptr<RoadPiece>> m_arRoadPiece;  // course order
  std::vector<std::unique_ptr<WallPiece>> m_arWall;       // two per piece: -18 side, then +18 side
  std::vector<int> m_arJoinPiece;                         // piece of each join point, in order

  CInterSect m_InterSect;

  // Reads the race's course file(s) and runs the geometry passes. 0 when the course is refused
  // (a file that cannot be read, too few points for a road, a road that folds back on itself,
  // coordinates out of range): the course lists are then empty.
  int LoadCourse();
  // The files LoadCourse reads, relative to the program folder.
  std::vector<std::string> CourseFileNames() const;
  // LoadCourse on the given files, in joining order.
  int LoadCourseFiles(const std::vector<std::string>& paths);
  // The raw point list of the files read: scaled, joined, repeats dropped. 0 when a coordinate
  // is out of any course's range.
  int JoinCourseFiles(const std::vector<CourseFileContent>& files, CoursePointList& raw);
  // The steps after reading: joining, repeat filter, passes, start and goal.
  int LoadCourseContents(const std::vector<CourseFileContent>& files);
  std::unique_ptr<CoursePoint> MakeCoursePoint(float x, float y, float z, int nSurface, int nRole, int nMode2,
                                               const std::string& strText1, const std::string& strText2);

  // Geometry passes.
  void FinishCoursePath(CoursePointList& raw);
  void ChamferCorners(CoursePointList& list, float fCut);
  float GetPointDistance(const CoursePoint& a, const CoursePoint& b) const;

  // Road builder. 0 when the points make no road piece.
  int BuildRoad();
  void EdgePoint(const CoursePoint& A, const CoursePoint& B, float fOffset, plat::Vec3& out1, plat::Vec3& out2) const;
  void AddRoadPiece(const CoursePoint& point, const plat::Vec3& m18Start, const plat::Vec3& m18End,
                    const plat::Vec3& p18Start, const plat::Vec3& p18End);
  void AddWallPiece(const plat::Vec3& start, const plat::Vec3& end, int nKind);

  // The road piece under (x, z) among the pieces nPiece - 10 to nPiece + 9, wrapped round the
  // lap and tested in that order; -1 when none holds it.
  int FindRoadPiece(float x, float z, int nPiece) const;

  void ClearCourse();
};
