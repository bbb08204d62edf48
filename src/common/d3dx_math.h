#pragma once

#include "common/vec.h"

namespace waygrid {

// 4 × 4 matrix, row-major for row vectors (a point is the row (x, y, z, 1) times the
// matrix), with the published definitions of the D3DX functions named below.
struct Matrix {
    float m[4][4] = {};
};

struct Vec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

Matrix matrixIdentity();
Matrix matrixMultiply(const Matrix& a, const Matrix& b);  // a then b (row vectors)
Matrix matrixTranspose(const Matrix& a);
// Inverse (D3DXMatrixInverse); a singular matrix yields the identity and `ok` false.
Matrix matrixInverse(const Matrix& a, bool* ok = nullptr);
Matrix matrixTranslation(float x, float y, float z);
Matrix matrixRotationY(float angle);
// Roll about z, then pitch about x, then yaw about y (row vectors).
Matrix matrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix matrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

// (x, y, z, 1) times m, divided by the resulting w.
Vec3 vec3TransformCoord(Vec3 v, const Matrix& m);
// (x, y, z, 0) times m (direction: no translation).
Vec3 vec3TransformNormal(Vec3 v, const Matrix& m);
Vec4 vec4Transform(Vec4 v, const Matrix& m);

}  // namespace waygrid
