/*
 * Three independent geometry helpers: a 4x4 matrix inverse, a ray and triangle test, and a
 * bounding box over points stored inside larger records. They share no state, and each returns or
 * reports failure rather than dividing by zero or reading an empty array.
 */
#include "platform/math3d.h"

#include <cstring>

namespace plat {

// Inverts by cofactors: `inv` receives the signed 3x3 determinants already transposed, and
// dividing them by the determinant gives the inverse. With 2, 2, 2, 1 on the diagonal, inv[0] is
// 4, the determinant 8 and the first result 0.5.
Matrix Inverse(const Matrix& a, bool* ok) {
  float inv[16], m[16];
  std::memcpy(m, a.m, sizeof m);
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first row, reusing the four cofactors that belong to it, so those must be
  // filled in by now.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  Matrix r;
  if (det == 0) {
    if (ok) *ok = false;
    return r;
  }
  det = 1.0f / det;
  for (int i = 0; i < 16; ++i) (&r.m[0][0])[i] = inv[i] * det;
  if (ok) *ok = true;
  return r;
}

// Solves orig + t * dir = p0 + u * e1 + v * e2, leaving as soon as one unknown is out of range.
// For corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.5,-2) along (0,0,1), u is 0.25, v
// 0.5 and the distance 2. Distance counts in lengths of `dir`, so doubling `dir` halves it.
bool IntersectTri(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& orig, const Vec3& dir,
                  float* u, float* v, float* dist) {
  Vec3 e1 = p1 - p0, e2 = p2 - p0;
  Vec3 pv = Cross(dir, e2);
  float det = Dot(e1, pv);
  // Near zero the ray runs along the triangle's plane or the triangle has no area. Taking the
  // absolute value lets both faces be hit.
  if (std::fabs(det) < 1e-12f) return false;
  float inv = 1.0f / det;
  Vec3 tv = orig - p0;
  float uu = Dot(tv, pv) * inv;
  if (uu < 0 || uu > 1) return false;
  Vec3 qv = Cross(tv, e1);
  float vv = Dot(dir, qv) * inv;
  // A sum above 1 lies beyond the edge from p1 to p2; points exactly on an edge still count.
  if (vv < 0 || uu + vv > 1) return false;
  float t = Dot(e2, qv) * inv;
  if (t < 0) return false;
  // Outputs are written only on a hit, and each may be null.
  if (u) *u = uu;
  if (v) *v = vv;
  if (dist) *dist = t;
  return true;
}

// `stride` is the distance in bytes between records, each starting with three floats; the copy
// lets them sit at any alignment.
bool ComputeBoundingBox(const void* first, size_t count, size_t stride, Vec3* mn, Vec3* mx) {
  if (!first || count == 0 || !mn || !mx) return false;
  const unsigned char* p = static_cast<const unsigned char*>(first);
  Vec3 a, b;
  for (size_t i = 0; i < count; ++i) {
    Vec3 q;
    std::memcpy(&q.x, p + i * stride, sizeof(float) * 3);
    // The first point seeds both corners; starting from zero would stretch the box to the origin.
    if (i == 0) { a = b = q; continue; }
    a = {std::fmin(a.x, q.x), std::fmin(a.y, q.y), std::fmin(a.z, q.z)};
    b = {std::fmax(b.x, q.x), std::fmax(b.y, q.y), std::fmax(b.z, q.z)};
  }
  *mn = a;
  *mx = b;
  return true;
}

}  // namespace plat
