/*
 * Implements message boxes, progress, clocks and file choices, with the visible parts drawn as
 * ImGui layers through the modal host. A box or chooser hands the host a layer whose draw callback
 * ends it by clearing its open flag; the calling method then reads the result from locals the
 * callback captured. In a scripted session no modal loop is entered here: messages linger while
 * the caller goes on, and file answers come from a queue. Progress keeps its clock between calls
 * until progressDone resets it.
 */
#include "platform/sdl/sdl_services.h"

#include <SDL.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/headless_services.h"
#include "platform/sdl/file_chooser.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace waygrid {

namespace {

void drawMessage(ModalLayer& layer, const std::string& text) {
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::Spacing();
    float width = 80.0f;
    float avail = ImGui::GetContentRegionAvail().x;
    // With 200 pixels free the button moves right by (200 - 80) / 2 = 60; in a box of 80 or less
    // it stays at the left.
    if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
    // The focus request applies to the next widget, so it must stand directly before the OK
    // button.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    // Enter and Escape answer a box that has only OK, as its close box does.
    if (ImGui::Button("OK", ImVec2(width, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
        layer.open = false;
}

} // namespace

void SdlServices::messageBox(std::string_view text, std::optional<std::string_view> caption) {
    // A missing and an empty caption both give the default title; the scripted message below keeps
    // the difference.
    std::string captionText = caption && !caption->empty() ? std::string(*caption) : kDefaultMessageCaption;
    auto layer = std::make_unique<ModalLayer>();
    layer->title = uniqueModalTitle(captionText);
    // The callback owns a copy of the text: a lingering layer outlives this call, and perhaps the
    // storage behind the view.
    layer->draw = [body = std::string(text)](ModalLayer& l) { drawMessage(l, body); };
    layer->closeBox = ModalLayer::CloseBox::Closes;
    if (scripted) {
        HeadlessServices::Message message{std::string(text),
                                          caption ? std::optional<std::string>(*caption) : std::nullopt};
        if (echo) {
            std::fprintf(echo, "%s\n", HeadlessServices::formatMessage(message).c_str());
            std::fflush(echo);
        }
        host_.showLingering(std::move(layer));
        return;
    }
    host_.runModal(*layer);
}

// The first report only starts the clock. With reports at 0, 480, 510, 540 and 570 ms, the bar is
// drawn at 510 and 570: 480 is too early, and 540 comes only 30 ms after a drawing.
void SdlServices::progress(std::string_view command, double fraction) {
    const uint32_t now = tickCount();
    if (!progressStart_) {
        progressStart_ = now;
        progressDrawn_ = now;
        return;
    }
    // Unsigned subtraction keeps both intervals right when the tick count wraps past zero.
    if (now - *progressStart_ < 500 || now - progressDrawn_ < 50) return;
    progressDrawn_ = now;
    char percent[16];
    // The cast cuts the fraction off: 0.456 shows as 45 %.
    std::snprintf(percent, sizeof percent, " %d %%", static_cast<int>(fraction * 100.0));
    host_.drawProgress(std::string(command) + percent, fraction);
}

// Keeps the low 32 bits of a fast counter, so the value wraps, and its rate depends on the
// platform.
uint32_t SdlServices::timeStampTicks() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<uint32_t>(__rdtsc());
#else
    return static_cast<uint32_t>(SDL_GetPerformanceCounter());
#endif
}

// Milliseconds of the monotonic clock (since boot), not since SDL started: the random seed
// taken at start-up must differ from run to run.
uint32_t SdlServices::tickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast makes the count wrap after about 49.7 days, so compare ticks by subtraction.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SdlServices::sleepMs(uint32_t ms) { SDL_Delay(ms); }

std::optional<std::string> SdlServices::fileDialog(FileDialog kind, const std::string& initialPath) {
    if (scripted) {
        // An entry that holds no path cancels just as an empty queue does.
        if (fileAnswers.empty()) return std::nullopt;
        std::optional<std::string> answer = std::move(fileAnswers.front());
        fileAnswers.pop_front();
        return answer;
    }
    FileChooser chooser;
    const bool save = kind != FileDialog::Open;
    const FileType& type = kind == FileDialog::Record ? kSessionScripts : kWorldFiles;
    // The flag is tested first, so with it set no native chooser is even tried.
    if (noNativeChooser || !openFileChooser(chooser, save, initialPath, window_.window, type))
        return promptForPath(kind, initialPath);
    ModalLayer waiting;
    waiting.title = uniqueModalTitle(save ? "Save As" : "Open");
    // The chooser is captured by reference and polled once per drawn frame, so it must stay alive
    // until runModal returns.
    waiting.draw = [&chooser](ModalLayer& l) {
        ImGui::TextUnformatted("Choose the file in the file dialog.");
        pumpFileChooser(chooser);
        if (chooser.done) l.open = false;
    };
    host_.runModal(waiting);
    closeFileChooser(chooser);
    // The path is read after closing, so closeFileChooser has to leave that field intact.
    return chooser.path;
}

// The path asked in the window itself, where no desktop file chooser can open.
std::optional<std::string> SdlServices::promptForPath(FileDialog kind, const std::string& initialPath) {
    const bool save = kind != FileDialog::Open;
    const FileType& type = kind == FileDialog::Record ? kSessionScripts : kWorldFiles;
    char buffer[1024] = {};
    // Copies at most 1023 bytes; the zeroed last byte keeps the buffer terminated when a longer
    // path is cut.
    std::strncpy(buffer, initialPath.c_str(), sizeof buffer - 1);
    std::optional<std::string> answer;
    std::string confirmFor; // the existing file the user was asked to replace
    std::string problem;
    ModalLayer prompt;
    prompt.title = uniqueModalTitle(save ? "Save As" : "Open");
    prompt.draw = [&](ModalLayer& l) {
        ImGui::TextUnformatted(type.name);
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(480.0f);
        bool enter = ImGui::InputText("##path", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
        std::string path = withDefaultExtension(buffer, type.extension);
        // Consent to replace holds for one exact path; editing the name withdraws it.
        if (!confirmFor.empty() && confirmFor != path) confirmFor.clear();
        if (!confirmFor.empty())
            ImGui::Text("%s already exists. Press OK again to replace it.", confirmFor.c_str());
        if (!problem.empty()) ImGui::TextUnformatted(problem.c_str());
        // Enter is the default button whether or not the field still has the keyboard.
        bool ok = ImGui::Button("OK", ImVec2(80, 0)) || enter ||
                  (!ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)));
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(80, 0))) l.open = false;
        if (!ok) return;
        // The error_code overloads return false on failure instead of throwing out of the draw
        // callback.
        std::error_code ec;
        // Tests the typed text, since path has already been through withDefaultExtension.
        if (buffer[0] == '\0') {
            problem = "Type the path of a file.";
        } else if (!save && !std::filesystem::is_regular_file(path, ec)) {
            problem = "There is no file " + path + ".";
        } else if (save && std::filesystem::exists(path, ec) && confirmFor != path) {
            // The first OK on an existing file only records its path; a second OK with the same
            // path falls through to the last branch.
            confirmFor = path;
            problem.clear();
        } else {
            answer = path;
            l.open = false;
        }
    };
    host_.runModal(prompt);
    return answer;
}

} // namespace waygrid
