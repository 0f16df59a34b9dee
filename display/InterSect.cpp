/*
 * Holds the basic line, triangle, quad and mesh tests, none of which keeps state. The line and
 * quad functions work on x and z only, while the triangle and mesh tests work in space. CrossPoint
 * builds on LineFromPoints, whose result reads the other way round from the yes-or-no tests: 0 is
 * success there, whereas they return 1 for yes.
 */
#include "display/InterSect.h"

#include <cmath>
#include <cstring>

using plat::Vec3;

// Gives a * x + b * z + c = 0 with (a, b) of unit length. P (4,2) and Q (0,2) give a = 0, b = 1, c
// = -2, the line z = 2. Points that practically coincide return -1 and leave a, b and c unset.
int CInterSect::LineFromPoints(const Vec3& P, const Vec3& Q, float& a, float& b, float& c) const {
  double dx = static_cast<double>(P.x) - Q.x, dz = static_cast<double>(P.z) - Q.z;
  double len2 = dx * dx + dz * dz;
  if (len2 < 1e-15) return -1;
  double k = 1.0 / std::sqrt(len2);
  a = static_cast<float>(-dz * k);
  b = static_cast<float>(dx * k);
  c = static_cast<float>(k * (static_cast<double>(Q.x) * P.z - static_cast<double>(P.x) * Q.z));
  return 0;
}

int CInterSect::CrossPoint(const Vec3& P1, const Vec3& P2, const Vec3& P3, const Vec3& P4, float& x,
                           float& z) const {
  // P2 is the answer for the cases without a crossing, so x and z hold a value even when 0 is
  // returned.
  x = P2.x;
  z = P2.z;
  float a1, b1, c1, a2, b2, c2;
  if (LineFromPoints(P2, P1, a1, b1, c1) != 0) return 0;
  if (LineFromPoints(P4, P3, a2, b2, c2) != 0) return 0;
  // Both normals have unit length, so det is the sine of the angle between the lines. Below 0.01,
  // about 0.6 degrees, they count as parallel.
  double det = static_cast<double>(a1) * b2 - static_cast<double>(a2) * b1;
  if (std::fabs(det) < 0.01) return 0;
  x = static_cast<float>((static_cast<double>(b1) * c2 - static_cast<double>(b2) * c1) / det);
  z = static_cast<float>((static_cast<double>(a2) * c1 - static_cast<double>(a1) * c2) / det);
  return 1;
}

// The sign of side() tells on which side of the endless line A-B a point lies, and 0 means on it.
// With A (0,0) and B (4,0), the points (1,2) and (1,-3) give 8 and -12, so the result is 1. A
// point on the line counts as opposite.
int CInterSect::OppositeSides(const Vec3& P, const Vec3& Q, const Vec3& A, const Vec3& B) const {
  auto side = [&](const Vec3& X) {
    return (static_cast<double>(B.x) - A.x) * (static_cast<double>(X.z) - B.z) +
           (static_cast<double>(B.z) - A.z) * (static_cast<double>(B.x) - X.x);
  };
  return side(P) * side(Q) <= 0 ? 1 : 0;
}

// P is the third argument, between the corners. The normal and the edges both follow the order T2,
// T1, T0, so reversing the triangle flips both and the signs stay the same. A point on an edge is
// inside, and any distance of P from the plane is ignored.
int CInterSect::InTriangle(const Vec3& T0, const Vec3& T1, const Vec3& P, const Vec3& T2) const {
  plat::Plane pl = plat::PlaneFromPoints(T2, T1, T0);
  Vec3 n{pl.a, pl.b, pl.c};
  Vec3 e1 = T1 - T2, e2 = T0 - T1, e3 = T2 - T0;
  return plat::Dot(n, plat::Cross(e1, P - T2)) >= 0 && plat::Dot(n, plat::Cross(e2, P - T1)) >= 0 &&
                 plat::Dot(n, plat::Cross(e3, P - T0)) >= 0
             ? 1
             : 0;
}

