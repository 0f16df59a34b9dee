// Small course files for the course tests: written in code page 932 into a folder of their own.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "race/Course.h"
#include "race/CourseLog.h"

namespace coursetest {

struct Pt {
  double x = 0, y = 0, z = 0;
  int tex = 0, mode1 = 0;
  std::string text1, text2;  // UTF-8
  Pt(double ax, double ay, double az, int atex = 0, int amode1 = 0, std::string t1 = "", std::string t2 = "")
      : x(ax), y(ay), z(az), tex(atex), mode1(amode1), text1(std::move(t1)), text2(std::move(t2)) {}
};

// The text of a course file holding the points as blocks.
inline std::string CourseText(const std::vector<Pt>& pts, int loop = 0, int loopCount = 3, int scale = 1) {
  std::string s = "<BAISUU>" + std::to_string(scale) + "</BAISUU>\r\n";
  s += "<MAPLOOP>" + std::to_string(loop) + "</MAPLOOP>\r\n";
  s += "<LOOPCNT>" + std::to_string(loopCount) + "</LOOPCNT>\r\n";
  char buf[64];
  for (const Pt& p : pts) {
    s += "<MAPPOINT>\r\n";
    std::snprintf(buf, sizeof buf, "%g", p.x);
    s += std::string("  <X>") + buf + "</X>\r\n";
    std::snprintf(buf, sizeof buf, "%g", p.y);
    s += std::string("  <Y>") + buf + "</Y>\r\n";
    std::snprintf(buf, sizeof buf, "%g", p.z);
    s += std::string("  <Z>") + buf + "</Z>\r\n";
    s += "  <TEX1>" + std::to_string(p.tex) + "</TEX1>\r\n";
    s += "  <MODE1>" + std::to_string(p.mode1) + "</MODE1>\r\n";
    if (!p.text1.empty()) s += "  <TEXT1>" + p.text1 + "</TEXT1>\r\n";
    if (!p.text2.empty()) s += "  <TEXT2>" + p.text2 + "</TEXT2>\r\n";
    s += "</MAPPOINT>\r\n";
  }
  return s;
}

// A temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/course_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // Writes UTF-8 text as code page 932 under the folder; returns the full path.
  std::string Write(const std::string& rel, const std::string& utf8) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::string bytes = plat::Utf8ToCp932(utf8);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return p.string();
  }

 private:
  std::string path_;
};

// Collects the course log while alive.
class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    SetCourseLog([](const std::string& l) { Lines().push_back(l); });
  }
  ~LogCapture() { SetCourseLog(nullptr); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

inline std::unique_ptr<CoursePoint> P(float x, float z, int role = 0, float y = 0) {
  auto p = std::make_unique<CoursePoint>();
  p->x = x;
  p->y = y;
  p->z = z;
  p->nRole = role;
  return p;
}

inline CoursePointList List(std::initializer_list<std::pair<float, float>> xz) {
  CoursePointList l;
  for (auto [x, z] : xz) l.push_back(P(x, z));
  return l;
}

// Whether the point lies on some road piece of the course.
inline int PieceHolding(const CourseData& c, float x, float z) {
  for (size_t i = 0; i < c.m_arRoadPiece.size(); ++i)
    if (IsOnRoadPiece(*c.m_arRoadPiece[i], x, z)) return static_cast<int>(i);
  return -1;
}

// What the race relies on of a built road: every piece holds its own centre, every point of
// the road's centre line lies on a piece, the start and goal lie on pieces, every join point
// found its piece in order.
inline void ExpectDrivable(const CourseData& c, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(c.m_arRoadPiece.empty());
  for (size_t i = 0; i < c.m_arRoadPiece.size(); ++i) {
    const RoadPiece& r = *c.m_arRoadPiece[i];
    EXPECT_TRUE(IsOnRoadPiece(r, r.x, r.z)) << "piece " << i << " misses its centre " << r.x << "," << r.z;
  }
  const auto& pts = c.m_arMapPoint;
  size_t n = pts.size();
  bool loop = c.m_bLoopCourse != 0;
  // An open road runs from a third into the first segment to two thirds into the second-to-last.
  size_t segs = loop ? n : n - 1;
  int misses = 0;
  for (size_t s = 0; s < segs; ++s) {
    const CoursePoint& a = *pts[s];
    const CoursePoint& b = *pts[(s + 1) % n];
    double from = 0, to = 1;
    if (!loop && s == 0) from = 0.34;
    if (!loop && s + 2 == segs) to = 0.66;
    if (!loop && s + 1 == segs) continue;
    for (double t = from; t <= to + 1e-9; t += 0.02) {
      float x = static_cast<float>(a.x + (b.x - a.x) * t), z = static_cast<float>(a.z + (b.z - a.z) * t);
      if (PieceHolding(c, x, z) < 0 && ++misses < 5) ADD_FAILURE() << "centre line off the road at " << x << "," << z;
    }
  }
  EXPECT_EQ(misses, 0);
  ASSERT_NE(c.m_pStartMapPos, nullptr);
  ASSERT_NE(c.m_pGoalMapPos, nullptr);
  EXPECT_GE(PieceHolding(c, c.m_pStartMapPos->x, c.m_pStartMapPos->z), 0) << "start off the road";
  EXPECT_GE(PieceHolding(c, c.m_pGoalMapPos->x, c.m_pGoalMapPos->z), 0) << "goal off the road";
  EXPECT_EQ(c.m_arJoinPiece.size(), c.m_arJoinPoint.size());
  for (size_t i = 0; i + 1 < c.m_arJoinPiece.size(); ++i) EXPECT_LT(c.m_arJoinPiece[i], c.m_arJoinPiece[i + 1]);
  for (int p : c.m_arJoinPiece) EXPECT_LT(p + 1, static_cast<int>(c.m_arRoadPiece.size()));
}

}  // namespace coursetest
