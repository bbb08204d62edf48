#pragma once

#include "common/d3dx_math.h"
#include "common/vec.h"
#include "view/input_devices.h"

namespace waygrid {

struct Container;

// The free-flying camera of the 3D view. `view` is the inverse of the camera's
// orientation with `position` as translation; `projection` is left-handed and fixed.
struct Camera {
    Camera();

    Vec3 position{0.0f, 100.0f, 0.0f};
    float yaw = 0.0f;   // positive turns the view from +z towards +x
    float pitch = 0.0f; // positive looks down
    float roll = 0.0f;  // never changed
    Matrix view;
    Matrix projection;
};

// World units per frame for the camera speed 0, 1, 2 (慢, 中, 快); the keyboard commands
// that move a container use the same table. Other values give the nearest entry.
float cameraStep(int cameraSpeed);

// One frame: Shift and the mouse turn, W A S D move, then the view is rebuilt.
void update(Camera& camera, const InputState& input, int cameraSpeed);

// Rebuilds `view` from the current pose (for cameras placed directly).
void rebuildView(Camera& camera);

// Places the camera to see the whole of `container`: keeping its heading, it looks down at
// kLookAtPitch onto the container's centre from just far enough for the container (whatever
// its yaw) to fill the view's height.
constexpr float kLookAtPitch = 0.75f;
void lookAt(Camera& camera, const Container& container);

} // namespace waygrid
