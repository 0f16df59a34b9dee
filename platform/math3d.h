// Vectors and matrices as the game uses them: left-handed axes, row vectors (v * M), so a
// transform chain reads left to right (world = scale * rotation * translation).
#pragma once
#include <cmath>
#include <cstddef>

namespace plat {

struct Vec2 { float x = 0, y = 0; };
struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3() = default;
  Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct Vec4 { float x = 0, y = 0, z = 0, w = 0; };
struct Plane { float a = 0, b = 0, c = 0, d = 0; };

// m[row][col]; a point p transforms as [p 1] * M.
struct Matrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static Matrix Identity() { return Matrix(); }
  Matrix operator*(const Matrix& o) const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += m[i][k] * o.m[k][j];
        r.m[i][j] = s;
      }
    return r;
  }
};

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }
inline float LengthSq(const Vec3& v) { return Dot(v, v); }
inline Vec3 Normalize(const Vec3& v) {
  float l = Length(v);
  return l > 0 ? v * (1.0f / l) : Vec3{0, 0, 0};
}

inline Matrix Translation(float x, float y, float z) {
  Matrix r;
  r.m[3][0] = x; r.m[3][1] = y; r.m[3][2] = z;
  return r;
}
inline Matrix Scaling(float x, float y, float z) {
  Matrix r;
  r.m[0][0] = x; r.m[1][1] = y; r.m[2][2] = z;
  return r;
}
// Rotations by an angle in radians, clockwise looking along the axis toward the origin
// (the left-handed convention).
inline Matrix RotationX(float a) {
  Matrix r;
  float c = std::cos(a), s = std::sin(a);
  r.m[1][1] = c; r.m[1][2] = s; r.m[2][1] = -s; r.m[2][2] = c;
  return r;
}
inline Matrix RotationY(float a) {
  Matrix r;
  float c = std::cos(a), s = std::sin(a);
  r.m[0][0] = c; r.m[0][2] = -s; r.m[2][0] = s; r.m[2][2] = c;
  return r;
}
inline Matrix RotationZ(float a) {
  Matrix r;
  float c = std::cos(a), s = std::sin(a);
  r.m[0][0] = c; r.m[0][1] = s; r.m[1][0] = -s; r.m[1][1] = c;
  return r;
}
// Yaw about y, then pitch about x, then roll about z.
inline Matrix RotationYawPitchRoll(float yaw, float pitch, float roll) {
  return RotationZ(roll) * RotationX(pitch) * RotationY(yaw);
}
inline Matrix RotationAxis(const Vec3& axis, float a) {
  Vec3 n = Normalize(axis);
  float c = std::cos(a), s = std::sin(a), t = 1 - c;
  Matrix r;
  r.m[0][0] = t * n.x * n.x + c;       r.m[0][1] = t * n.x * n.y + s * n.z; r.m[0][2] = t * n.x * n.z - s * n.y;
  r.m[1][0] = t * n.x * n.y - s * n.z; r.m[1][1] = t * n.y * n.y + c;       r.m[1][2] = t * n.y * n.z + s * n.x;
  r.m[2][0] = t * n.x * n.z + s * n.y; r.m[2][1] = t * n.y * n.z - s * n.x; r.m[2][2] = t * n.z * n.z + c;
  return r;
}

inline Matrix LookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 z = Normalize(at - eye);
  Vec3 x = Normalize(Cross(up, z));
  Vec3 y = Cross(z, x);
  Matrix r;
  r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x; r.m[0][3] = 0;
  r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y; r.m[1][3] = 0;
  r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z; r.m[2][3] = 0;
  r.m[3][0] = -Dot(x, eye); r.m[3][1] = -Dot(y, eye); r.m[3][2] = -Dot(z, eye); r.m[3][3] = 1;
  return r;
}
// Depth maps zn..zf to 0..1.
inline Matrix PerspectiveFovLH(float fovy, float aspect, float zn, float zf) {
  float ys = 1.0f / std::tan(fovy / 2), xs = ys / aspect;
  Matrix r;
  r.m[0][0] = xs; r.m[1][1] = ys;
  r.m[2][2] = zf / (zf - zn); r.m[2][3] = 1;
  r.m[3][2] = -zn * zf / (zf - zn); r.m[3][3] = 0;
  return r;
}
inline Matrix Transpose(const Matrix& a) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
  return r;
}
// The general inverse; the identity when the matrix is singular.
Matrix Inverse(const Matrix& a, bool* ok = nullptr);

// Point (w = 1, divided by w) and normal (w = 0) transforms.
inline Vec3 TransformCoord(const Vec3& v, const Matrix& a) {
  float x = v.x * a.m[0][0] + v.y * a.m[1][0] + v.z * a.m[2][0] + a.m[3][0];
  float y = v.x * a.m[0][1] + v.y * a.m[1][1] + v.z * a.m[2][1] + a.m[3][1];
  float z = v.x * a.m[0][2] + v.y * a.m[1][2] + v.z * a.m[2][2] + a.m[3][2];
  float w = v.x * a.m[0][3] + v.y * a.m[1][3] + v.z * a.m[2][3] + a.m[3][3];
  if (w != 0 && w != 1) { x /= w; y /= w; z /= w; }
  return {x, y, z};
}
inline Vec3 TransformNormal(const Vec3& v, const Matrix& a) {
  return {v.x * a.m[0][0] + v.y * a.m[1][0] + v.z * a.m[2][0],
          v.x * a.m[0][1] + v.y * a.m[1][1] + v.z * a.m[2][1],
          v.x * a.m[0][2] + v.y * a.m[1][2] + v.z * a.m[2][2]};
}

// The plane through three points, normal (p2 - p1) x (p3 - p1) normalised.
inline Plane PlaneFromPoints(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  Vec3 n = Normalize(Cross(p2 - p1, p3 - p1));
  return {n.x, n.y, n.z, -Dot(n, p1)};
}
inline float PlaneDotCoord(const Plane& p, const Vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

// Ray against triangle (both windings). On a hit gives the distance along dir (in units of
// |dir|) and the barycentric u (toward p1) and v (toward p2).
bool IntersectTri(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& orig, const Vec3& dir,
                  float* u, float* v, float* dist);

// The axis-aligned box around `count` points read every `stride` bytes from `first`.
bool ComputeBoundingBox(const void* first, size_t count, size_t stride, Vec3* min, Vec3* max);

}  // namespace plat
