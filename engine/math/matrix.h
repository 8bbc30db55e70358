// 4x4 matrices for transforms: column vectors (M * v), left-handed, y-up, like the rest of the
// engine's math. m[row][col]; TRS = translation * rotation * scale, so a point is scaled,
// then rotated, then moved.
#pragma once

#include <cmath>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace lt {

// Builds, combines and applies the transforms that place points and project them. A
// default-constructed matrix is all zeros, not the identity, so each builder either starts from
// identity() or fills in the entries it needs. Translation sits in the last column, and A * B
// applies B first, then A. The 16 floats lie row after row, which lets determinant() and inverse()
// read them as one flat array where a[row * 4 + col] is m[row][col].
struct Matrix4x4 {
  float m[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

  static Matrix4x4 identity() {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
  }
  static Matrix4x4 Translate(Vector3 t) {
    Matrix4x4 r = identity();
    r.m[0][3] = t.x;
    r.m[1][3] = t.y;
    r.m[2][3] = t.z;
    return r;
  }
  static Matrix4x4 Scale(Vector3 s) {
    Matrix4x4 r;
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    r.m[3][3] = 1;
    return r;
  }
  // Expects a unit quaternion, since the formula does not divide by the length. For 90 degrees
  // about +y, q is about (0, 0.7071, 0, 0.7071): m[0][2] becomes 1 and m[2][0] becomes -1, so +z
  // turns to +x.
  static Matrix4x4 Rotate(Quaternion q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4x4 r = identity();
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - z * w);
    r.m[0][2] = 2 * (x * z + y * w);
    r.m[1][0] = 2 * (x * y + z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - x * w);
    r.m[2][0] = 2 * (x * z - y * w);
    r.m[2][1] = 2 * (y * z + x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
  }
  // Gives Translate(t) * Rotate(q) * Scale(s) without the two full products. Scaling on the right
  // multiplies whole columns of the rotation, hence s.x on column 0 and so on. The last row stays
  // 0, 0, 0, 1 from Rotate.
  static Matrix4x4 TRS(Vector3 t, Quaternion q, Vector3 s) {
    Matrix4x4 r = Rotate(q);
    for (int row = 0; row < 3; ++row) {
      r.m[row][0] *= s.x;
      r.m[row][1] *= s.y;
      r.m[row][2] *= s.z;
    }
    r.m[0][3] = t.x;
    r.m[1][3] = t.y;
    r.m[2][3] = t.z;
    return r;
  }
  // Perspective projection (vertical field of view in degrees) to clip space with z in
  // [-1, 1]; the camera looks along +z.
  static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar) {
    // The cotangent of half the field of view: 90 degrees gives 1, and a narrower view gives more
    // and so magnifies.
    float f = 1.0f / std::tan(fovDegrees * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r;
    r.m[0][0] = f / aspect;
    r.m[1][1] = f;
    // These two entries put the near plane at -1 and the far plane at 1 after the divide by w.
    // With zNear 1 and zFar 3 they are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3 gives 3 / 3 =
    // 1. Equal planes would divide by zero.
    r.m[2][2] = (zFar + zNear) / (zFar - zNear);
    r.m[2][3] = -2.0f * zFar * zNear / (zFar - zNear);
    // Copies the view-space z into w, so the later divide shrinks things with distance. Points in
    // front of the camera get a positive w.
    r.m[3][2] = 1;
    return r;
  }
  // Maps each range linearly onto [-1, 1] and keeps w at 1, so distance does not change size. With
  // left 0 and right 10 the scale is 0.2 and the offset -1: x = 0 lands on -1 and x = 10 on 1. The
  // two ends of a range must differ, as their difference is the divisor.
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r = identity();
    r.m[0][0] = 2.0f / (right - left);
    r.m[1][1] = 2.0f / (top - bottom);
    r.m[2][2] = 2.0f / (zFar - zNear);
    r.m[0][3] = -(right + left) / (right - left);
    r.m[1][3] = -(top + bottom) / (top - bottom);
    r.m[2][3] = -(zFar + zNear) / (zFar - zNear);
    return r;
  }

  float operator()(int row, int col) const { return m[row][col]; }
  float& operator()(int row, int col) { return m[row][col]; }
  // Exact comparison without a tolerance: two routes to the same transform can differ by rounding,
  // and a matrix holding a NaN is not even equal to itself.
  bool operator==(const Matrix4x4& o) const {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (m[r][c] != o.m[r][c]) return false;
    return true;
  }

  // The sums go into a separate r, so both operands stay intact while they are still being read,
  // even when they are the same matrix.
  Matrix4x4 operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += m[i][k] * o.m[k][j];
        r.m[i][j] = s;
      }
    return r;
  }
  Vector4 operator*(const Vector4& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3] * v.w,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3] * v.w,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3] * v.w,
            m[3][0] * v.x + m[3][1] * v.y + m[3][2] * v.z + m[3][3] * v.w};
  }

  // A point through the full matrix, with the projective divide.
  Vector3 MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p.x, p.y, p.z, 1);
    // With w = 0 the point has no finite image, so the undivided coordinates are returned.
    return r.w != 0 ? Vector3(r.x / r.w, r.y / r.w, r.z / r.w) : Vector3(r.x, r.y, r.z);
  }
  // A point through an affine matrix (the last row is ignored).
  Vector3 MultiplyPoint3x4(Vector3 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
  }
  // A direction: no translation.
  Vector3 MultiplyVector(Vector3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }

  Vector4 GetColumn(int c) const { return {m[0][c], m[1][c], m[2][c], m[3][c]}; }
  Vector4 GetRow(int r) const { return {m[r][0], m[r][1], m[r][2], m[r][3]}; }
  // The translation column, which is where the origin ends up under an affine matrix.
  Vector3 GetPosition() const { return {m[0][3], m[1][3], m[2][3]}; }

  Matrix4x4 transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
    return r;
  }

  float determinant() const {
    const float* a = &m[0][0];
    // Expansion by 2x2 minors: s0 to s5 come from the top two rows, c0 to c5 from the bottom two.
    // Each product pairs a minor with the one on the other two columns, so s0 (columns 0 and 1)
    // goes with c5 (columns 2 and 3). For Scale((2, 3, 4)) only s0 = 6 and c5 = 4 meet as
    // non-zero, giving 24.
    float s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    float s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    float c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
    float c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  }

  // The inverse by cofactors; a singular matrix (determinant 0) gives the zero matrix.
  Matrix4x4 inverse() const {
    const float* a = &m[0][0];
    // The same minors as in determinant(), kept here because the cofactors below reuse them. A
    // change to their layout must reach both methods and the signs that go with them.
    float s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    float s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    float c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
    float c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    Matrix4x4 r;
    // An infinite or NaN determinant also gives the zero matrix. The test is for exactly 0, so a
    // nearly singular matrix passes and can yield very large entries.
    if (det == 0 || !std::isfinite(det)) return r;
    float inv = 1.0f / det;
    float* b = &r.m[0][0];
    // Each entry is a cofactor, already transposed, over the determinant. For Scale((2, 3, 4))
    // b[0] is 3 * 4 / 24 = 0.5, which undoes the factor 2.
    b[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
    b[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
    b[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
    b[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
    b[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
    b[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
    b[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
    b[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
    b[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
    b[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
    b[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
    b[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
    b[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
    b[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
    b[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
    b[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
    return r;
  }
};

}  // namespace lt
