#include "race/Course.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "race/CourseLog.h"

using plat::Vec3;

namespace {

// Far beyond any course; a file that reaches further is broken and would only exhaust memory.
constexpr double kMaxCourseCoord = 1000000.0;
// Road points after resampling (about 200 units apart).
constexpr double kMaxCourseSteps = 100000.0;
// A turn sharper than this at a final point means the road folds back on itself.
const double kFoldCos = std::cos(150.0 * 3.14159265358979 / 180.0);

std::string Format(const char* fmt, int i, double a, double b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, i, a, b);
  return buf;
}

float XzDistance(const CoursePoint& a, const CoursePoint& b) {
  double dx = static_cast<double>(b.x) - a.x, dz = static_cast<double>(b.z) - a.z;
  return static_cast<float>(std::sqrt(dx * dx + dz * dz));
}

bool SameWholeXz(const CoursePoint& a, const CoursePoint& b) {
  return TruncToInt(a.x) == TruncToInt(b.x) && TruncToInt(a.z) == TruncToInt(b.z);
}

// A point dropped as a repeat of the one kept before it hands over its role (with the text
// number and second value that belong to it) when the kept point has none, so that a start,
// goal, text or join point is never lost to a duplicate made by the passes.
void KeepRole(CoursePoint& kept, const CoursePoint& dropped) {
  if (kept.nRole != kRoleNone || dropped.nRole == kRoleNone) return;
  kept.nRole = dropped.nRole;
  kept.nMode2 = dropped.nMode2;
  kept.nTextNo = dropped.nTextNo;
}

// Whether the road turns back on itself anywhere (the ends of an open course have no turn).
bool PathFolds(const CoursePointList& pts, bool loop) {
  size_t n = pts.size();
  for (size_t i = 0; i < n; ++i) {
    if (!loop && (i == 0 || i + 1 == n)) continue;
    const CoursePoint& a = *pts[(i + n - 1) % n];
    const CoursePoint& p = *pts[i];
    const CoursePoint& b = *pts[(i + 1) % n];
    double ax = p.x - a.x, az = p.z - a.z, bx = b.x - p.x, bz = b.z - p.z;
    double la = std::sqrt(ax * ax + az * az), lb = std::sqrt(bx * bx + bz * bz);
    if (la < 1e-3 || lb < 1e-3) return true;
    if ((ax * bx + az * bz) / (la * lb) < kFoldCos) return true;
  }
  return false;
}

}  // namespace

int WrapPiece(int p, int n) {
  if (n <= 0) return 0;
  int r = p % n;
  return r < 0 ? r + n : r;
}

// ---- Course file ----------------------------------------------------------------------------

std::vector<std::string> CourseData::CourseFileNames() const {
  std::vector<std::string> names;
  char buf[64];
  if (m_bLesson) {
    names.push_back("map1\\mapt.xml");
  } else if (m_nRace == 3 && m_nCourse == 7) {
    for (int c = 1; c <= 7; ++c) {
      std::snprintf(buf, sizeof buf, "map4\\map%d.xml", c);
      names.push_back(buf);
    }
  } else {
    std::snprintf(buf, sizeof buf, "map%d\\map%d.xml", m_nRace + 1, m_nCourse + 1);
    names.push_back(buf);
  }
  return names;
}

int CourseData::LoadCourse() { return LoadCourseFiles(CourseFileNames()); }

int CourseData::LoadCourseFiles(const std::vector<std::string>& paths) {
  std::vector<CourseFileContent> files;
  bool unreadable = false;
  for (const std::string& path : paths) {
    CourseLog(path);
    CourseFileContent content;
    if (!ReadCourseFile(path, content)) {
      unreadable = true;
      continue;
    }
    files.push_back(std::move(content));
  }
  if (unreadable || paths.empty()) {
    ClearCourse();
    CourseLog("LoadCourse: a course file cannot be read");
    return 0;
  }
  return LoadCourseContents(files);
}

std::unique_ptr<CoursePoint> CourseData::MakeCoursePoint(float x, float y, float z, int nSurface, int nRole,
                                                         int nMode2, const std::string& strText1,
                                                         const std::string& strText2) {
  auto p = std::make_unique<CoursePoint>();
  p->x = x;
  p->y = y;
  p->z = z;
  p->nSurface = nSurface;
  p->nRole = nRole;
  p->nMode2 = nMode2;
  if (nRole == kRoleText) {
    m_arSignText.push_back(strText1);
    m_arSignKana.push_back(strText2);
    p->nTextNo = static_cast<int>(m_arSignText.size());
  }
  return p;
}

