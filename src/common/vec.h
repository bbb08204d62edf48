#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace waygrid {

// A point or direction on the ground plane of a container (x right, z "up" the grid).
struct Vec2 {
    float x = 0.0f;
    float z = 0.0f;
};

// A point or direction in space; y is up.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.z + b.z}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.z - b.z}; }
inline Vec2 operator-(Vec2 a) { return {-a.x, -a.z}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.z * s}; }
inline Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.z * s}; }
inline bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.z == b.z; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.z * b.z; }

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Directed ground line a·x + b·z + c with a² + b² = 1; its value is the signed distance,
// positive on the right of the direction it was built along.
struct EdgeLine {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float value(Vec2 p) const { return a * p.x + b * p.z + c; }
};

// The line through A and B. Coincident points give a line of NaNs (the length is 0).
// In line: the segment tests and the walks take it for every query.
inline EdgeLine lineThrough(Vec2 a, Vec2 b) {
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float len = std::sqrt(dx * dx + dz * dz);
#if defined(__SSE2__)
    // The three quotients in one division: each lane is rounded as the scalar one, and the
    // tests that start with a line wait for them.
    const __m128 q = _mm_div_ps(_mm_setr_ps(dz, -dx, dx * a.z - dz * a.x, 1.0f), _mm_set1_ps(len));
    return {_mm_cvtss_f32(q), _mm_cvtss_f32(_mm_shuffle_ps(q, q, 1)), _mm_cvtss_f32(_mm_shuffle_ps(q, q, 2))};
#else
    return {dz / len, -dx / len, (dx * a.z - dz * a.x) / len};
#endif
}

float distance2D(Vec2 a, Vec2 b);
float distance3D(Vec3 a, Vec3 b);

// Unit-length copy of v (D3DXVec2Normalize / D3DXVec3Normalize); a zero vector stays zero.
// The planar form is in line: the unit update takes it for every collider it meets.
inline Vec2 normalize(Vec2 v) {
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    if (len == 0.0f) return {0.0f, 0.0f};
    return {v.x / len, v.z / len};
}
Vec3 normalize(Vec3 v);

inline bool isFinite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.z); }
inline bool isFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace waygrid
