/*
 * Answers collision and road questions from plain boxes and quads, keeping nothing between calls.
 * For collisions the order matters: ComputeBoxCorners fills the corners, SetHalfExtents derives
 * the sizes from them, and HitTest then turns the axes and compares projections. For roads,
 * GetLanePos derives a lane's point from the first four corners of the quad, and GetNearLane
 * measures those points against a line with CInterSect. The road functions work in the ground
 * plane and ignore height.
 */
#include "display/Geometry.h"

#include <algorithm>
#include <cmath>

using plat::Vec3;

namespace Geometry {

int ComputeBoxCorners(CollisionBox& box, const void* pVertices, size_t nCount, size_t nStride) {
  Vec3 mn, mx;
  // A stride shorter than three floats cannot hold a position, so it is refused before the
  // vertices are read.
  if (nStride < sizeof(float) * 3 || !plat::ComputeBoundingBox(pVertices, nCount, nStride, &mn, &mx)) return 0;
  box.vMax = mx;
  box.vMin = mn;
  return 1;
}

void SetHalfExtents(CollisionBox& box) {
  box.fExtent[0] = (box.vMax.x - box.vMin.x) * 0.5f;
  box.fExtent[1] = (box.vMax.y - box.vMin.y) * 0.5f;
  box.fExtent[2] = (box.vMax.z - box.vMin.z) * 0.5f;
}

void TurnAxes(CollisionBox& box, const plat::Matrix& mRotation) {
  // Starting from the unit axes keeps repeated tests from piling one rotation on another. The
  // matrix should hold no scale, which would lengthen the axes and so enlarge the box.
  box.vAxis[0] = plat::TransformNormal({1, 0, 0}, mRotation);
  box.vAxis[1] = plat::TransformNormal({0, 1, 0}, mRotation);
  box.vAxis[2] = plat::TransformNormal({0, 0, 1}, mRotation);
}

// Each box's reach along L is the sum of its half extents weighted by how far its axes point along
// L. L need not have unit length, since both sides of the comparison grow with it. Reaches of 1
// and 2 with centres 3 apart count as overlapping, because touching is not separation.
int OverlapOnAxis(const Vec3& L, const CollisionBox& a, const Vec3& T, const CollisionBox& b) {
  double rA = 0, rB = 0;
  for (int i = 0; i < 3; ++i) {
    rA += std::fabs(plat::Dot(a.vAxis[i], L)) * a.fExtent[i];
    rB += std::fabs(plat::Dot(b.vAxis[i], L)) * b.fExtent[i];
  }
  return rA + rB < std::fabs(plat::Dot(T, L)) ? 0 : 1;
}

// One axis without overlap proves the boxes apart, so the first one found ends the test. The face
// axes of both boxes come first, then the cross products of their edges. Both boxes keep their
// turned axes afterwards.
int HitTest(CollisionBox& self, const Vec3& vSelfPos, const plat::Matrix& mSelfRotation, CollisionBox& other,
            const Vec3& vOtherPos, const plat::Matrix& mOtherRotation) {
  Vec3 T = vSelfPos - vOtherPos;
  TurnAxes(self, mSelfRotation);
  TurnAxes(other, mOtherRotation);
  for (int i = 0; i < 3; ++i)
    if (!OverlapOnAxis(other.vAxis[i], self, T, other)) return 0;
  for (int i = 0; i < 3; ++i)
    if (!OverlapOnAxis(self.vAxis[i], self, T, other)) return 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Vec3 L = plat::Cross(other.vAxis[i], self.vAxis[j]);
      // Parallel axes give no direction; rounding must not turn them into a separating one.
      if (plat::LengthSq(L) < 1e-12f) continue;
      if (!OverlapOnAxis(L, self, T, other)) return 0;
    }
  return 1;
}

int IsOnBoard(const VertexSlot (&q)[5], float x, float z) {
  float qx[4] = {q[0].x, q[1].x, q[2].x, q[3].x};
  float qz[4] = {q[0].z, q[1].z, q[2].z, q[3].z};
  // Truncation goes towards zero: 3.9 becomes 3 and -3.9 becomes -3.
  return CInterSect().InQuad(qx, qz, std::trunc(x), std::trunc(z));
}

