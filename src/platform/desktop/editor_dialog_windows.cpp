#include <imgui.h>

#include <cstdio>

#include "editor/dialogs.h"
#include "platform/desktop/editor_window.h"

namespace waygrid {

namespace {

constexpr float kFieldWidth = 150.0f;
constexpr const char* kOkLabel = "确定";

// The dialog's only button; Enter presses it as the default button of a dialog.
bool okButton() {
    ImGui::Spacing();
    const float width = 90.0f;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
    bool pressed = ImGui::Button(kOkLabel, ImVec2(width, 0.0f));
    return pressed || (!ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)));
}

void drawContainerFields(ContainerEditorFields& fields) {
    if (ImGui::BeginTable("fields", 4, ImGuiTableFlags_SizingFixedFit)) {
        for (int f = 0; f < kFieldName; ++f) {
            if (f % 2 == 0) ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(containerFieldLabel(static_cast<ContainerField>(f)));
            ImGui::TableNextColumn();
            ImGui::PushID(f);
            ImGui::SetNextItemWidth(kFieldWidth);
            ImGui::InputText("##field", fields.text[f], kFieldTextSize);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // The name field has no label of its own.
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##name", fields.text[kFieldName], kFieldTextSize);
}

void drawBrushFields(BrushEditorFields& fields) {
    if (ImGui::BeginTable("points", 3, ImGuiTableFlags_SizingFixedFit)) {
        for (int i = 0; i < kBrushEditorPoints; ++i) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::Text("%d", i);
            ImGui::PushID(i);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(kFieldWidth);
            ImGui::InputText("##x", fields.x[i], kFieldTextSize);
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(kFieldWidth);
            ImGui::InputText("##z", fields.z[i], kFieldTextSize);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Checkbox("Boundary", &fields.boundary);
    ImGui::SameLine();
    ImGui::Checkbox("Collide", &fields.collide);
    ImGui::SameLine();
    ImGui::Checkbox("MakeWayPoints", &fields.makeWayPoints);
}

// One run of a modal editor. In a script session the dialog is shown for a frame, the
// queued answer is typed into it, shown again, and "确定" is pressed; a refused "确定"
// then closes it as it is, since nobody is left to type.
struct EditorDialogRun {
    bool confirmRequested = false;
    bool scripted = false;
    int framesShown = 0;
    std::function<void(Editor&)> answer;
};

void runEditorDialog(EditorWindow& window, const char* caption,
                     std::deque<std::function<void(Editor&)>>& answers,
                     const std::function<void()>& drawFields, bool (*confirm)(Editor&),
                     void (*close)(Editor&)) {
    Editor& editor = window.editor;
    EditorDialogRun run;
    run.scripted = window.services.scripted;
    if (run.scripted && !answers.empty()) {
        run.answer = std::move(answers.front());
        answers.pop_front();
    }
    ModalLayer layer;
    layer.title = uniqueModalTitle(caption);
    // The view stays usable: the editors belong to the control panel, not the main window.
    layer.viewUsable = true;
    // No close box, and Escape does nothing: only "确定" closes an editor.
    layer.closeBox = ModalLayer::CloseBox::None;
    layer.draw = [&](ModalLayer&) {
        drawFields();
        if (okButton()) run.confirmRequested = true;
    };
    layer.afterFrame = [&](ModalLayer& l) {
        if (run.scripted) {
            ++run.framesShown;
            if (run.framesShown == 2 && run.answer) run.answer(editor);
            if (run.framesShown >= 4) run.confirmRequested = true;
        }
        if (!run.confirmRequested) return;
        run.confirmRequested = false;
        if (confirm(editor)) {
            l.open = false;
        } else if (run.scripted) {
            close(editor);
            l.open = false;
        }
    };
    window.runModal(layer);
}

} // namespace

void EditorWindow::showContainerEditor(Editor& target) {
    runEditorDialog(
        *this, "Container Editor", containerAnswers, [&] { drawContainerFields(target.containerFields); },
        confirmContainerEditor, closeContainerEditor);
}

void EditorWindow::showBrushEditor(Editor& target) {
    runEditorDialog(
        *this, "Brush Editor", brushAnswers, [&] { drawBrushFields(target.brushFields); }, confirmBrushEditor,
        closeBrushEditor);
}

} // namespace waygrid
