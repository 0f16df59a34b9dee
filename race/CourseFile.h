// The course file: one tag a line in code page 932, a list of point blocks with the scale,
// the closed-course flag and the lap count between them.
#pragma once
#include <string>
#include <vector>

// One completed point block, its coordinates already scaled (whole numbers).
struct CourseFileBlock {
  int x = 0, y = 0, z = 0;
  int nTex = 0;       // TEX1, the surface kind
  int nMode1 = 0;     // role
  int nMode2 = 0;
  std::string strText1, strText2;  // UTF-8
};

struct CourseFileContent {
  std::vector<CourseFileBlock> arBlock;
  int bHasLoop = 0, nLoop = 0;            // last MAPLOOP of the file, when it has one
  int bHasLoopCount = 0, nLoopCount = 0;  // last LOOPCNT of the file, when it has one
};

// Parses the text of one course file (code page 932 bytes, CR LF or LF line ends).
CourseFileContent ParseCourseText(const std::string& cp932);
// Reads and parses one course file, resolved as the game resolves its paths; 0 when it cannot
// be read.
int ReadCourseFile(const std::string& path, CourseFileContent& out);
// A numeric value as the course holds it: truncated toward zero, held inside the int range.
int TruncToInt(double v);
