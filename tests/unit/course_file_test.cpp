// Reading course files: tags, scale, joining, the repeat filter, refusing unusable courses.
#include <gtest/gtest.h>
#include <unistd.h>

#include "course_fixture.h"
#include "platform/text.h"
#include "race/CourseFile.h"

using namespace coursetest;

namespace {

CourseFileContent Parse(const std::string& utf8) { return ParseCourseText(plat::Utf8ToCp932(utf8)); }

TEST(CourseFile, EveryTagOfAPointBlock) {
  CourseFileContent c = Parse(
      "<MAPPOINT>\r\n<X>12</X>\r\n<Y> 3 </Y>\r\n<Z>-40</Z>\r\n<TEX1>2</TEX1>\r\n<TEX2>9</TEX2>\r\n"
      "<MODE1>10</MODE1>\r\n<MODE2>7</MODE2>\r\n<TEXT1>第一 コーナー</TEXT1>\r\n<TEXT2>だいいち　こーなー</TEXT2>\r\n"
      "</MAPPOINT>\r\n");
  ASSERT_EQ(c.arBlock.size(), 1u);
  const CourseFileBlock& b = c.arBlock[0];
  EXPECT_EQ(b.x, 12);
  EXPECT_EQ(b.y, 3);
  EXPECT_EQ(b.z, -40);
  EXPECT_EQ(b.nTex, 2);
  EXPECT_EQ(b.nMode1, 10);
  EXPECT_EQ(b.nMode2, 7);
  EXPECT_EQ(b.strText1, "第一コーナー");         // ASCII blanks go
  EXPECT_EQ(b.strText2, "だいいち　こーなー");   // full-width blanks stay
  EXPECT_EQ(c.bHasLoop, 0);
  EXPECT_EQ(c.bHasLoopCount, 0);
}

TEST(CourseFile, NumericValues) {
  struct Case {
    const char* value;
    int scale;
    int x;
  } cases[] = {
      {"10.7", 3, 30},   // truncated before it is scaled
      {"-10.7", 3, -30},
      {"7", 1, 7},
      {"abc", 5, 0},     // no number
      {"", 2, 0},
      {"1 2 5", 1, 125}, // blanks anywhere are removed first
      {"1e3", 2, 2000},
      {"1e30", 1, 2147483647},  // held in range, never undefined
      {"nan", 1, 0},
  };
  for (const Case& c : cases) {
    CourseFileContent f = Parse("<BAISUU>" + std::to_string(c.scale) + "</BAISUU>\n<MAPPOINT>\n<X>" + c.value +
                                "</X>\n</MAPPOINT>\n");
    ASSERT_EQ(f.arBlock.size(), 1u) << c.value;
    EXPECT_EQ(f.arBlock[0].x, c.x) << c.value;
  }
}

TEST(CourseFile, BlockValuesResetAndLineRules) {
  CourseFileContent c = Parse(
      "<X>99</X>\n"                                   // outside a block: ignored
      "<MAPPOINT>\n<X>5</X>\n<Z>6</Z>\n<MODE1>2</MODE1>\n<TEXT1>a</TEXT1>\n</MAPPOINT>\n"
      "<MAPPOINT>\n<X>8</X>\n<COLOR>3</COLOR>\n</MAPPOINT>\n"  // unknown tag ignored; the rest stays 0
      "</MAPPOINT>\n"                                 // a close without an open block completes nothing
      "<MAPPOINT>\n<X>1</X>\n");                      // never completed
  ASSERT_EQ(c.arBlock.size(), 2u);
  EXPECT_EQ(c.arBlock[1].x, 8);
  EXPECT_EQ(c.arBlock[1].z, 0);
  EXPECT_EQ(c.arBlock[1].nMode1, 0);
  EXPECT_EQ(c.arBlock[1].strText1, "");
}

TEST(CourseFile, ScaleLoopAndLapCountMayStandAnywhere) {
  CourseFileContent c = Parse(
      "<LOOPCNT>2</LOOPCNT>\n<MAPPOINT>\n<X>1</X>\n<Z>1</Z>\n</MAPPOINT>\n<BAISUU>4</BAISUU>\n"
      "<MAPPOINT>\n<X>1</X>\n<MAPLOOP>1</MAPLOOP>\n<Z>2</Z>\n</MAPPOINT>\n<LOOPCNT>5</LOOPCNT>\n");
  ASSERT_EQ(c.arBlock.size(), 2u);
  EXPECT_EQ(c.arBlock[0].x, 1);  // the scale counts for the points completed after it
  EXPECT_EQ(c.arBlock[1].x, 4);
  EXPECT_EQ(c.arBlock[1].z, 8);
  EXPECT_EQ(c.nLoop, 1);
  EXPECT_EQ(c.nLoopCount, 5);  // the last one read wins
}

// The raw point list of a set of course texts.
struct Raw {
  CourseData course;
  CoursePointList raw;
  explicit Raw(const std::vector<std::string>& texts) {
    std::vector<CourseFileContent> files;
    for (const auto& t : texts) files.push_back(Parse(t));
    course.JoinCourseFiles(files, raw);
  }
};

TEST(CourseFile, RepeatFilterAndDenseTextNumbers) {
  Raw r({CourseText({{-1, 0, -1, 0, 10, "捨て", "すて"},  // the very first point at (-1, -1) is a repeat
                     {0, 0, 0, 0, 10, "一", "いち"},
                     {0, 50, 0, 0, 10, "二", "に"},     // same x and z, another y: dropped with its text
                     {100, 0, 0, 0, 1},
                     {200, 0, 0, 0, 10, "三", "さん"}})});
  ASSERT_EQ(r.raw.size(), 3u);
  EXPECT_EQ(r.raw[0]->nTextNo, 1);
  EXPECT_EQ(r.raw[0]->y, 0);
  EXPECT_EQ(r.raw[1]->nTextNo, -1);
  EXPECT_EQ(r.raw[1]->nRole, kRoleStart);
  EXPECT_EQ(r.raw[1]->nSideWall, 4);
  EXPECT_EQ(r.raw[2]->nTextNo, 2);
  EXPECT_EQ(r.course.m_arSignText, (std::vector<std::string>{"一", "三"}));
  EXPECT_EQ(r.course.m_arSignKana, (std::vector<std::string>{"いち", "さん"}));
  EXPECT_EQ(r.course.m_nLoopCount, 3);
}

TEST(CourseFile, JoinedMapsContinueAndTurnStartsIntoJoins) {
  struct Case {
    const char* what;
    Pt first2;            // the first point of the second map
    size_t count;         // raw points
    float x1, z1;         // where the second map's first stored point lands
  } cases[] = {
      {"map 2 from the origin", {0, 0, 0, 0, 0}, 4, 1300, 0},   // its first point is a repeat
      {"map 2 from (100, 0, 0)", {100, 0, 0, 0, 0}, 5, 1200, 0},  // map 1's end plus twice (100, 0, 0)
  };
  for (const Case& c : cases) {
    Raw r({CourseText({{0, 0, 0, 0, 1}, {1000, 0, 0, 0, 0}}, 0, 2),
           CourseText({c.first2, {300, 0, 0, 0, 1}, {300, 0, 500, 0, 2}}, 0, 4)});
    ASSERT_EQ(r.raw.size(), c.count) << c.what;
    const CoursePoint& landed = *r.raw[2];
    EXPECT_EQ(landed.x, c.x1) << c.what;
    EXPECT_EQ(landed.z, c.z1) << c.what;
    EXPECT_EQ(r.raw[0]->nRole, kRoleStart) << c.what;  // map 1 keeps its start
    int joins = 0, starts = 0;
    for (auto& p : r.raw) {
      joins += p->nRole == kRoleJoin;
      starts += p->nRole == kRoleStart;
    }
    EXPECT_EQ(starts, 1) << c.what;
    EXPECT_EQ(joins, 1) << c.what;
    EXPECT_EQ(r.course.m_nLoopCount, 4) << c.what;  // the last file's value stays
  }
  // Every later point of the map moves by the same offset.
  Raw r({CourseText({{0, 0, 0}, {1000, 0, 0}}), CourseText({{100, 0, 0}, {300, 0, 0}, {300, 40, 500}})});
  ASSERT_EQ(r.raw.size(), 5u);
  EXPECT_EQ(r.raw[3]->x, 1400);
  EXPECT_EQ(r.raw[4]->x, 1400);
  EXPECT_EQ(r.raw[4]->y, 40);
  EXPECT_EQ(r.raw[4]->z, 500);
}

TEST(CourseFile, FileNamesByRaceCourseAndLesson) {
  struct Case {
    int race, course, lesson;
    std::vector<std::string> names;
  } cases[] = {
      {0, 0, 0, {"map1\\map1.xml"}},
      {2, 5, 0, {"map3\\map6.xml"}},
      {3, 6, 0, {"map4\\map7.xml"}},
      {3, 7, 0, {"map4\\map1.xml", "map4\\map2.xml", "map4\\map3.xml", "map4\\map4.xml", "map4\\map5.xml",
                 "map4\\map6.xml", "map4\\map7.xml"}},
      {3, 7, 1, {"map1\\mapt.xml"}},
      {1, 2, 1, {"map1\\mapt.xml"}},
  };
  for (const Case& c : cases) {
    CourseData d;
    d.m_nRace = c.race;
    d.m_nCourse = c.course;
    d.m_bLesson = c.lesson;
    EXPECT_EQ(d.CourseFileNames(), c.names);
  }
}

// A long closed rectangle, smooth enough after the passes.
std::vector<Pt> Rectangle() {
  return {{0, 0, 0, 1, 0}, {1500, 0, 0}, {3000, 0, 0}, {3000, 0, 2000}, {0, 0, 2000, 0, 10, "看板", "かんばん"}};
}

TEST(CourseFile, LoadCourseFromTheProgramFolder) {
  TempDir dir;
  dir.Write("map2/map3.xml", CourseText(Rectangle(), 1, 3));
  LogCapture log;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  CourseData c;
  c.m_nRace = 1;
  c.m_nCourse = 2;
  int ok = c.LoadCourse();
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(c.m_bLoopCourse, 1);
  EXPECT_EQ(c.m_nLoopCount, 3);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines()[0], "map2\\map3.xml");
  // A closed course starts at its first point and ends at its last.
  EXPECT_EQ(c.m_pStartMapPos, c.m_arMapPoint.front().get());
  EXPECT_EQ(c.m_pGoalMapPos, c.m_arMapPoint.back().get());
  ASSERT_EQ(c.m_arTextPoint.size(), 1u);
  EXPECT_EQ(c.m_arTextPoint[0]->nTextNo, 1);
  EXPECT_EQ(c.m_arSignText, std::vector<std::string>{"看板"});
}

