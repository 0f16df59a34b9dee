// The placed-quad record of road pieces, trees and signs, and the wall record the road builder
// makes along every piece's two sides.
#pragma once
#include "display/Geometry.h"

struct RoadPiece {
  float x = 0, y = 0, z = 0;  // a road piece's centre (its lane-0 point); where a tree or sign stands
  float fHeading = 0;         // road piece: direction from vertex 0 to vertex 1, atan2(dz, dx)
  int nPiece = 0;             // tree or sign: the road piece it belongs to
  VertexSlot vtx[5];          // road pieces use the first four
  int nCornerValue[5] = {};   // first: the surface kind of a road piece
  int nSignValue[5] = {};     // first: the 0-based text number of a sign
};

// One wall: its four corners in world coordinates (the board quad) and its wall kind.
struct WallPiece {
  VertexSlot vtx[5];
  int nKind = 0;
};

// Road piece index p brought into 0..n-1 around the lap (0 when there are no pieces).
int WrapPiece(int p, int n);
// 1 when (x, z), truncated to whole numbers, lies on the piece's quad.
inline int IsOnRoadPiece(const RoadPiece& piece, float x, float z) { return Geometry::IsOnBoard(piece.vtx, x, z); }
