#pragma once

#include <SDL_events.h>

#include <bitset>
#include <cstdint>

namespace waygrid {

// Which window events one ImGui frame may take. ImGui 1.86 reads key and button states once
// a frame and, in a text field, inserts the frame's characters before it acts on its keys:
// a key pressed and released within one frame, or a character typed after a key of the same
// frame, would be lost or reordered. So a frame takes events in order until the next one
// would change a key a second time, or bring a character or key after a key change or a
// button press of the same frame; that event and the rest wait for the next frame.
// A repeated key-down counts as a change: SDL reports a release and press that come at the
// same instant (quick typing) as a repeat, and a text field must see it as a new press.
struct InputFrame {
    std::bitset<SDL_NUM_SCANCODES> keysChanged;
    bool anyKeyChanged = false;
    bool buttonPressed = false;

    // Whether `event` still belongs to this frame.
    bool admits(const SDL_Event& event) const;
    // Notes an event this frame took.
    void take(const SDL_Event& event);
    void clear() { *this = InputFrame{}; }
};

} // namespace waygrid
