/*
 * Draws the main menu bar and makes it work from the keyboard through the "&" marks in the menu
 * texts. The two halves talk through fields of EditorWindow: menuKey sets menuRequest and
 * closeMenus, and the next drawMainMenu acts on them, clears them and records the open drop-down
 * in openMenu for menuKey to read. Picks by mouse and by key both end as a UiCommand::Menu in
 * window.queued, so nothing is executed while drawing.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <SDL_keyboard.h>

#include <cctype>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "editor/main_window.h"
#include "platform/desktop/editor_window.h"
#include "platform/desktop/instruments_panel.h"
#include "platform/sdl/virtual_keys.h"

namespace waygrid {

namespace {

// Bytes in a UTF-8 character, told from its first byte: 'F' (0x46) gives 1, 0xE5 gives 3.
size_t utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Underlines the character after "&" in a label drawn (without its marks) from `textPos`.
void underlineMnemonic(ImVec2 textPos, const char* stored) {
    const char* mark = std::strchr(stored, '&');
    // No line for a text without a mark, a mark at the very end, or "&&".
    if (!mark || mark[1] == '\0' || mark[1] == '&') return;
    std::string before = withoutMnemonic(std::string_view(stored, static_cast<size_t>(mark - stored)));
    const char* letter = mark + 1;
    // The limit to what is left of the text keeps CalcTextSize from reading past the terminator if
    // the last character is cut short.
    size_t length = std::min(utf8Length(static_cast<unsigned char>(*letter)), std::strlen(letter));
    float x0 = textPos.x + ImGui::CalcTextSize(before.c_str()).x;
    float x1 = x0 + ImGui::CalcTextSize(letter, letter + length).x;
    float y = textPos.y + ImGui::GetFontSize();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(x1, y), ImGui::GetColorU32(ImGuiCol_Text));
}

// How far ImGui shifts text down in the current row; the underline needs the same shift. This is
// what imgui_internal.h is included for.
float textBaseOffset() { return ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset; }

// The menu's labels without their marks, made once: frames draw from these.
struct MenuLabels {
    std::vector<std::string> popups;
    // Runs parallel to mainMenu(): items[p][i] is the label of item i in popup p.
    std::vector<std::vector<std::string>> items;
};

const MenuLabels& menuLabels() {
    // Built on the first call and kept, so a later change to the menu's texts would not show.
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

// The letter after "&" as an upper-case virtual-key code, or 0.
int mnemonicKey(const char* stored) {
    // "&File" gives 'F'. Only the first mark counts, and a mark followed by anything but a letter
    // or digit gives 0.
    const char* mark = std::strchr(stored, '&');
    if (!mark || mark[1] == '&' || !std::isalnum(static_cast<unsigned char>(mark[1]))) return 0;
    return std::toupper(static_cast<unsigned char>(mark[1]));
}

} // namespace

bool menuKey(EditorWindow& window, const SDL_KeyboardEvent& key) {
    const std::span<const MenuPopup> menu = mainMenu();
    const int letter = virtualKeyCode(key.keysym.sym);
    if (window.openMenu >= 0 && window.openMenu < static_cast<int>(menu.size())) {
        if (key.keysym.sym == SDLK_ESCAPE) window.closeMenus = true;
        for (const MenuItem& item : menu[window.openMenu].items) {
            // 0 means "no letter" on both sides, so without this test a key with no code would
            // match the first item that has no mnemonic.
            if (letter == 0 || mnemonicKey(item.text) != letter) continue;
            window.queued.push_back({UiCommand::Menu, item.id});
            window.closeMenus = true;
            break;
        }
        return true;
    }
    if (key.keysym.mod & KMOD_CTRL) {
        // Ctrl+Z undoes; Ctrl+Y and Ctrl+Shift+Z redo. Other Ctrl keys still reach the view.
        const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
        if (key.keysym.sym == SDLK_z || key.keysym.sym == SDLK_y) {
            // Shift matters only for Z; Y redoes with or without it.
            const bool redo = key.keysym.sym == SDLK_y || shift;
            window.queued.push_back({UiCommand::Menu, redo ? kMenuRedo : kMenuUndo});
            return true;
        }
    }
    if (!(key.keysym.mod & KMOD_ALT)) return false;
    for (size_t p = 0; p < menu.size(); ++p)
        if (letter != 0 && mnemonicKey(menu[p].text) == letter) window.menuRequest = static_cast<int>(p);
    return true; // keys with Alt belong to the menu bar, never to the view
}

void drawMainMenu(EditorWindow& window) {
    // Returning here leaves menuRequest and closeMenus set, so they wait for a frame that does
    // draw the bar.
    if (!ImGui::BeginMainMenuBar()) return;
    // Top-level entries have their text set in by half the item spacing; the underline is shifted
    // by the same amount.
    const float halfSpacing = IM_FLOOR(ImGui::GetStyle().ItemSpacing.x * 0.5f);
    const MenuLabels& labels = menuLabels();
    const std::span<const MenuPopup> menu = mainMenu();
    int openNow = -1;
    for (size_t p = 0; p < menu.size(); ++p) {
        const MenuPopup& popup = menu[p];
        // Has to be read before BeginMenu, which moves the cursor past the entry.
        ImVec2 at = ImGui::GetCursorScreenPos();
        ImVec2 textPos(at.x + halfSpacing, at.y + textBaseOffset());
        // Must use the same label as BeginMenu below, since ImGui derives the popup's id from it.
        if (window.menuRequest == static_cast<int>(p)) ImGui::OpenPopup(labels.popups[p].c_str());
        bool open = ImGui::BeginMenu(labels.popups[p].c_str());
        underlineMnemonic(textPos, popup.text);
        if (!open) continue;
        openNow = static_cast<int>(p);
        if (window.closeMenus) ImGui::CloseCurrentPopup();
        for (size_t i = 0; i < popup.items.size(); ++i) {
            const MenuItem& item = popup.items[i];
            ImVec2 itemAt = ImGui::GetCursorScreenPos();
            ImVec2 itemText(itemAt.x, itemAt.y + textBaseOffset());
            const char* shortcut = item.id == kMenuUndo   ? "Ctrl+Z"
                                   : item.id == kMenuRedo ? "Ctrl+Y"
                                                          : nullptr;
            if (ImGui::MenuItem(labels.items[p][i].c_str(), shortcut, menuItemChecked(window.editor, item.id),
                                menuItemEnabled(window.editor, item.id)))
                window.queued.push_back({UiCommand::Menu, item.id});
            underlineMnemonic(itemText, item.text);
            if (item.id == kMenuExit) drawRecentMenu(window); // after Exit: the menu's own rows stay put
        }
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
    // A menu told to close counts as closed at once, so keys arriving before the next frame are
    // not taken for it.
    window.openMenu = window.closeMenus ? -1 : openNow;
    window.menuRequest = -1;
    window.closeMenus = false;
}

} // namespace waygrid