int CourseData::JoinCourseFiles(const std::vector<CourseFileContent>& files, CoursePointList& raw) {
  raw.clear();
  long long prevX = -1, prevZ = -1;            // the repeat filter's previous point
  long long lastX = 0, lastY = 0, lastZ = 0;   // the last point completed, for joining
  for (size_t f = 0; f < files.size(); ++f) {
    const CourseFileContent& file = files[f];
    if (file.bHasLoop) m_bLoopCourse = file.nLoop;
    if (file.bHasLoopCount) m_nLoopCount = file.nLoopCount;
    long long offX = 0, offY = 0, offZ = 0;
    bool first = true;
    for (const CourseFileBlock& b : file.arBlock) {
      if (f > 0 && first) {
        // A later map continues from where the one before ended.
        offX = lastX + b.x;
        offY = lastY + b.y;
        offZ = lastZ + b.z;
      }
      long long x = b.x + offX, y = b.y + offY, z = b.z + offZ;
      if (std::llabs(x) > kMaxCourseCoord || std::llabs(y) > kMaxCourseCoord || std::llabs(z) > kMaxCourseCoord) {
        raw.clear();
        return 0;
      }
      int role = b.nMode1;
      if (f > 0 && role == kRoleStart) role = kRoleJoin;
      if (!(x == prevX && z == prevZ))
        raw.push_back(MakeCoursePoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), b.nTex,
                                      role, b.nMode2, b.strText1, b.strText2));
      prevX = x;
      prevZ = z;
      lastX = x;
      lastY = y;
      lastZ = z;
      first = false;
    }
  }
  return 1;
}

int CourseData::LoadCourseContents(const std::vector<CourseFileContent>& files) {
  ClearCourse();
  CoursePointList raw;
  if (!JoinCourseFiles(files, raw)) {
    ClearCourse();
    CourseLog("LoadCourse: course coordinates out of range");
    return 0;
  }
  double steps = static_cast<double>(raw.size());
  for (size_t i = 0; i + 1 < raw.size(); ++i) steps += XzDistance(*raw[i], *raw[i + 1]) / 200.0;
  if (raw.size() > 1) steps += XzDistance(*raw.back(), *raw.front()) / 200.0;
  if (steps > kMaxCourseSteps) {
    ClearCourse();
    CourseLog("LoadCourse: course too long");
    return 0;
  }

  FinishCoursePath(raw);
  if (m_bLoopCourse && !m_arMapPoint.empty()) {
    m_pStartMapPos = m_arMapPoint.front().get();
    m_pGoalMapPos = m_arMapPoint.back().get();
  }
  raw.clear();

  // Fewer than three points build no road piece on an open course and no real lap on a closed
  // one; a road that turns back on itself cannot be driven. The race reports either.
  if (m_arMapPoint.size() < 3) {
    ClearCourse();
    CourseLog("LoadCourse: too few course points");
    return 0;
  }
  if (PathFolds(m_arMapPoint, m_bLoopCourse != 0)) {
    ClearCourse();
    CourseLog("LoadCourse: the course folds back on itself");
    return 0;
  }
  return 1;
}

void CourseData::ClearCourse() {
  m_arTextPoint.clear();
  m_arJoinPoint.clear();
  m_pStartMapPos = nullptr;
  m_pGoalMapPos = nullptr;
  m_arMapPoint.clear();
  m_arSignText.clear();
  m_arSignKana.clear();
  m_arJoinPiece.clear();
  m_arWall.clear();
  m_arRoadPiece.clear();
}

// ---- Course geometry ------------------------------------------------------------------------