int CInterSect::RayHitMesh(const Vec3& start, const Vec3& end, const MeshView& mesh, const Vec3& pos,
                           float& dist) const {
  if (!mesh.pVertices || mesh.nVertexCount == 0 || mesh.nStride < sizeof(float) * 3) return 0;
  // The ray is moved into the mesh's space instead of moving the vertices; only the position is
  // applied, no rotation. `dir` keeps its full length from start to end, and dist is the t that
  // IntersectTri gives for it.
  Vec3 orig = start - pos;
  Vec3 dir = (end - pos) - orig;
  const unsigned char* base = static_cast<const unsigned char*>(mesh.pVertices);
  auto vertex = [&](size_t i) {
    Vec3 v;
    // Copying the bytes avoids any need for aligned vertices; x, y and z must lie one after
    // another in Vec3.
    std::memcpy(&v.x, base + i * mesh.nStride, sizeof(float) * 3);
    return v;
  };
  bool indexed = mesh.pIndices || mesh.pIndices16;
  size_t count = indexed ? mesh.nIndexCount : mesh.nVertexCount;
  int hit = 0;
  float best = 0;
  // Leftover entries that do not fill a triangle are ignored: with 7, only those starting at 0 and
  // 3 are tested.
  for (size_t f = 0; f + 2 < count; f += 3) {
    size_t i[3];
    for (int k = 0; k < 3; ++k)
      i[k] = mesh.pIndices ? mesh.pIndices[f + k] : mesh.pIndices16 ? mesh.pIndices16[f + k] : f + k;
    // A broken index never reads outside the vertex buffer.
    if (i[0] >= mesh.nVertexCount || i[1] >= mesh.nVertexCount || i[2] >= mesh.nVertexCount) continue;
    float u, v, t;
    // The nearest hit wins whatever the order of the triangles; on a miss dist is left untouched.
    if (plat::IntersectTri(vertex(i[0]), vertex(i[1]), vertex(i[2]), orig, dir, &u, &v, &t) && (!hit || t < best)) {
      best = t;
      hit = 1;
    }
  }
  if (hit) dist = best;
  return hit;
}

float CInterSect::PointLineDistance(const Vec3& A, const Vec3& B, const Vec3& P) const {
  // A line with constant x has no slope, and the division below would be by zero.
  if (A.x == B.x) return std::fabs(P.x - A.x);
  double m = (static_cast<double>(A.z) - B.z) / (static_cast<double>(A.x) - B.x);
  // For A (0,0), B (4,3) and P (0,5), m is 0.75 and the distance is 5 / 1.25 = 4.
  return static_cast<float>(std::fabs(P.z - m * P.x - (A.z - m * A.x)) / std::sqrt(m * m + 1));
}

int CInterSect::InQuad(const float qx[4], const float qz[4], float px, float pz) const {
  // Edges V3->V0, V0->V1, V1->V2, V2->V3. A road piece may come out wound either way, so the
  // point is inside when it lies on the same side of all four edges, whichever side that is.
  static const int kFrom[4] = {3, 0, 1, 2}, kTo[4] = {0, 1, 2, 3};
  bool pos = false, neg = false;
  for (int k = 0; k < 4; ++k) {
    double ex = static_cast<double>(qx[kTo[k]]) - qx[kFrom[k]];
    double ez = static_cast<double>(qz[kTo[k]]) - qz[kFrom[k]];
    double dx = static_cast<double>(px) - qx[kFrom[k]];
    double dz = static_cast<double>(pz) - qz[kFrom[k]];
    // The sign tells the side of the edge. A point on an edge's line gives 0 and sets neither
    // flag, so the border counts as inside. The corners must follow one another around a convex
    // quad.
    double s = ex * dz - ez * dx;
    if (s > 0) pos = true;
    if (s < 0) neg = true;
    if (pos && neg) return 0;
  }
  return 1;
}

// Works on x, y and z separately, so the result need not be one of the four points. Mode 0 takes
// the smallest values and mode 1 the largest; with another mode `out` is unchanged. Note that
// `out` stands between the inputs.
void CInterSect::MinMax4(const Vec3& V0, const Vec3& V1, Vec3& out, const Vec3& V3, int mode, const Vec3& V4) const {
  if (mode == 0)
    out = {std::fmin(std::fmin(V0.x, V1.x), std::fmin(V3.x, V4.x)),
           std::fmin(std::fmin(V0.y, V1.y), std::fmin(V3.y, V4.y)),
           std::fmin(std::fmin(V0.z, V1.z), std::fmin(V3.z, V4.z))};
  else if (mode == 1)
    out = {std::fmax(std::fmax(V0.x, V1.x), std::fmax(V3.x, V4.x)),
           std::fmax(std::fmax(V0.y, V1.y), std::fmax(V3.y, V4.y)),
           std::fmax(std::fmax(V0.z, V1.z), std::fmax(V3.z, V4.z))};
}
