// The oriented bounding box of a 3D object: its corners in model space, its three axes and
// its half extents along them. Filled by the collision code; all zero with unit axes at start.
#pragma once
#include "platform/math3d.h"

struct CollisionBox {
  plat::Vec3 m_vMax;                           // maximum corner
  plat::Vec3 m_vMin;                           // minimum corner
  plat::Vec3 m_vAxis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float m_fLength[3] = {0, 0, 0};              // half extents along the axes
};
