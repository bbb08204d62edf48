#include "editor/edit_steps.h"

#include "editor/main_window.h"
#include "model/world_history.h"

namespace waygrid {

namespace {

void afterRestore(Editor& editor) {
    // The road test's cells index a grid that may be gone, and the Brush Editor's brush
    // is one of the old world's.
    editor.debugCells.clear();
    editor.brushFields.brush = nullptr;
    editor.brushFields.open = false;
}

} // namespace

EditStep::EditStep(Editor& editor) : editor_(editor) {
    if (editor.history.depth == 0) endDragStep(editor);
    beginStep(editor.world, editor.history);
}

EditStep::~EditStep() { endStep(editor_.world, editor_.history); }

void beginDragStep(Editor& editor) {
    endDragStep(editor);
    if (editor.history.depth > 0) return;
    beginStep(editor.world, editor.history);
    editor.dragStepOpen = true;
}

void endDragStep(Editor& editor) {
    if (!editor.dragStepOpen) return;
    editor.dragStepOpen = false;
    endStep(editor.world, editor.history);
}

bool undoStep(Editor& editor) {
    endDragStep(editor);
    if (editor.history.depth > 0 || !undo(editor.world, editor.history)) return false;
    afterRestore(editor);
    return true;
}

bool redoStep(Editor& editor) {
    endDragStep(editor);
    if (editor.history.depth > 0 || !redo(editor.world, editor.history)) return false;
    afterRestore(editor);
    return true;
}

} // namespace waygrid
