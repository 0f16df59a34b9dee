// The placed-quad record of road pieces, trees and signs, as the road builder makes it and as a
// 3D object takes it over (CMaterial::SetRoadPiece).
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
