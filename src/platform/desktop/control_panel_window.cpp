/*
 * Draws the editor's side panel anew in each frame with ImGui: two list boxes, the speed buttons
 * in a hand-drawn frame, and further toggles. Clicks on these change nothing while drawing; each
 * is pushed onto window.queued, and handleQueuedCommands acts on it outside the drawing. The marks
 * therefore come from the editor's state, not from ImGui. One value lasts from frame to frame:
 * panelRowsHeight, measured at the end of a pass to size the lists in the next.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/dialogs.h"
#include "editor/main_window.h"
#include "platform/desktop/editor_window.h"
#include "platform/desktop/instruments_panel.h"

namespace waygrid {

namespace {

// An unsorted list box: a click on an entry (again, if it is already selected) queues the
// selection step for that index.
void listBox(EditorWindow& window, const char* id, const std::vector<std::string>& names, int selection,
             UiCommand::Kind kind, float height) {
    // EndListBox may only follow a BeginListBox that returned true, so a clipped list returns
    // here. The width -FLT_MIN stretches the box to the right edge.
    if (!ImGui::BeginListBox(id, ImVec2(-FLT_MIN, height))) return;
    for (size_t i = 0; i < names.size(); ++i) {
        // The index serves as ID, so entries with equal names stay separate items.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(names[i].c_str(), static_cast<int>(i) == selection))
            window.queued.push_back({kind, static_cast<int>(i)});
        ImGui::PopID();
    }
    ImGui::EndListBox();
}

void checkBox(EditorWindow& window, PanelControl control, bool shown) {
    bool value = shown; // the mark shows the panel's state; a click only queues the toggle
    if (ImGui::Checkbox(panelControlLabel(control), &value))
        window.queued.push_back({UiCommand::Panel, control});
}

void radioButton(EditorWindow& window, PanelControl control, bool shown) {
    // RadioButton also returns true for a click on the button already marked, so that click is
    // queued too.
    if (ImGui::RadioButton(panelControlLabel(control), shown))
        window.queued.push_back({UiCommand::Panel, control});
}

void nextRadioButton(EditorWindow& window, PanelControl control, bool shown) {
    sameLineIfRoom(toggleWidth(panelControlLabel(control)));
    radioButton(window, control, shown);
}

} // namespace

// Call it between two items: it measures from the right edge of the last item drawn and decides
// where the next one goes. With that edge at 200, spacing 8 and width 90, the next item would end
// at 298: a limit of 298 or more keeps it on the row, a smaller one wraps it.
void sameLineIfRoom(float width) {
    const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
    const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (right <= limit) ImGui::SameLine();
}

// A toggle is a square of frame height plus its label. With frame height 19, inner spacing 4 and a
// 50 wide text that is 73; with no visible text it is 19. Passing true leaves out anything after
// "##", which ImGui does not show.
float toggleWidth(const char* label) {
    const float text = ImGui::CalcTextSize(label, nullptr, true).x;
    return ImGui::GetFrameHeight() + (text > 0.0f ? ImGui::GetStyle().ItemInnerSpacing.x + text : 0.0f);
}

void drawControlPanel(EditorWindow& window) {
    syncLists(window.editor.lists, window.world);
    const Editor& editor = window.editor;
    const ControlPanel& panel = editor.panel;
    ImGui::SetNextWindowPos(
        ImVec2(static_cast<float>(kViewWidth), static_cast<float>(window.sdl.menuBarHeight)));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(panelWidth(window.sdl)),
                                    static_cast<float>(windowHeight(window.sdl) - window.sdl.menuBarHeight)));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    // End is due even when Begin returns false. The early return leaves panelRowsHeight as last
    // measured.
    if (!ImGui::Begin("Ctrl Panel", nullptr, flags)) {
        ImGui::End();
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // Two lists share what the other rows (as wrapped in the last frame) leave, each keeping
    // a few entries; where even that does not fit the panel scrolls.
    const float top = ImGui::GetCursorPosY();
    const float minList = ImGui::GetTextLineHeightWithSpacing() * 4.0f + style.FramePadding.y * 2.0f;
    // With 600 available and rows of 301, half of 299 is 149.5, floored to 149, less 1 gives 148.
    // Both lists then take 296, just under the space left, so rounding cannot cause a scroll bar.
    const float listHeight = std::max(
        minList, std::floor((ImGui::GetContentRegionAvail().y - window.panelRowsHeight) * 0.5f) - 1.0f);

    listBox(window, "##groups", editor.lists.groupNames, editor.lists.groupSelection, UiCommand::GroupList,
            listHeight);

    // The group box "Camera Move Speed" around the three speed buttons.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Taken before the buttons are laid out; the bottom edge is read after them, because wrapping
    // decides how many rows the frame encloses.
    const ImVec2 boxTop = ImGui::GetCursorScreenPos();
    const float boxWidth = ImGui::GetContentRegionAvail().x;
    const char* boxLabel = "Camera Move Speed";
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetFontSize() * 0.5f + style.ItemSpacing.y));
    ImGui::Indent(style.ItemSpacing.x * 1.5f);
    radioButton(window, kPanelSlow, panel.speedButton == 0);
    nextRadioButton(window, kPanelMedium, panel.speedButton == 1);
    nextRadioButton(window, kPanelFast, panel.speedButton == 2);
    ImGui::Unindent(style.ItemSpacing.x * 1.5f);
    const float boxBottom = ImGui::GetCursorScreenPos().y;
    const float labelY = boxTop.y;
    const float lineY = labelY + ImGui::GetFontSize() * 0.5f;
    const ImVec2 labelSize = ImGui::CalcTextSize(boxLabel);
    const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
    const float labelX = boxTop.x + style.ItemSpacing.x;
    // The top edge is drawn in two pieces, leaving a gap of 2 pixels on either side of the label.
    draw->AddLine(ImVec2(boxTop.x, lineY), ImVec2(labelX - 2.0f, lineY), border);
    draw->AddLine(ImVec2(labelX + labelSize.x + 2.0f, lineY), ImVec2(boxTop.x + boxWidth, lineY), border);
    draw->AddLine(ImVec2(boxTop.x, lineY), ImVec2(boxTop.x, boxBottom), border);
    draw->AddLine(ImVec2(boxTop.x + boxWidth, lineY), ImVec2(boxTop.x + boxWidth, boxBottom), border);
    draw->AddLine(ImVec2(boxTop.x, boxBottom), ImVec2(boxTop.x + boxWidth, boxBottom), border);
    draw->AddText(ImVec2(labelX, labelY), ImGui::GetColorU32(ImGuiCol_Text), boxLabel);
    ImGui::Dummy(ImVec2(0.0f, style.ItemSpacing.y));

    checkBox(window, kPanelRigidCoordinates, panel.rigidCoordinatesChecked);
    radioButton(window, kPanelQuad8, panel.quadButton == 0);
    nextRadioButton(window, kPanelQuad4, panel.quadButton == 1);
    nextRadioButton(window, kPanelQuad2, panel.quadButton == 2);
    checkBox(window, kPanelHideUnselected, panel.hideUnselectedChecked);
    checkBox(window, kPanelWireFrame, panel.wireFrameChecked);

    listBox(window, "##containers", editor.lists.containerNames, editor.lists.containerSelection,
            UiCommand::ContainerList, listHeight);
    drawInstrumentsGroup(window);
    // Subtracts the spacing ImGui adds after the last item, and both lists, so only the other rows
    // remain. With top 30, cursor 631, spacing 4 and lists of 148 that is 301.
    window.panelRowsHeight = ImGui::GetCursorPosY() - top - style.ItemSpacing.y - listHeight * 2.0f;
    ImGui::End();
}

void drawPropertiesPanel(EditorWindow& window) {
    // Exists from start-up to exit and is never shown.
    PropertiesPanel& properties = window.properties;
    if (!properties.visible) return;
    static constexpr const char* kLabels[7] = {"LEFT", "RIGHT", "UP", "DOWN", "BACK", "FRONT", "Yaw"};
    if (ImGui::Begin("属性", &properties.visible, ImGuiWindowFlags_AlwaysAutoResize)) {
        // sizeof gives the capacity only while each field is a char array; for a pointer it would
        // give the pointer's size.
        for (int i = 0; i < 7; ++i)
            ImGui::InputText(kLabels[i], properties.fields[i], sizeof properties.fields[i]);
    }
    ImGui::End();
}

} // namespace waygrid
