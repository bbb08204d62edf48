#include "view/camera.h"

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
    move.z = input.keyW ? 1.0f : (input.keyS ? -1.0f : 0.0f);
    move.x = input.keyA ? -1.0f : (input.keyD ? 1.0f : 0.0f);

    Matrix rotation = orientation(camera);
    if (move.x != 0.0f || move.z != 0.0f) {
        move = vec3TransformNormal(normalize(move), rotation);
        camera.position = camera.position + move * cameraStep(cameraSpeed);
    }
    buildView(camera, rotation);
}

void rebuildView(Camera& camera) { buildView(camera, orientation(camera)); }

} // namespace waygrid
