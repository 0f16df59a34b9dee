// The oriented box an object is tested with: the corners of its mesh, its three axes (turned by
// the object's rotation at every test) and half its size along each axis.
#pragma once
#include "platform/math3d.h"

struct CollisionBox {
  plat::Vec3 vMax;                                   // maximum corner of the mesh's vertices
  plat::Vec3 vMin;                                   // minimum corner
  plat::Vec3 vAxis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float fExtent[3] = {0, 0, 0};                      // half extents along the three axes
};
