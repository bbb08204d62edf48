/*
 * Turns key presses of the main window into editor commands and maps keys to the names used in
 * recorded lines. onKeyDown looks the key up in the name table first, so a key missing there is
 * ignored even if a case exists for it. In Select Container the key then goes to moveSelection
 * inside an undo step, and afterwards the keys with a command of their own are handled.
 */
#include "editor/keyboard.h"

#include "editor/edit_steps.h"
#include "editor/main_window.h"
#include "files/world_commands.h"
#include "model/world.h"
#include "world/container.h"
#include "world/group.h"

namespace waygrid {

namespace {

struct KeyName {
    const char* name;
    int key;
};
constexpr KeyName kKeyNames[] = {
    {"Left", kKeyLeft}, {"Right", kKeyRight},   {"Up", kKeyUp},
    {"Down", kKeyDown}, {"PageUp", kKeyPageUp}, {"PageDown", kKeyPageDown},
    {"Q", kKeyQ},       {"E", kKeyE},           {"Delete", kKeyDelete},
    {"B", kKeyB},       {"C", kKeyC},           {"Home", kKeyHome},
};

// Moves along the world's axes, whatever way the camera or the container faces. A selected
// container wins over a selected group, and with neither nothing changes.
void moveSelection(Editor& editor, int key) {
    World& world = editor.world;
    // A speed outside 0 to 2 falls back to the slowest entry instead of reading past the table.
    const int speed = editor.cameraSpeed >= 0 && editor.cameraSpeed < 3 ? editor.cameraSpeed : 0;
    const float s = kSpeedSteps[speed];
    float d = s * 0.125f;
    float a = 0.19625f;
    // Snapped steps divide by the chosen Quad fraction; before any is chosen the unsnapped
    // steps apply.
    if ((editor.viewFlags & kUseRigidCoordinates) && editor.quadFraction != 0) {
        // At speed 1.0 with fraction 4, a press moves 0.25 and turns 0.3925, a quarter of 1.57.
        // Unsnapped, the same speed moves 0.125 and turns 0.19625; the turn does not depend on the
        // speed.
        d = s / static_cast<float>(editor.quadFraction);
        a = 1.57f / static_cast<float>(editor.quadFraction);
    }
    Vec3 m;
    float t = 0.0f;
    switch (key) {
    case kKeyPageUp:
        m = {0.0f, d, 0.0f};
        break;
    case kKeyPageDown:
        m = {0.0f, -d, 0.0f};
        break;
    case kKeyLeft:
        m = {-d, 0.0f, 0.0f};
        break;
    case kKeyUp:
        m = {0.0f, 0.0f, d};
        break;
    case kKeyRight:
        m = {d, 0.0f, 0.0f};
        break;
    case kKeyDown:
        m = {0.0f, 0.0f, -d};
        break;
    case kKeyE:
        t = a;
        break;
    case kKeyQ:
        t = -a;
        break;
    default:
        // Delete and Home also get here in Select Container and must leave the selection where it
        // is.
        return;
    }
    if (Container* c = world.selectedContainer) {
        c->position = c->position + m;
        c->yaw += t;
    } else if (ContainerGroup* g = world.selectedGroup) {
        translateGroup(*g, m);
        rotateGroup(*g, t);
    }
}

} // namespace

int findVirtualKey(std::string_view name) {
    for (const KeyName& k : kKeyNames)
        if (name == k.name) return k.key;
    return 0;
}

const char* virtualKeyName(int virtualKey) {
    for (const KeyName& k : kKeyNames)
        if (virtualKey == k.key) return k.name;
    return nullptr;
}

void onKeyDown(Editor& editor, int virtualKey) {
    const char* name = virtualKeyName(virtualKey);
    if (!name) return; // keys without a command do nothing
    const std::string line = std::string("key ") + name;
    if (virtualKey == kKeyB || virtualKey == kKeyC) {
        // The editors take this path and return, so that neither a RecordedCommand nor an EditStep
        // is held open while the dialog is up.
        recordDialogOpener(editor, line);
        if (virtualKey == kKeyB)
            openBrushEditor(editor);
        else
            openContainerEditor(editor);
        return;
    }
    RecordedCommand recorded(editor, line);
    if (editor.mouseAction == kSelectContainer) {
        EditStep step(editor);
        moveSelection(editor, virtualKey);
    }
    switch (virtualKey) {
    case kKeyDelete:
        menuCommand(editor, kMenuDelete);
        break;
    case kKeyB:
        openBrushEditor(editor);
        break;
    case kKeyC:
        openContainerEditor(editor);
        break;
    case kKeyHome:
        lookAtSelectedContainer(editor);
        break;
    default:
        break;
    }
}

} // namespace waygrid
