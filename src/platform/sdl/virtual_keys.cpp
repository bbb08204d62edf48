/*
 * Translates between SDL keycodes and Windows virtual-key codes. The forward direction holds the
 * mapping; the reverse computes letters directly and finds other keys by running candidates
 * through the forward function, so the two agree.
 */
#include "platform/sdl/virtual_keys.h"

#include <SDL_keycode.h>

namespace waygrid {

int virtualKeyCode(int key) {
    // SDL letter keycodes are lower-case ASCII while virtual-key codes are upper-case: SDLK_c
    // gives 0x43.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
        return 0x0D;
    case SDLK_ESCAPE:
        return 0x1B;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    // Left and right modifiers share one code, so the side is lost; the reverse lookup yields the
    // left key.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    default:
        return 0;
    }
}

// Returns the first listed key that maps to the code: 0x74 finds SDLK_F5. A key added to the
// switch above must be listed here too, or its code will give 0.
int sdlKeycodeFor(int virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return SDLK_a + (virtualKey - 'A');
    static constexpr int kOthers[] = {
        SDLK_0,        SDLK_1,         SDLK_2,      SDLK_3,      SDLK_4,      SDLK_5,     SDLK_6,
        SDLK_7,        SDLK_8,         SDLK_9,      SDLK_F1,     SDLK_F2,     SDLK_F3,    SDLK_F4,
        SDLK_F5,       SDLK_F6,        SDLK_F7,     SDLK_F8,     SDLK_F9,     SDLK_F10,   SDLK_F11,
        SDLK_F12,      SDLK_BACKSPACE, SDLK_TAB,    SDLK_RETURN, SDLK_ESCAPE, SDLK_SPACE, SDLK_PAGEUP,
        SDLK_PAGEDOWN, SDLK_END,       SDLK_HOME,   SDLK_LEFT,   SDLK_UP,     SDLK_RIGHT, SDLK_DOWN,
        SDLK_INSERT,   SDLK_DELETE,    SDLK_LSHIFT, SDLK_LCTRL,  SDLK_LALT};
    for (int key : kOthers)
        if (virtualKeyCode(key) == virtualKey) return key;
    return 0;
}

} // namespace waygrid
