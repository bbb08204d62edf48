#pragma once

#include <cstdint>

namespace waygrid {

// What one poll of the keyboard and mouse yields for the camera: the held state of the
// five camera keys and the mouse's relative motion since the previous poll.
struct InputState {
    bool leftShift = false;
    bool keyW = false;
    bool keyA = false;
    bool keyS = false;
    bool keyD = false;
    int32_t mouseX = 0; // relative motion in mouse counts
    int32_t mouseY = 0;
};

enum class CameraKey : uint8_t { LeftShift, W, A, S, D };

// The input devices for sources that deliver events (key transitions, motion deltas)
// rather than a polled state: events between two polls are gathered here, and `poll`
// hands them over as one state, the motion of all of them as one relative step.
struct InputDevices {
    InputState pending;
};

void noteKey(InputDevices& devices, CameraKey key, bool held);
void noteMouseMotion(InputDevices& devices, int32_t dx, int32_t dy);
// The current key state and the motion gathered since the previous poll, which starts
// again from zero.
InputState poll(InputDevices& devices);

} // namespace waygrid
