/*
 * Turns a cursor position into a world ray, then meets that ray with the plane of a container's
 * ground. The hit is found in the container's own frame, so its point and the snapping grid follow
 * the container's position and yaw.
 */
#include "view/picking.h"

#include <cmath>

#include "common/d3dx_math.h"
#include "view/camera.h"
#include "world/container.h"

namespace waygrid {

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;

// Rounds towards zero: with step 1, 2.7 becomes 2 and -2.7 becomes -2.
float snapToStep(float value, float step) { return step * std::trunc(value / step); }

} // namespace

std::optional<Ray> cursorRay(const Camera& camera, int clientX, int clientY) {
    if (clientX < 0 || clientY < 0 || clientX > kClientWidth || clientY > kClientHeight) return std::nullopt;

    // The reciprocals of the fixed client size; the window size is never asked.
    const float sx = (2.0f * static_cast<float>(clientX) * 0.00125f - 1.0f) / camera.projection.m[0][0];
    // Negated because client y grows downwards while view y grows upwards.
    const float sy =
        -(2.0f * static_cast<float>(clientY) * (1.0f / 600.0f) - 1.0f) / camera.projection.m[1][1];

    const Matrix v = matrixInverse(camera.view);
    Ray ray;
    ray.origin = {v.m[3][0], v.m[3][1], v.m[3][2]};
    // The direction has depth 1 along the view axis and is not normalised, so t counts view depth,
    // not distance.
    ray.direction = {sx * v.m[0][0] + sy * v.m[1][0] + v.m[2][0], sx * v.m[0][1] + sy * v.m[1][1] + v.m[2][1],
                     sx * v.m[0][2] + sy * v.m[1][2] + v.m[2][2]};
    return ray;
}

GroundHit pickGround(const Container& container, const Ray& ray, int snapFraction) {
    Matrix toWorld = matrixRotationYawPitchRoll(container.yaw, 0.0f, 0.0f);
    toWorld.m[3][0] = container.position.x;
    toWorld.m[3][1] = container.position.y;
    toWorld.m[3][2] = container.position.z;
    const Matrix toLocal = matrixInverse(toWorld);

    const Vec3 d = vec3TransformNormal(ray.direction, toLocal);
    const Vec3 o = vec3TransformCoord(ray.origin, toLocal);

    const Vec3 n = container.upperNormal;
    const Vec3 upRight{container.halfExtentX, container.cornerHeights[kUpRight], container.halfExtentZ};
    GroundHit hit;
    // The plane is unbounded: the point may lie outside the container, and a negative t lies
    // behind the ray's origin.
    hit.t = (dot(n, upRight) - dot(n, o)) / dot(n, d);
    hit.point.x = o.x + hit.t * d.x;
    hit.point.z = o.z + hit.t * d.z;

    if (snapFraction > 0) {
        const float step = container.cellSize / static_cast<float>(snapFraction);
        // A zero or infinite step would make the snapped point NaN.
        if (step > 0.0f && std::isfinite(step)) {
            hit.point.x = snapToStep(hit.point.x, step);
            hit.point.z = snapToStep(hit.point.z, step);
        }
    }
    return hit;
}

} // namespace waygrid