float CourseData::GetPointDistance(const CoursePoint& a, const CoursePoint& b) const {
  double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
         dz = static_cast<double>(a.z) - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void CourseData::ChamferCorners(CoursePointList& list, float fCut) {
  const size_t n = list.size();
  const bool loop = m_bLoopCourse != 0;
  CoursePointList out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const CoursePoint& P = *list[i];
    bool end = i == 0 || i + 1 == n;
    if (!loop && end) {
      out.push_back(std::make_unique<CoursePoint>(P));
      continue;
    }
    const CoursePoint& prev = *list[(i + n - 1) % n];
    const CoursePoint& next = *list[(i + 1) % n];
    float d = end ? fCut : std::min(GetPointDistance(P, prev), GetPointDistance(P, next)) / 3.0f;
    if (d < 50.0f) {
      out.push_back(std::make_unique<CoursePoint>(P));
      continue;
    }
    float L1 = XzDistance(P, prev);
    if (L1 == 0) {
      out.push_back(std::make_unique<CoursePoint>(P));
      continue;
    }
    auto q1 = std::make_unique<CoursePoint>(prev);
    q1->x = P.x + (prev.x - P.x) * d / L1;
    q1->z = P.z + (prev.z - P.z) * d / L1;
    q1->nRole = P.nRole;
    q1->nMode2 = P.nMode2;
    q1->nTextNo = P.nTextNo;
    out.push_back(std::move(q1));
    float L2 = XzDistance(P, next);
    if (L2 == 0) continue;
    auto q2 = std::make_unique<CoursePoint>(next);
    q2->x = P.x + (next.x - P.x) * d / L2;
    q2->z = P.z + (next.z - P.z) * d / L2;
    q2->nRole = kRoleNone;
    out.push_back(std::move(q2));
  }
  list = std::move(out);
}

void CourseData::FinishCoursePath(CoursePointList& raw) {
  const bool loop = m_bLoopCourse != 0;
  for (float cut : {200.0f, 150.0f, 100.0f, 50.0f, 10.0f}) ChamferCorners(raw, cut);

  // Resample every segment into steps of about 200 units.
  CoursePointList work;
  const size_t m = raw.size();
  for (size_t j = 0; j < m; ++j) {
    if (!loop && j + 1 == m) break;
    CoursePoint S = *raw[j];
    const CoursePoint& E = *raw[(j + 1) % m];
    if (!m_bGimmicks) S.nSurface = S.nSideWall = 0;
    work.push_back(std::make_unique<CoursePoint>(S));
    double q = XzDistance(S, E) / 200.0;
    // Rounded up from a tenth over a whole number, else down less one; the small margin
    // keeps an exact tenth (420 units) from rounding the wrong way.
    int n = TruncToInt(q + 0.9 + 1e-7);
    if (n == TruncToInt(q)) --n;
    if (n < 1) n = 1;
    for (int i = 1; i <= n; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(n);
      auto sp = std::make_unique<CoursePoint>();
      // The last step is E itself; computed, it can miss E by a rounding step and then pass
      // both the drop below and the repeat filter as a twin of E.
      sp->x = i == n ? E.x : S.x + t * (E.x - S.x);
      sp->z = i == n ? E.z : S.z + t * (E.z - S.z);
      sp->y = 0;
      sp->nSurface = S.nSurface;
      sp->nSideWall = S.nSideWall;
      if (sp->x == E.x && sp->z == E.z && E.y == 0) continue;
      work.push_back(std::move(sp));
    }
  }

  // Repeat filter on whole units.
  m_arMapPoint.clear();
  const size_t w = work.size();
  for (size_t k = 0; k < w; ++k) {
    if (!loop && (k == 0 || k + 1 == w)) continue;
    if (!m_arMapPoint.empty() && SameWholeXz(*work[k], *m_arMapPoint.back())) {
      KeepRole(*m_arMapPoint.back(), *work[k]);
      continue;
    }
    m_arMapPoint.push_back(std::make_unique<CoursePoint>(*work[k]));
  }
  // A closed course that ends where it starts would get a closing segment of no length.
  if (loop && m_arMapPoint.size() > 1 && SameWholeXz(*m_arMapPoint.back(), *m_arMapPoint.front())) {
    KeepRole(*m_arMapPoint.front(), *m_arMapPoint.back());
    m_arMapPoint.pop_back();
  }
  work.clear();

  for (auto& p : m_arMapPoint) {
    p->x += 5000.0f;
    p->z += 5000.0f;
  }

  m_arTextPoint.clear();
  m_arJoinPoint.clear();
  m_pStartMapPos = nullptr;
  m_pGoalMapPos = nullptr;
  for (size_t i = 0; i < m_arMapPoint.size(); ++i) {
    CoursePoint* p = m_arMapPoint[i].get();
    switch (p->nRole) {
      case kRoleStart:
        if (!m_pStartMapPos) {
          m_pStartMapPos = p;
          CourseLog(Format("m_pStartMapPos %d %2.1f %2.1f ", static_cast<int>(i), p->x, p->y));
        }
        break;
      case kRoleGoal: m_pGoalMapPos = p; break;
      case kRoleText: m_arTextPoint.push_back(p); break;
      case kRoleJoin: m_arJoinPoint.push_back(p); break;
      default: break;
    }
  }
  if (m_arMapPoint.size() >= 2) {
    if (!m_pStartMapPos) m_pStartMapPos = m_arMapPoint[1].get();
    if (!m_pGoalMapPos) m_pGoalMapPos = m_arMapPoint[m_arMapPoint.size() - 2].get();
  }
}

