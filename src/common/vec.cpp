/*
 * Straight-line distances on the ground and in space, and scaling a space vector to unit length.
 */
#include "common/vec.h"

namespace waygrid {

float distance2D(Vec2 a, Vec2 b) {
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

float distance3D(Vec3 a, Vec3 b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec3 normalize(Vec3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Also reached when tiny components' squares underflow to 0.
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v.x / len, v.y / len, v.z / len};
}

} // namespace waygrid