TEST(CourseFile, UnusableCoursesAreRefused) {
  TempDir dir;
  std::string good = dir.Write("good.xml", CourseText(Rectangle(), 1));
  std::string two = dir.Write("two.xml", CourseText({{0, 0, 0}, {300, 0, 0}}, 0));
  std::string empty = dir.Write("empty.xml", "");
  std::string far = dir.Write("far.xml", CourseText({{0, 0, 0}, {5000000, 0, 0}, {5000000, 0, 900}}, 0));
  // A closed course whose first segment is shorter than the end cut: the road folds back.
  std::string folds =
      dir.Write("folds.xml", CourseText({{0, 0, 0}, {120, 0, 0}, {3000, 0, 0}, {3000, 0, 2000}, {0, 0, 2000}}, 1));
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    int ok;
  } cases[] = {
      {"a good course", {good}, 1},
      {"a missing file", {dir.path() + "/none.xml"}, 0},
      {"one missing file of a joined course", {good, dir.path() + "/none.xml"}, 0},
      {"an empty file", {empty}, 0},
      {"two points", {two}, 0},
      {"out of range", {far}, 0},
      {"folds back", {folds}, 0},
      {"no files", {}, 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    CourseData d;
    EXPECT_EQ(d.LoadCourseFiles(c.paths), c.ok) << c.what;
    EXPECT_EQ(log.Lines().size() >= c.paths.size(), true) << c.what;  // every path is logged
    if (!c.ok) {
      EXPECT_TRUE(d.m_arMapPoint.empty()) << c.what;
      EXPECT_TRUE(d.m_arSignText.empty()) << c.what;
      EXPECT_EQ(d.m_pStartMapPos, nullptr) << c.what;
      EXPECT_EQ(d.m_pGoalMapPos, nullptr) << c.what;
      EXPECT_EQ(d.BuildRoad(), 0) << c.what;
      EXPECT_TRUE(d.m_arRoadPiece.empty()) << c.what;
    }
  }
}

}  // namespace