namespace {

Vec3 Mid(const Vec3& a, const Vec3& b) { return {(a.x + b.x) * 0.5f, 0, (a.z + b.z) * 0.5f}; }

// Where line A1-A2 meets line B1-B2 in the ground plane, by slopes: a line whose points share
// an x is the vertical x = that value.
Vec3 LaneCross(const Vec3& A1, const Vec3& A2, const Vec3& B1, const Vec3& B2) {
  bool va = A1.x == A2.x, vb = B1.x == B2.x;
  if (va && vb)  // a piece without width across x: stand in the middle of its corners
    return {(A1.x + A2.x + B1.x + B2.x) * 0.25f, 0, (A1.z + A2.z + B1.z + B2.z) * 0.25f};
  double ma = va ? 0 : (static_cast<double>(A2.z) - A1.z) / (static_cast<double>(A2.x) - A1.x);
  double ca = va ? 0 : A1.z - ma * A1.x;
  double mb = vb ? 0 : (static_cast<double>(B2.z) - B1.z) / (static_cast<double>(B2.x) - B1.x);
  double cb = vb ? 0 : B1.z - mb * B1.x;
  if (va) return {A1.x, 0, static_cast<float>(mb * A1.x + cb)};
  if (vb) return {B1.x, 0, static_cast<float>(ma * B1.x + ca)};
  if (ma == mb) return {0, 0, static_cast<float>(ca)};
  // Solves ma * x + ca = mb * x + cb. The lines (0,0)-(4,4) and (0,4)-(4,0) have slopes 1 and -1
  // and offsets 0 and 4, so x = 4 / 2 = 2 and z = 2.
  double x = (cb - ca) / (ma - mb);
  return {static_cast<float>(x), 0, static_cast<float>(ma * x + ca)};
}

}  // namespace

// Lanes run from the side V0-V1 to the side V3-V2, a quarter of the width apart on a rectangle.
// With V0 (0,0), V1 (0,10), V2 (8,10) and V3 (8,0), lanes -3 to 3 lie at x = -2, 0, 2, 4, 6, 8,
// 10, with z = 5. Lanes -3 and 3 are thus off the quad.
Vec3 GetLanePos(const VertexSlot (&q)[5], int nLane) {
  Vec3 V0{q[0].x, 0, q[0].z}, V1{q[1].x, 0, q[1].z}, V2{q[2].x, 0, q[2].z}, V3{q[3].x, 0, q[3].z};
  Vec3 M03 = Mid(V0, V3), M12 = Mid(V1, V2);
  switch (std::clamp(nLane, -3, 3)) {
    case -3: {
      // E0 and E1 lie half a width outside the side V0-V1; the diagonals of that outer strip cross
      // at the lane's point.
      Vec3 E0 = V0 - (V3 - V0) * 0.5f, E1 = V1 - (V2 - V1) * 0.5f;
      return LaneCross(V0, E1, V1, E0);
    }
    case -2: return Mid(V0, V1);
    case -1: return LaneCross(V0, M12, V1, M03);
    case 0: return LaneCross(V0, V2, V1, V3);
    case 1: return LaneCross(V2, M03, V3, M12);
    case 2: return Mid(V2, V3);
    default: {
      Vec3 F3 = V3 + (V3 - V0) * 0.5f, F2 = V2 + (V2 - V1) * 0.5f;
      return LaneCross(V2, F3, V3, F2);
    }
  }
}

int GetNearLane(const VertexSlot (&q)[5], const Vec3& A, const Vec3& B, float& dist) {
  CInterSect is;
  float best = 9999999.0f;
  int lane = 0;
  for (int k = -3; k <= 3; ++k) {
    float d = is.PointLineDistance(A, B, GetLanePos(q, k));
    // The strict comparison lets the lower lane number win a tie.
    if (d < best) {
      best = d;
      lane = k;
    }
  }
  dist = best;
  return lane;
}

Vec3 GetDirection(const VertexSlot (&q)[5]) {
  // atan2 copes with a side that has no extent in x; two equal corners give angle 0, so the result
  // is (100, 0, 0).
  double a = std::atan2(static_cast<double>(q[1].z) - q[0].z, static_cast<double>(q[1].x) - q[0].x);
  return {static_cast<float>(100 * std::cos(a)), 0, static_cast<float>(100 * std::sin(a))};
}

}  // namespace Geometry
