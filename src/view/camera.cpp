/*
 * Turns input or a container's bounds into a camera pose, and the pose into the view matrix. Both
 * update and lookAt end by inverting the camera's placement in the world, so the view matches the
 * pose again; code that writes the pose directly has to call rebuildView itself.
 */
#include "view/camera.h"

#include <algorithm>
#include <cmath>

#include "world/container.h"

namespace waygrid {

namespace {

constexpr float kSpeedTable[3] = {0.1f, 1.0f, 10.0f};

Matrix orientation(const Camera& camera) {
    return matrixRotationYawPitchRoll(camera.yaw, camera.pitch, camera.roll);
}

void buildView(Camera& camera, Matrix rotation) {
    rotation.m[3][0] = camera.position.x;
    rotation.m[3][1] = camera.position.y;
    rotation.m[3][2] = camera.position.z;
    camera.view = matrixInverse(rotation);
}

} // namespace

Camera::Camera() : projection(matrixPerspectiveFovLH(1.0f, 1.33f, 1.0f, 65536.0f)) { rebuildView(*this); }

float cameraStep(int cameraSpeed) {
    if (cameraSpeed <= 0) return kSpeedTable[0];
    if (cameraSpeed >= 2) return kSpeedTable[2];
    return kSpeedTable[cameraSpeed];
}

void update(Camera& camera, const InputState& input, int cameraSpeed) {
    if (input.leftShift) {
        camera.yaw += static_cast<float>(input.mouseX) / 256.0f;
        camera.pitch += static_cast<float>(input.mouseY) / 256.0f;
    }
    Vec3 move;
    // W wins over S and A over D when both are held.
    move.z = input.keyW ? 1.0f : (input.keyS ? -1.0f : 0.0f);
    move.x = input.keyA ? -1.0f : (input.keyD ? 1.0f : 0.0f);

    Matrix rotation = orientation(camera);
    // A zero vector has no direction to normalise. W with D gives (1, 0, 1), scaled to about
    // (0.71, 0, 0.71), so a diagonal is no faster.
    if (move.x != 0.0f || move.z != 0.0f) {
        move = vec3TransformNormal(normalize(move), rotation);
        camera.position = camera.position + move * cameraStep(cameraSpeed);
    }
    buildView(camera, rotation);
}

void rebuildView(Camera& camera) { buildView(camera, orientation(camera)); }

void lookAt(Camera& camera, const Container& container) {
    // The vertical field of view is 1 radian: a sphere of radius r around the centre fills
    // it from r / sin(0.5). Tiny containers are still seen from beyond the near plane.
    constexpr float kHalfFov = 0.5f;
    constexpr float kMinDistance = 2.0f;
    const float* h = container.cornerHeights;
    const float low = std::min({h[0], h[1], h[2], h[3]});
    const float high = std::max({h[0], h[1], h[2], h[3]});
    const float rise = high - low;
    const float radius = 0.5f * std::sqrt(container.extentX * container.extentX +
                                          container.extentZ * container.extentZ + rise * rise);
    // Extents of 60 by 80 on level ground give radius 50 and distance about 104. The minimum takes
    // over below a radius of about 0.96.
    const float distance = std::max(radius / std::sin(kHalfFov), kMinDistance);
    const Vec3 centre = container.position + Vec3{0.0f, (low + high) * 0.5f, 0.0f};
    const float across = distance * std::cos(kLookAtPitch);
    camera.pitch = kLookAtPitch;
    camera.roll = 0.0f;
    // Steps back from the centre against the view direction: at yaw 0 the camera stands towards -z
    // and above.
    camera.position = centre + Vec3{-std::sin(camera.yaw) * across, distance * std::sin(kLookAtPitch),
                                    -std::cos(camera.yaw) * across};
    rebuildView(camera);
}

} // namespace waygrid
