#pragma once

// The headless editor in its start-up state, with a dialog host that records what opened
// and answers with prepared texts.

#include <gtest/gtest.h>

#include <functional>

#include "editor/dialogs.h"
#include "editor/main_window.h"
#include "editor/mouse_editing.h"
#include "support/fixtures.h"

namespace waygrid::test {

struct RecordingDialogs : DialogHost {
    int containerEditors = 0;
    int brushEditors = 0;
    // Run on the open dialog's fields before "确定"; nothing is confirmed when unset.
    std::function<void(Editor&)> onContainerEditor;
    std::function<void(Editor&)> onBrushEditor;
    bool lastConfirmResult = false;

    void showContainerEditor(Editor& editor) override {
        ++containerEditors;
        if (onContainerEditor) {
            onContainerEditor(editor);
            lastConfirmResult = confirmContainerEditor(editor);
        }
    }
    void showBrushEditor(Editor& editor) override {
        ++brushEditors;
        if (onBrushEditor) {
            onBrushEditor(editor);
            lastConfirmResult = confirmBrushEditor(editor);
        }
    }
};

class EditorTest : public ::testing::Test {
protected:
    TestWorld t;
    World& world = t.world;
    Editor editor{t.world};
    RecordingDialogs dialogs;

    EditorTest() {
        editor.dialogs = &dialogs;
        startEditor(editor);
    }

    Container& defaultContainer() { return *world.containers.at(0); }
    void selectContainer(Container& c) {
        world.selectedContainer = &c;
        c.flags |= kContainerSelected;
    }
    void click(float x, float z) {
        leftButtonPressed(editor, rayDownOnto(x, z));
        leftButtonReleased(editor);
    }
};

inline void setField(char (&text)[kFieldTextSize], const char* value) {
    std::snprintf(text, kFieldTextSize, "%s", value);
}

} // namespace waygrid::test
