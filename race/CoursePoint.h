// One point of a course, as read from its file and carried through the geometry passes.
#pragma once

struct CoursePoint {
  float x = 0, y = 0, z = 0;  // x and z span the ground, y is the height
  int nSurface = 0;           // surface kind (TEX1), 0 to 4
  int nSideWall = 4;          // wall kind of the +18 side
  int nRole = 0;              // 0 none, 1 start, 2 goal, 10 text point, 20 join point
  int nMode2 = 0;             // kept with the point; nothing reads it
  int nTextNo = -1;           // 1-based place of a text point's texts in the sign lists
};

// Course point roles.
enum { kRoleNone = 0, kRoleStart = 1, kRoleGoal = 2, kRoleText = 10, kRoleJoin = 20 };
