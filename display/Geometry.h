// The geometric answers an object gives the race: do two collision boxes touch, does a point lie
// on a board's quad, where are the lanes of a road piece and which lane a line passes nearest.
// CMaterial forwards its own operations of the same names here.
#pragma once
#include <cstddef>

#include "display/CollisionBox.h"
#include "display/InterSect.h"
#include "platform/math3d.h"

// One vertex slot of a board quad or a placed piece: position and texture coordinates.
struct VertexSlot {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
};

namespace Geometry {

// Corners of the box from the mesh's vertex positions (count positions every stride bytes);
// 0 without vertices, the box unchanged.
int ComputeBoxCorners(CollisionBox& box, const void* pVertices, size_t nCount, size_t nStride);
// Half extents from the corners.
void SetHalfExtents(CollisionBox& box);
// The axes reset to x, y and z and turned by the object's rotation.
void TurnAxes(CollisionBox& box, const plat::Matrix& mRotation);
// 1 when the projections of the two boxes (centre difference T) onto L overlap.
int OverlapOnAxis(const plat::Vec3& L, const CollisionBox& a, const plat::Vec3& T, const CollisionBox& b);
// Separating-axis test of two oriented boxes centred on their objects' positions; the axes of
// both boxes are turned by their objects' rotations first.
int HitTest(CollisionBox& self, const plat::Vec3& vSelfPos, const plat::Matrix& mSelfRotation, CollisionBox& other,
            const plat::Vec3& vOtherPos, const plat::Matrix& mOtherRotation);

// 1 when (x, z), truncated to whole numbers, lies in the quad V0..V3.
int IsOnBoard(const VertexSlot (&quad)[5], float x, float z);
// The point of lane -3..3 (clamped) across the quad, height 0.
plat::Vec3 GetLanePos(const VertexSlot (&quad)[5], int nLane);
// The lane whose point lies nearest the line through A and B, its distance in dist.
int GetNearLane(const VertexSlot (&quad)[5], const plat::Vec3& A, const plat::Vec3& B, float& dist);
// Direction of the quad's first side (V0 to V1), 100 units long.
plat::Vec3 GetDirection(const VertexSlot (&quad)[5]);

}  // namespace Geometry
