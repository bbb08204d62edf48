/*
 * Copies the texts of an answer into an editor dialog's buffers and boxes as if they had been
 * typed; parsing and checking wait for the confirm functions.
 */
#include "editor/editor_answer.h"

#include <cstring>

namespace waygrid {

void typeContainerAnswer(ContainerEditorFields& fields, const EditorAnswer& answer) {
    for (const auto& [field, text] : answer) {
        if (field < 0 || field >= kContainerFieldCount) continue;
        // One byte is kept for the terminating zero: a text of 40 bytes is cut to 31.
        const size_t length = text.size() < kFieldTextSize - 1 ? text.size() : kFieldTextSize - 1;
        std::memcpy(fields.text[field], text.data(), length);
        fields.text[field][length] = '\0';
    }
}

void typeBrushAnswer(BrushEditorFields& fields, const EditorAnswer& answer) {
    for (const auto& [field, text] : answer) {
        if (field >= 0 && field < 2 * kBrushEditorPoints) {
            // Field 5 is odd and 5 / 2 is 2, so it is z of point 2.
            char(&buffer)[kFieldTextSize] = field % 2 == 0 ? fields.x[field / 2] : fields.z[field / 2];
            const size_t length = text.size() < kFieldTextSize - 1 ? text.size() : kFieldTextSize - 1;
            std::memcpy(buffer, text.data(), length);
            buffer[length] = '\0';
        } else if (field == kBrushAnswerBoundary) {
            // Any text but "1" clears the box; a box the answer does not name keeps its value.
            fields.boundary = text == "1";
        } else if (field == kBrushAnswerCollide) {
            fields.collide = text == "1";
        } else if (field == kBrushAnswerMakeWayPoints) {
            fields.makeWayPoints = text == "1";
        }
    }
}

} // namespace waygrid
