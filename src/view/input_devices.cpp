/*
 * Gathers key and mouse events into one pending state, which poll copies out.
 */
#include "view/input_devices.h"

namespace waygrid {

void noteKey(InputDevices& devices, CameraKey key, bool held) {
    InputState& s = devices.pending;
    switch (key) {
    case CameraKey::LeftShift:
        s.leftShift = held;
        break;
    case CameraKey::W:
        s.keyW = held;
        break;
    case CameraKey::A:
        s.keyA = held;
        break;
    case CameraKey::S:
        s.keyS = held;
        break;
    case CameraKey::D:
        s.keyD = held;
        break;
    }
}

void noteMouseMotion(InputDevices& devices, int32_t dx, int32_t dy) {
    devices.pending.mouseX += dx;
    devices.pending.mouseY += dy;
}

InputState poll(InputDevices& devices) {
    InputState state = devices.pending;
    // Only the motion is cleared: a key held down without new events must still read as held at
    // the next poll.
    devices.pending.mouseX = 0;
    devices.pending.mouseY = 0;
    return state;
}

} // namespace waygrid
