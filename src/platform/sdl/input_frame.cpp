/*
 * Gathers the events of one frame: the caller asks `admits` first and reports each accepted event
 * to `take`, whose flags decide the following answers.
 */
#include "platform/sdl/input_frame.h"

namespace waygrid {

namespace {

bool changesKey(const SDL_Event& event) { return event.type == SDL_KEYUP || event.type == SDL_KEYDOWN; }

// Guards the bitset, whose test and set throw on an index out of range.
bool validScancode(const SDL_Event& event) {
    return event.key.keysym.scancode >= 0 && event.key.keysym.scancode < SDL_NUM_SCANCODES;
}

} // namespace

bool InputFrame::admits(const SDL_Event& event) const {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (buttonPressed) return false;
        // Different keys may share a frame: A down, B down passes, but A down, A up is split.
        return !(validScancode(event) && keysChanged.test(event.key.keysym.scancode));
    case SDL_TEXTINPUT:
        return !anyKeyChanged && !buttonPressed;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // A press and its release in one frame still click (the backend latches presses).
        return true;
    default:
        return true;
    }
}

void InputFrame::take(const SDL_Event& event) {
    if (changesKey(event)) {
        anyKeyChanged = true;
        if (validScancode(event)) keysChanged.set(event.key.keysym.scancode);
    } else if (event.type == SDL_MOUSEBUTTONDOWN) {
        buttonPressed = true;
    }
}

} // namespace waygrid