// ---- Road builder ---------------------------------------------------------------------------

void CourseData::EdgePoint(const CoursePoint& A, const CoursePoint& B, float fOffset, Vec3& out1, Vec3& out2) const {
  double a = std::atan2(static_cast<double>(B.z) - A.z, static_cast<double>(B.x) - A.x);
  float sx = static_cast<float>(-std::sin(a) * fOffset);
  float sz = static_cast<float>(std::cos(a) * fOffset);
  if (std::fabs(sx) < 0.01f) sx = 0;
  if (std::fabs(sz) < 0.01f) sz = 0;
  out1 = {A.x + sx, 0, A.z + sz};
  out2 = {B.x + sx, 0, B.z + sz};
}

namespace {

VertexSlot Slot(const Vec3& p, float u, float v) { return {p.x, p.y, p.z, u, v}; }

bool Between(float v, float a, float b) {
  const float eps = 0.01f;
  return v >= std::min(a, b) - eps && v <= std::max(a, b) + eps;
}

// A piece is laid out right when its centre (where its diagonals cross) lies on both
// diagonals, in x and in z: a twisted piece has its crossing outside.
bool CentreOnDiagonals(const VertexSlot (&v)[5], const Vec3& c) {
  return Between(c.x, v[0].x, v[2].x) && Between(c.z, v[0].z, v[2].z) && Between(c.x, v[1].x, v[3].x) &&
         Between(c.z, v[1].z, v[3].z);
}

}  // namespace

void CourseData::AddRoadPiece(const CoursePoint& point, const Vec3& m18Start, const Vec3& m18End,
                              const Vec3& p18Start, const Vec3& p18End) {
  auto piece = std::make_unique<RoadPiece>();
  auto build = [&](RoadPiece& r) {
    r = RoadPiece();
    r.nCornerValue[0] = point.nSurface;
    r.vtx[0] = Slot(p18Start, 0, 1);
    r.vtx[1] = Slot(p18End, 1, 1);
    r.vtx[2] = Slot(m18End, 1, 0);
    r.vtx[3] = Slot(m18Start, 0, 0);
  };
  build(*piece);
  Vec3 c = Geometry::GetLanePos(piece->vtx, 0);
  if (!CentreOnDiagonals(piece->vtx, c)) {
    build(*piece);
    std::swap(piece->vtx[0], piece->vtx[1]);
    c = Geometry::GetLanePos(piece->vtx, 0);
    if (!CentreOnDiagonals(piece->vtx, c)) {
      build(*piece);
      std::swap(piece->vtx[0], piece->vtx[3]);
      c = Geometry::GetLanePos(piece->vtx, 0);
    }
  }
  piece->x = c.x;
  piece->y = 0;
  piece->z = c.z;
  piece->fHeading = static_cast<float>(std::atan2(static_cast<double>(piece->vtx[1].z) - piece->vtx[0].z,
                                                  static_cast<double>(piece->vtx[1].x) - piece->vtx[0].x));
  m_arRoadPiece.push_back(std::move(piece));
}

void CourseData::AddWallPiece(const Vec3& start, const Vec3& end, int nKind) {
  auto wall = std::make_unique<WallPiece>();
  wall->nKind = nKind;
  const float h = 2.0f;
  if (m_arWall.size() % 2 == 0) {
    wall->vtx[0] = {start.x, h, start.z, 1, 1};
    wall->vtx[1] = {start.x, start.y, start.z, 0, 1};
    wall->vtx[2] = {end.x, end.y, end.z, 0, 0};
    wall->vtx[3] = {end.x, h, end.z, 1, 0};
  } else {
    wall->vtx[0] = {start.x, start.y, start.z, 0, 1};
    wall->vtx[1] = {start.x, h, start.z, 1, 1};
    wall->vtx[2] = {end.x, h, end.z, 1, 0};
    wall->vtx[3] = {end.x, end.y, end.z, 0, 0};
  }
  m_arWall.push_back(std::move(wall));
}

