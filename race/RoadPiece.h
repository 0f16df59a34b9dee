// The wall record the road builder makes along every piece's two sides, and the helpers of the
// placed-quad record (display/RoadPiece.h).
#pragma once
#include "display/Geometry.h"
#include "display/RoadPiece.h"

// One wall: its four corners in world coordinates (the board quad) and its wall kind.
struct WallPiece {
  VertexSlot vtx[5];
  int nKind = 0;
};

// Road piece index p brought into 0..n-1 around the lap (0 when there are no pieces).
int WrapPiece(int p, int n);
// 1 when (x, z), truncated to whole numbers, lies on the piece's quad.
inline int IsOnRoadPiece(const RoadPiece& piece, float x, float z) { return Geometry::IsOnBoard(piece.vtx, x, z); }
