#pragma once

#include <string_view>

namespace waygrid {

struct Editor;

// Virtual-key codes of the keys the main window handles.
enum VirtualKey : int {
    kKeyPageUp = 0x21,
    kKeyPageDown = 0x22,
    kKeyHome = 0x24,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
    kKeyDelete = 0x2E,
    kKeyB = 0x42,
    kKeyC = 0x43,
    kKeyE = 0x45,
    kKeyQ = 0x51,
};

// The camera's speed table (慢, 中, 快), also the step of the keyboard moves.
constexpr float kSpeedSteps[3] = {0.1f, 1.0f, 10.0f};

// "Left", "PageUp", "Q", … → its virtual-key code, or 0.
int findVirtualKey(std::string_view name);
// The script name of a virtual key, or null.
const char* virtualKeyName(int virtualKey);

// A key-down message of the main window: in Select Container the arrows, Page Up/Down, Q
// and E move or turn the selected container (else the selected group); in every action
// Delete deletes, B and C open the Brush and Container Editors and Home looks at the
// selected container (View › Look at Selected Container).
void onKeyDown(Editor& editor, int virtualKey);

} // namespace waygrid