int CourseData::BuildRoad() {
  m_arRoadPiece.clear();
  m_arWall.clear();
  m_arJoinPiece.clear();
  const size_t n = m_arMapPoint.size();
  const bool loop = m_bLoopCourse != 0;
  if (n < 2) return 0;

  // The joint of one side: where the previous edge line meets this one, when that lies among
  // the four edge points; the previous end when the lines meet far away.
  auto joint = [&](const Vec3& prevS, const Vec3& prevE, Vec3& curS, const Vec3& curE) {
    float x, z;
    if (!m_InterSect.CrossPoint(prevS, prevE, curS, curE, x, z)) return;
    float minX = std::min({prevS.x, prevE.x, curS.x, curE.x}), maxX = std::max({prevS.x, prevE.x, curS.x, curE.x});
    float minZ = std::min({prevS.z, prevE.z, curS.z, curE.z}), maxZ = std::max({prevS.z, prevE.z, curS.z, curE.z});
    if (x > minX && x < maxX && z > minZ && z < maxZ)
      curS = {x, 0, z};
    else
      curS = prevE;
  };
  auto third = [](const Vec3& a, const Vec3& b, float t) { return Vec3{a.x + (b.x - a.x) * t, 0, a.z + (b.z - a.z) * t}; };
  auto piece = [&](const CoursePoint& P, const Vec3& mS, const Vec3& mE, const Vec3& pS, const Vec3& pE) {
    AddRoadPiece(P, mS, mE, pS, pE);
    AddWallPiece(mS, mE, P.nSurface);
    AddWallPiece(pS, pE, P.nSideWall);
  };

  bool havePrev = false, haveT2 = false, haveFirst = false;
  Vec3 prevMs, prevMe, prevPs, prevPe, prevT2m, prevT2p, firstT1m, firstT1p;
  const size_t steps = loop ? n + 1 : n - 1;
  for (size_t k = 0; k < steps; ++k) {
    size_t pi = loop ? k % n : k + 1;
    size_t qi = loop ? (k + n - 1) % n : k;
    const CoursePoint& prev = *m_arMapPoint[qi];
    const CoursePoint& P = *m_arMapPoint[pi];
    Vec3 mS, mE, pS, pE;
    EdgePoint(prev, P, -18.0f, mS, mE);
    EdgePoint(prev, P, 18.0f, pS, pE);
    if (m_InterSect.InTriangle(mS, mE, pS, pE)) std::swap(mE, pE);
    if (havePrev) {
      joint(prevMs, prevMe, mS, mE);
      joint(prevPs, prevPe, pS, pE);
      Vec3 t1m = third(prevMs, mS, 1.0f / 3), t2m = third(prevMs, mS, 2.0f / 3);
      Vec3 t1p = third(prevPs, pS, 1.0f / 3), t2p = third(prevPs, pS, 2.0f / 3);
      if (haveT2) piece(P, prevT2m, t1m, prevT2p, t1p);
      if (!(t1m.x == t2m.x && t1m.x == t1p.x && t1m.x == t2p.x)) piece(P, t1m, t2m, t1p, t2p);
      if (!haveFirst) {
        firstT1m = t1m;
        firstT1p = t1p;
        haveFirst = true;
      }
      if (loop && k + 1 == steps) piece(P, t2m, firstT1m, t2p, firstT1p);
      prevT2m = t2m;
      prevT2p = t2p;
      haveT2 = true;
    }
    prevMs = mS;
    prevMe = mE;
    prevPs = pS;
    prevPe = pE;
    havePrev = true;
  }

  size_t next = 0;
  for (size_t i = 0; i + 1 < m_arRoadPiece.size() && next < m_arJoinPoint.size(); ++i) {
    if (IsOnRoadPiece(*m_arRoadPiece[i], m_arJoinPoint[next]->x, m_arJoinPoint[next]->z)) {
      m_arJoinPiece.push_back(static_cast<int>(i));
      ++next;
    }
  }
  return m_arRoadPiece.empty() ? 0 : 1;
}

int CourseData::FindRoadPiece(float x, float z, int nPiece) const {
  const int n = static_cast<int>(m_arRoadPiece.size());
  if (n == 0) return -1;
  const int c = WrapPiece(nPiece, n);
  // Ten pieces behind to nine ahead; a course shorter than that is searched once round.
  const int count = std::min(20, n);
  for (int t = 0; t < count; ++t) {
    int k = WrapPiece(c - 10 + t, n);
    if (IsOnRoadPiece(*m_arRoadPiece[k], x, z)) return k;
  }
  return -1;
}
