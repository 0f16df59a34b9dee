// Plane geometry for the road builder and the cars: lines, crossings, sides, triangles and quads
// in the ground plane (x, z), plus a ray against a mesh. Stateless; every object keeps one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/math3d.h"

// The triangles of a mesh as the ray test reads them: positions every nStride bytes, and
// either 32-bit or 16-bit indices (three per face); without indices, consecutive triples.
struct MeshView {
  const void* pVertices = nullptr;
  size_t nVertexCount = 0;
  size_t nStride = sizeof(float) * 3;
  const uint32_t* pIndices = nullptr;
  const uint16_t* pIndices16 = nullptr;
  size_t nIndexCount = 0;
};

class CInterSect {
 public:
  CInterSect() = default;
  virtual ~CInterSect() = default;

  // The normalised line a*x + b*z + c = 0 through P and Q: 0, or -1 when P and Q coincide.
  int LineFromPoints(const plat::Vec3& P, const plat::Vec3& Q, float& a, float& b, float& c) const;
  // Crossing of line P1-P2 with line P3-P4: 1, or 0 when a line is degenerate or the two are
  // parallel (x and z then hold P2).
  int CrossPoint(const plat::Vec3& P1, const plat::Vec3& P2, const plat::Vec3& P3, const plat::Vec3& P4,
                 float& x, float& z) const;
  // 1 when P and Q lie on opposite sides of the line through A and B (or on it).
  int OppositeSides(const plat::Vec3& P, const plat::Vec3& Q, const plat::Vec3& A, const plat::Vec3& B) const;
  // 1 when P lies inside or on the triangle T0, T1, T2 (3D, against the triangle's own normal).
  int InTriangle(const plat::Vec3& T0, const plat::Vec3& T1, const plat::Vec3& P, const plat::Vec3& T2) const;
  // The ray from start towards end (object space = minus pos) against the mesh: 1 on a hit with
  // the nearest ray parameter in multiples of |end - start|.
  int RayHitMesh(const plat::Vec3& start, const plat::Vec3& end, const MeshView& mesh, const plat::Vec3& pos,
                 float& dist) const;
  // Distance of P from the line through A and B in the ground plane.
  float PointLineDistance(const plat::Vec3& A, const plat::Vec3& B, const plat::Vec3& P) const;
  // 1 when (px, pz) lies inside or on the quad of the four corners, whichever way it winds.
  int InQuad(const float qx[4], const float qz[4], float px, float pz) const;
  // Component-wise minimum (mode 0) or maximum (mode 1) of V0, V1, V3, V4 into out.
  void MinMax4(const plat::Vec3& V0, const plat::Vec3& V1, plat::Vec3& out, const plat::Vec3& V3, int mode,
               const plat::Vec3& V4) const;
};
