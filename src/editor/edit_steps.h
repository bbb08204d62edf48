#pragma once

namespace waygrid {

struct Editor;

// One editor command as one undo step: begun when made, ended when it goes. A drag (the
// left button from press to release) is one step of its own, ended at the release or by
// the next command.
class EditStep {
public:
    explicit EditStep(Editor& editor);
    ~EditStep();
    EditStep(const EditStep&) = delete;
    EditStep& operator=(const EditStep&) = delete;

private:
    Editor& editor_;
};

void beginDragStep(Editor& editor);
void endDragStep(Editor& editor);

// Edit › Undo and Edit › Redo: the world as it was before the last step, or after the
// step undone last. Editing aids that name cells or items of the old world are dropped.
bool undoStep(Editor& editor);
bool redoStep(Editor& editor);

} // namespace waygrid
