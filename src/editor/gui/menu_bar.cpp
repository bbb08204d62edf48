/*
 * Draws the main menu bar from the table of mainMenu() and puts the id of a chosen item into
 * window.queued instead of running the command during drawing. The table's texts mark a letter
 * with "&"; the labels are drawn without the mark and the letter is underlined by hand. For that,
 * each text position is worked out before the widget is drawn, since drawing moves the cursor.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "editor/gui/editor_window.h"
#include "editor/gui/instruments_panel.h"
#include "editor/main_window.h"

namespace waygrid {

namespace {

// Bytes of a UTF-8 character, told from its first byte: 0x41 gives 1, 0xE6 gives 3. It must not be
// given a byte from the middle of a character.
size_t utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Underlines the character after "&" in a label drawn (without its marks) from `textPos`.
void underlineMnemonic(ImVec2 textPos, const char* stored) {
    const char* mark = std::strchr(stored, '&');
    // Only the first "&" is looked at; at the end of the text or doubled, it underlines nothing.
    if (!mark || mark[1] == '\0' || mark[1] == '&') return;
    // Measured without marks, as the label is drawn, so the line starts under the right letter.
    std::string before = withoutMnemonic(std::string_view(stored, static_cast<size_t>(mark - stored)));
    const char* letter = mark + 1;
    // Keeps a character cut short at the end of the text from being read past its terminating
    // zero.
    size_t length = std::min(utf8Length(static_cast<unsigned char>(*letter)), std::strlen(letter));
    float x0 = textPos.x + ImGui::CalcTextSize(before.c_str()).x;
    float x1 = x0 + ImGui::CalcTextSize(letter, letter + length).x;
    float y = textPos.y + ImGui::GetFontSize();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(x1, y), ImGui::GetColorU32(ImGuiCol_Text));
}

float textBaseOffset() { return ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset; }

// The menu's labels without their marks, made once: frames draw from these.
struct MenuLabels {
    std::vector<std::string> popups;
    std::vector<std::vector<std::string>> items;
};

const MenuLabels& menuLabels() {
    // Built at the first call and kept, with the same indices as mainMenu(): items[p][i] belongs
    // to item i of popup p.
    static const MenuLabels labels = [] {
        MenuLabels l;
        for (const MenuPopup& popup : mainMenu()) {
            l.popups.push_back(withoutMnemonic(popup.text));
            l.items.emplace_back();
            for (const MenuItem& item : popup.items)
                l.items.back().push_back(withoutMnemonic(item.text));
        }
        return l;
    }();
    return labels;
}

} // namespace

void drawMainMenu(EditorWindow& window) {
    if (!ImGui::BeginMainMenuBar()) return;
    const float halfSpacing = IM_FLOOR(ImGui::GetStyle().ItemSpacing.x * 0.5f);
    const MenuLabels& labels = menuLabels();
    const std::span<const MenuPopup> menu = mainMenu();
    for (size_t p = 0; p < menu.size(); ++p) {
        const MenuPopup& popup = menu[p];
        ImVec2 at = ImGui::GetCursorScreenPos();
        ImVec2 textPos(at.x + halfSpacing, at.y + textBaseOffset());
        bool open = ImGui::BeginMenu(labels.popups[p].c_str());
        underlineMnemonic(textPos, popup.text);
        // EndMenu may only follow a BeginMenu that returned true.
        if (!open) continue;
        for (size_t i = 0; i < popup.items.size(); ++i) {
            const MenuItem& item = popup.items[i];
            ImVec2 itemAt = ImGui::GetCursorScreenPos();
            ImVec2 itemText(itemAt.x, itemAt.y + textBaseOffset());
            if (ImGui::MenuItem(labels.items[p][i].c_str(), nullptr, menuItemChecked(window.editor, item.id)))
                window.queued.push_back({UiCommand::Menu, item.id});
            underlineMnemonic(itemText, item.text);
            if (item.id == kMenuExit) drawRecentMenu(window); // after Exit: the menu's own rows stay put
        }
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

} // namespace waygrid
