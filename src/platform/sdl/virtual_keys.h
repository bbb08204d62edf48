#pragma once

namespace waygrid {

// The Windows virtual-key code of an SDL key (SDL_Keycode), as the editor's key commands
// expect them; 0 for keys that have none.
int virtualKeyCode(int sdlKeycode);
// The SDL key of a virtual-key code (the inverse of the above); 0 when there is none.
int sdlKeycodeFor(int virtualKey);

} // namespace waygrid
