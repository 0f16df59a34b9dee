// Plane geometry, lanes and collision boxes that the road and the cars rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "display/Geometry.h"
#include "display/InterSect.h"

using plat::Vec3;

namespace {

// Holds a road piece's corners in slot order V0 to V3, with V0-V1 the first side and V2-V3 the
// second. MakeQuad fills those four and leaves the fifth slot unassigned.
struct Quad {
  VertexSlot v[5];
};

// Takes (x, z) pairs in corner order and sets y and the other two slot values to 0. The index is
// not checked, so a list may hold at most five pairs.
Quad MakeQuad(std::initializer_list<std::pair<float, float>> xz) {
  Quad q;
  int i = 0;
  for (auto [x, z] : xz) q.v[i++] = {x, 0, z, 0, 0};
  return q;
}

// The piece of the lane examples: first side along x = -1, second along x = 1.
const Quad kRect = MakeQuad({{-1, 0}, {-1, 1}, {1, 1}, {1, 0}});
// The same four corners as kRect in reverse order: the area is equal, but every edge runs the
// other way, which flips the sign of a side test.
const Quad kRectOtherWinding = MakeQuad({{1, 0}, {1, 1}, {-1, 1}, {-1, 0}});

// InQuad takes the x and z values as separate arrays, so the corners are split up here and their
// height is dropped.
int InQuadOf(const Quad& q, float x, float z) {
  float qx[4], qz[4];
  for (int i = 0; i < 4; ++i) {
    qx[i] = q.v[i].x;
    qz[i] = q.v[i].z;
  }
  return CInterSect().InQuad(qx, qz, x, z);
}

// Points exactly on an edge or corner count as inside, while a miss of 0.01 already counts as
// outside, so any rounding tolerance must stay below that.
TEST(CourseInterSect, InQuadHoldsEdgesAndCornersInEitherWinding) {
  struct Case {
    float x, z;
    int in;
  } cases[] = {
      {0, 0.5f, 1},     {-1, 0.5f, 1},  {1, 0.5f, 1},   {0, 0, 1},     {0, 1, 1},  {-1, 0, 1}, {1, 1, 1},
      {1.01f, 0.5f, 0}, {0, -0.01f, 0}, {0, 1.01f, 0},  {-1.2f, 0.5f, 0}, {5, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InQuadOf(kRect, c.x, c.z), c.in) << c.x << "," << c.z;
    EXPECT_EQ(InQuadOf(kRectOtherWinding, c.x, c.z), c.in) << "other winding " << c.x << "," << c.z;
  }
}

TEST(CourseInterSect, InQuadRejectsAPointBesideATwistedQuad) {
  // The bow-tie of a piece whose corners were put in the wrong order: the point lies on the
  // same side of only some edges.
  Quad bow = MakeQuad({{0, 0}, {0, 100}, {36, 0}, {36, 100}});
  // Going round the four edges, the cross products with (18, 90) have the signs -, +, +, -. A test
  // that looked at fewer edges could take the point as inside.
  EXPECT_EQ(InQuadOf(bow, 18, 90), 0);
}

TEST(CourseInterSect, IsOnBoardTruncatesTowardZero) {
  Quad q = MakeQuad({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  struct Case {
    float x, z;
    int in;
  } cases[] = {{2.9f, 1, 1}, {3.0f, 1, 0}, {1, 2.99f, 1}, {-0.5f, 1, 1}, {-1.0f, 1, 0}, {1.5f, 1.5f, 1}};
  for (const Case& c : cases) EXPECT_EQ(Geometry::IsOnBoard(q.v, c.x, c.z), c.in) << c.x << "," << c.z;
}

// The piece is 2 wide and lanes lie 0.5 apart around the centre, halfway along it. Lanes -2 and 2
// therefore fall on the sides x = -1 and x = 1, and lanes -3 and 3 lie 0.5 outside the piece.
TEST(CourseInterSect, LanePointsAcrossARectangularPiece) {
  for (int lane = -3; lane <= 3; ++lane) {
    Vec3 p = Geometry::GetLanePos(kRect.v, lane);
    EXPECT_NEAR(p.x, 0.5f * lane, 1e-5) << lane;
    EXPECT_NEAR(p.z, 0.5f, 1e-5) << lane;
    EXPECT_EQ(p.y, 0.0f);
  }
  // Out-of-range lanes stay on the outermost ones.
  EXPECT_NEAR(Geometry::GetLanePos(kRect.v, 7).x, 1.5f, 1e-5);
  // Lane -9 is held at -3, which gives -3 * 0.5 = -1.5.
  EXPECT_NEAR(Geometry::GetLanePos(kRect.v, -9).x, -1.5f, 1e-5);
}

// A line with a single x has no finite slope, so a calculation that divides by the x difference
// breaks down here; the expected point is the true crossing all the same.
TEST(CourseInterSect, LaneLineWithOneXGivesTheGeometricCrossing) {
  // A diamond: the lane-0 diagonal V0-V2 is the vertical line x = 0.
  Quad d = MakeQuad({{0, 0}, {-2, 2}, {0, 4}, {2, 2}});
  Vec3 c = Geometry::GetLanePos(d.v, 0);
  EXPECT_NEAR(c.x, 0, 1e-5);
  EXPECT_NEAR(c.z, 2, 1e-5);
  // Lane -2 falls on the middle of the first side: halfway from (0, 0) to (-2, 2) is (-1, 1).
  Vec3 m = Geometry::GetLanePos(d.v, -2);
  EXPECT_NEAR(m.x, -1, 1e-5);
  EXPECT_NEAR(m.z, 1, 1e-5);
}

TEST(CourseInterSect, NearLaneOfALineAlongThePiece) {
  struct Case {
    float x;
    int lane;
    float dist;
  } cases[] = {
      {0, 0, 0}, {1, 2, 0}, {-1.5f, -3, 0}, {0.3f, 1, 0.2f}, {-1.25f, -3, 0.25f} /* a tie keeps the lower lane */,
      {9, 3, 7.5f},
  };
  for (const Case& c : cases) {
    float dist = -1;
    EXPECT_EQ(Geometry::GetNearLane(kRect.v, {c.x, 0, 0}, {c.x, 0, 1}, dist), c.lane) << c.x;
    EXPECT_NEAR(dist, c.dist, 1e-5) << c.x;
  }
  // A slanted line through the centre.
  float dist = -1;
  // The line passes through (0, 0.5), exactly the point of lane 0, so the distance is zero
  // although the line is not parallel to the sides.
  EXPECT_EQ(Geometry::GetNearLane(kRect.v, {-0.1f, 0, 0}, {0.1f, 0, 1}, dist), 0);
  EXPECT_NEAR(dist, 0, 1e-5);
}

// The result runs from V0 to V1 and is scaled to length 100, whatever the length of the side. For
// (0, 0) to (3, 3) each part is 100 / sqrt(2) = 70.7107; the other two corners have no influence.
TEST(CourseInterSect, DirectionOfTheFirstSide) {
  Vec3 d = Geometry::GetDirection(kRect.v);
  EXPECT_NEAR(d.x, 0, 1e-4);
  EXPECT_NEAR(d.z, 100, 1e-4);
  Quad q = MakeQuad({{0, 0}, {3, 3}, {3, 0}, {0, -3}});
  d = Geometry::GetDirection(q.v);
  EXPECT_NEAR(d.x, 70.7107f, 1e-3);
  EXPECT_NEAR(d.z, 70.7107f, 1e-3);
}

// The line comes back as a*x + b*z + c = 0 with (a, b) of length 1. Success is 0 and failure is
// -1, unlike the 1 and 0 of the other tests here, so the result must not be read as a truth value.
TEST(CourseInterSect, LineFromPoints) {
  CInterSect is;
  float a, b, c;
  ASSERT_EQ(is.LineFromPoints({1, 0, 2}, {4, 0, 6}, a, b, c), 0);
  EXPECT_NEAR(a * a + b * b, 1, 1e-6);
  EXPECT_NEAR(a * 1 + b * 2 + c, 0, 1e-5);
  EXPECT_NEAR(a * 4 + b * 6 + c, 0, 1e-5);
  EXPECT_EQ(is.LineFromPoints({1, 0, 2}, {1, 5, 2}, a, b, c), -1);  // same x and z
}

TEST(CourseInterSect, CrossPoint) {
  CInterSect is;
  struct Case {
    Vec3 p1, p2, p3, p4;
    int ok;
    float x, z;
  } cases[] = {
      {{0, 0, 0}, {2, 0, 2}, {0, 0, 2}, {2, 0, 0}, 1, 1, 1},
      {{0, 0, 0}, {10, 0, 0}, {5, 0, -3}, {5, 0, 7}, 1, 5, 0},
      {{0, 0, 0}, {10, 0, 0}, {0, 0, 1}, {10, 0, 1}, 0, 10, 0},          // parallel: P2
      {{0, 0, 0}, {1000, 0, 0}, {0, 0, 1}, {1000, 0, 5}, 0, 1000, 0},    // within 0.01
      {{0, 0, 0}, {1000, 0, 0}, {0, 0, 1}, {1000, 0, 20}, 1, -52.631579f, 0},
      {{3, 0, 3}, {3, 0, 3}, {0, 0, 0}, {1, 0, 1}, 0, 3, 3},             // degenerate line
  };
  for (const Case& c : cases) {
    // Starting from -77 shows that both outputs are written in the failing cases too.
    float x = -77, z = -77;
    EXPECT_EQ(is.CrossPoint(c.p1, c.p2, c.p3, c.p4, x, z), c.ok);
    EXPECT_NEAR(x, c.x, 1e-3);
    EXPECT_NEAR(z, c.z, 1e-3);
  }
}

// The sides are those of the endless line through A and B, so x = -20 and x = 50, beyond the
// segment, are judged like any other point.
TEST(CourseInterSect, OppositeSides) {
  CInterSect is;
  Vec3 A{0, 0, 0}, B{10, 0, 0};
  EXPECT_EQ(is.OppositeSides({5, 0, 1}, {5, 0, -1}, A, B), 1);
  EXPECT_EQ(is.OppositeSides({5, 0, 1}, {-20, 0, 3}, A, B), 0);
  EXPECT_EQ(is.OppositeSides({5, 0, -1}, {50, 0, -3}, A, B), 0);
  EXPECT_EQ(is.OppositeSides({5, 0, 0}, {5, 0, 3}, A, B), 1);  // one on the line
}

TEST(CourseInterSect, InTriangleInEitherWinding) {
  CInterSect is;
  Vec3 t0{0, 0, 0}, t1{4, 0, 0}, t2{0, 0, 4};
  struct Case {
    Vec3 p;
    int in;
  } cases[] = {{{1, 0, 1}, 1}, {{2, 0, 2}, 1}, {{0, 0, 2}, 1}, {{3, 0, 3}, 0}, {{-0.1f, 0, 1}, 0}, {{1, 0, -1}, 0}};
  for (const Case& c : cases) {
    // The tested point is the third argument, between the second and third corners. Swapping the
    // outer two corners reverses the winding, and the answer must stay the same; points on an
    // edge, such as (2, 2), are inside.
    EXPECT_EQ(is.InTriangle(t0, t1, c.p, t2), c.in) << c.p.x << "," << c.p.z;
    EXPECT_EQ(is.InTriangle(t2, t1, c.p, t0), c.in) << "reversed " << c.p.x << "," << c.p.z;
  }
}

TEST(CourseInterSect, PointLineDistance) {
  CInterSect is;
  // The distance is to the endless line: (-1, 9) lies past the end at z = 5, yet the answer is 3
  // and not the 5 to that end point.
  EXPECT_NEAR(is.PointLineDistance({2, 0, 0}, {2, 0, 5}, {-1, 0, 9}), 3, 1e-6);   // vertical line
  EXPECT_NEAR(is.PointLineDistance({0, 0, 0}, {1, 0, 1}, {1, 0, 0}), std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(is.PointLineDistance({0, 7, 3}, {10, -2, 3}, {4, 0, 8}), 5, 1e-5);  // y ignored
}

// The result is the third argument, placed among the four points. The flag 0 takes the smallest
// value of each coordinate separately, 1 takes the largest, and another value, here 2, leaves the
// output untouched.
TEST(CourseInterSect, MinMax4) {
  CInterSect is;
  Vec3 a{1, 5, -2}, b{3, -1, 0}, c{-4, 2, 9}, d{0, 0, 1};
  Vec3 out{7, 7, 7};
  is.MinMax4(a, b, out, c, 0, d);
  EXPECT_EQ(out, Vec3(-4, -1, -2));
  is.MinMax4(a, b, out, c, 1, d);
  EXPECT_EQ(out, Vec3(3, 5, 9));
  Vec3 keep{7, 7, 7};
  is.MinMax4(a, b, keep, c, 2, d);
  EXPECT_EQ(keep, Vec3(7, 7, 7));
}

// ---- collision boxes ----

CollisionBox Box(float hx, float hy, float hz) {
  CollisionBox b;
  b.vMax = {hx, hy, hz};
  b.vMin = {-hx, -hy, -hz};
  // The half extents are derived from the corners, so vMax and vMin must be set before this call.
  Geometry::SetHalfExtents(b);
  return b;
}

TEST(CourseCollisionBox, CornersAndHalfExtentsFromTheMesh) {
  struct V {
    float x, y, z, nx, ny, nz;
  } verts[] = {{-1, 0, 2, 0, 1, 0}, {3, 1, -2, 0, 1, 0}, {0, 4, 0, 0, 1, 0}};
  CollisionBox b;
  // The stride steps over the normals, so only the leading x, y, z of each vertex shape the box.
  // The extents are half the corner distances, such as (3 - -1) / 2 = 2 along x.
  ASSERT_EQ(Geometry::ComputeBoxCorners(b, verts, 3, sizeof(V)), 1);
  Geometry::SetHalfExtents(b);
  EXPECT_EQ(b.vMax, Vec3(3, 4, 2));
  EXPECT_EQ(b.vMin, Vec3(-1, 0, -2));
  EXPECT_FLOAT_EQ(b.fExtent[0], 2);
  EXPECT_FLOAT_EQ(b.fExtent[1], 2);
  EXPECT_FLOAT_EQ(b.fExtent[2], 2);
  CollisionBox empty;
  EXPECT_EQ(Geometry::ComputeBoxCorners(empty, nullptr, 0, sizeof(V)), 0);
  EXPECT_EQ(empty.vMax, Vec3(0, 0, 0));
  EXPECT_EQ(empty.vAxis[2], Vec3(0, 0, 1));
}

// Touching counts as a hit, so unturned cubes meet up to 1 + 1 = 2. A cube turned by 45 degrees
// about y reaches sqrt(2) = 1.414 along x, which moves the limit to 2.414: 2.3 hits and 2.45 does
// not.
TEST(CourseCollisionBox, HitsApartTouchingAndTurned) {
  plat::Matrix none;
  struct Case {
    const char* what;
    Vec3 otherPos;
    float otherHeading;
    int hit;
  } cases[] = {
      {"overlapping", {1.5f, 0, 0}, 0, 1},
      {"touching along x", {2, 0, 0}, 0, 1},
      {"touching along z", {0, 0, -2}, 0, 1},
      {"apart along x", {2.01f, 0, 0}, 0, 0},
      {"apart along y", {0, 2.5f, 0}, 0, 0},
      {"apart diagonally", {2.1f, 0, 2.1f}, 0, 0},
      {"apart when straight", {2.3f, 0, 0}, 0, 0},
      {"turned corner reaches", {2.3f, 0, 0}, 0.785398f, 1},
      {"turned corner short", {2.45f, 0, 0}, 0.785398f, 0},
  };
  for (const Case& c : cases) {
    CollisionBox a = Box(1, 1, 1), b = Box(1, 1, 1);
    plat::Matrix rot = plat::RotationY(c.otherHeading);
    EXPECT_EQ(Geometry::HitTest(a, {0, 0, 0}, none, b, c.otherPos, rot), c.hit) << c.what;
    EXPECT_EQ(Geometry::HitTest(b, c.otherPos, rot, a, {0, 0, 0}, none), c.hit) << c.what << " (swapped)";
  }
}

TEST(CourseCollisionBox, EdgeAgainstEdgeNeedsTheCrossAxes) {
  // A cube and a cube turned about two axes, diagonally apart: no face axis separates them,
  // only an axis across an edge of each.
  plat::Matrix none;
  plat::Matrix turned = plat::RotationX(0.785398f) * plat::RotationZ(0.785398f);
  CollisionBox a = Box(1, 1, 1), b = Box(1, 1, 1);
  EXPECT_EQ(Geometry::HitTest(a, {0, 0, 0}, none, b, {2.1f, 0, 2.1f}, turned), 0);
  // The same pair closer together does hit, so the miss above comes from the distance and not from
  // the turning itself.
  EXPECT_EQ(Geometry::HitTest(a, {0, 0, 0}, none, b, {1.5f, 0, 1.5f}, turned), 1);
}

TEST(CourseCollisionBox, BoardHitsOnlyWhereABoxReachesItsPosition) {
  plat::Matrix none;
  // With zero extents the board acts as a single point: it hits while it lies within the car's 2
  // by 1 by 3 half extents, and two boards hit when their positions coincide.
  CollisionBox board;  // no mesh: zero half extents
  CollisionBox car = Box(2, 1, 3);
  EXPECT_EQ(Geometry::HitTest(board, {1.9f, 0, 2.9f}, none, car, {0, 0, 0}, none), 1);
  EXPECT_EQ(Geometry::HitTest(board, {2.1f, 0, 0}, none, car, {0, 0, 0}, none), 0);
  CollisionBox other;
  EXPECT_EQ(Geometry::HitTest(board, {0, 0, 0}, none, other, {0, 0, 0}, none), 1);
  EXPECT_EQ(Geometry::HitTest(board, {0, 0, 0.001f}, none, other, {0, 0, 0}, none), 0);
}

// ---- ray against a mesh ----

// A square of side 2 around the origin in the plane z = zPlane, as two triangles.
struct Plate {
  float pos[4][3];
  uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  explicit Plate(float zPlane) {
    float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      pos[i][0] = c[i][0];
      pos[i][1] = c[i][1];
      pos[i][2] = zPlane;
    }
  }
  // The view points into this Plate's own arrays, so the Plate must outlive it.
  MeshView View() const {
    MeshView m;
    m.pVertices = pos;
    m.nVertexCount = 4;
    m.pIndices = idx;
    m.nIndexCount = 6;
    return m;
  }
};

// The distance counts lengths of a to b, starting at a, and may exceed 1: a plate at z = 5 is 5 /
// 2 = 2.5 segments away when b is at z = 2. The object's position shifts the mesh first, so 5 + 3
// = 8 over a length of 10 gives 0.8.
TEST(CourseRayHit, DistanceInMultiplesOfTheSegment) {
  CInterSect is;
  Plate plate(5);
  struct Case {
    const char* what;
    Vec3 a, b, pos;
    int hit;
    float dist;
  } cases[] = {
      {"within the segment", {0, 0, 0}, {0, 0, 10}, {0, 0, 0}, 1, 0.5f},
      {"beyond the segment", {0, 0, 0}, {0, 0, 2}, {0, 0, 0}, 1, 2.5f},
      {"object moved", {100, 0, 0}, {100, 0, 10}, {100, 0, 3}, 1, 0.8f},
      {"pointing away", {0, 0, 0}, {0, 0, -10}, {0, 0, 0}, 0, 0},
      {"beside the plate", {3, 0, 0}, {3, 0, 10}, {0, 0, 0}, 0, 0},
      {"parallel to it", {0, 0, 0}, {10, 0, 0}, {0, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    float dist = -1;
    EXPECT_EQ(is.RayHitMesh(c.a, c.b, plate.View(), c.pos, dist), c.hit) << c.what;
    // The distance is checked for hits alone; a miss promises nothing about its value here.
    if (c.hit) {
      EXPECT_NEAR(dist, c.dist, 1e-5) << c.what;
    }
  }
}

TEST(CourseRayHit, NearestFaceAndBrokenIndices) {
  CInterSect is;
  // Two plates, the farther one first; 16-bit indices; one face with an index past the end.
  float pos[8][3];
  Plate far(8), near(3);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) {
      pos[i][k] = far.pos[i][k];
      pos[i + 4][k] = near.pos[i][k];
    }
  // Vertices 0 to 3 are the far plate and 4 to 7 the near one, so taking the first face hit would
  // give 8 instead of 3. Index 99 lies past the 8 vertices, and its face must be passed over
  // without spoiling the result.
  uint16_t idx[15] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 4, 5, 99};
  MeshView m;
  m.pVertices = pos;
  m.nVertexCount = 8;
  m.pIndices16 = idx;
  m.nIndexCount = 15;
  float dist = -1;
  // The ray is off the diagonal shared by a plate's two triangles, so it meets one face per plate.
  // The segment has length 1, which makes the distance equal to z.
  ASSERT_EQ(is.RayHitMesh({0.2f, 0.1f, 0}, {0.2f, 0.1f, 1}, m, {0, 0, 0}, dist), 1);
  EXPECT_NEAR(dist, 3, 1e-5);
  MeshView none;
  EXPECT_EQ(is.RayHitMesh({0, 0, 0}, {0, 0, 1}, none, {0, 0, 0}, dist), 0);
}

}  // namespace
