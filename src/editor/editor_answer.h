#pragma once

#include <string>
#include <utility>
#include <vector>

#include "editor/dialogs.h"

namespace waygrid {

// The texts a script types into an editor dialog's fields. Container Editor: field index
// (ContainerField). Brush Editor: 2i and 2i + 1 for point i's x and z, then the boxes.
enum BrushAnswerField : int {
    kBrushAnswerBoundary = 2 * kBrushEditorPoints,
    kBrushAnswerCollide,
    kBrushAnswerMakeWayPoints,
};
using EditorAnswer = std::vector<std::pair<int, std::string>>;

// Types an answer into the open editor's fields (texts cut to the 32-byte buffers).
void typeContainerAnswer(ContainerEditorFields& fields, const EditorAnswer& answer);
void typeBrushAnswer(BrushEditorFields& fields, const EditorAnswer& answer);

} // namespace waygrid
