/*
 * Shows the editor's instruments as widgets in the control panel and as two windows over the view,
 * and applies what the user does with them. Apart from the log window's close box and Clear
 * button, which act during the frame, a click only appends a UiCommand to window.queued, and
 * handleInstrumentCommand carries it out later. Keys skip that queue and act at once in
 * instrumentKey. Dropped files take two steps: noteDroppedFile stores the path, and
 * openDroppedFiles opens it once no modal layer is in the way.
 */
#include "platform/desktop/instruments_panel.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "editor/instruments.h"
#include "editor/unit_inspector.h"
#include "platform/desktop/editor_window.h"
#include "units/move_entity.h"

namespace waygrid {

namespace {

constexpr ImU32 kAiColour = IM_COL32(255, 140, 40, 255);
constexpr ImU32 kRenderColour = IM_COL32(80, 200, 255, 255);
constexpr float kGraphWidth = 600.0f; // two pixels a frame
constexpr float kGraphHeight = 110.0f;
constexpr float kOverlayMargin = 10.0f;

// The control travels as the command's plain int value; handleInstrumentCommand casts it back to
// InstrumentControl.
void queueInstrument(EditorWindow& window, InstrumentControl control) {
    window.queued.push_back({UiCommand::Instrument, control});
}

// ImGui flips only the local copy, which is then thrown away. The box shows its new state once the
// queued command has run and a later frame reads the editor again.
void instrumentCheckBox(EditorWindow& window, InstrumentControl control) {
    bool value = instrumentControlChecked(window.editor, control); // a click only queues the toggle
    if (ImGui::Checkbox(instrumentControlLabel(window.editor, control), &value))
        queueInstrument(window, control);
}

void inspectorLines(const Editor& editor) {
    const World& world = editor.world;
    const std::optional<UnitInspection> i = inspectSelectedUnit(world);
    if (!i) {
        ImGui::TextDisabled("No unit selected");
        ImGui::TextDisabled("(Select Unit, then click one)");
        // Two blank rows bring this branch to four, as many as the filled form prints, so the
        // widgets below keep their place when a unit is selected or let go (unless the order line
        // wraps).
        ImGui::TextUnformatted("");
        ImGui::TextUnformatted("");
        return;
    }
    ImGui::Text("Unit %d  container %d  %s", i->serial, i->container, unitStateName(i->state));
    if (i->headingValid)
        ImGui::Text("pos %.2f, %.2f  heading %.2f, %.2f", static_cast<double>(i->position.x),
                    static_cast<double>(i->position.z), static_cast<double>(i->heading.x),
                    static_cast<double>(i->heading.z));
    else
        ImGui::Text("pos %.2f, %.2f  heading none", static_cast<double>(i->position.x),
                    static_cast<double>(i->position.z));
    ImGui::Text("path %zu points  route %zu part lines", i->pathPoints, i->routePartLines);
    // With no selected unit, or one the stuck watch has no order for, `order` stays empty and the
    // disabled line below is printed instead.
    const MoveEntity* unit = world.selectedItem.unit();
    const std::optional<OrderProgress> order =
        unit ? orderProgressOf(editor.instruments.stuckWatch, world, *unit) : std::nullopt;
    if (order)
        ImGui::TextWrapped("order %d frames ago  %.0f %% of the way  %d frames without progress",
                    order->framesSinceOrder, static_cast<double>(order->progress) * 100.0,
                    order->framesWithoutProgress);
    else
        ImGui::TextDisabled("no order seen since the last reset");
}

void navigationLines(EditorWindow& window) {
    const Instruments& instruments = window.editor.instruments;
    ImGui::Separator();
    ImGui::TextUnformatted("Navigation");
    instrumentCheckBox(window, kInstrumentNavLinks);
    sameLineIfRoom(toggleWidth(instrumentControlLabel(window.editor, kInstrumentNavGraph)));
    instrumentCheckBox(window, kInstrumentNavGraph);
    instrumentCheckBox(window, kInstrumentNavHeat);
    const char* resetLabel = instrumentControlLabel(window.editor, kInstrumentNavReset);
    // A button is as wide as its text plus the frame padding on both sides; sameLineIfRoom needs
    // that width before the button is drawn.
    sameLineIfRoom(ImGui::CalcTextSize(resetLabel).x + ImGui::GetStyle().FramePadding.x * 2.0f);
    if (ImGui::Button(resetLabel)) queueInstrument(window, kInstrumentNavReset);
    // Both totals are summed afresh each frame from the per-spot and per-warning counts, so there
    // is no running total to keep in step with a reset.
    int stuck = 0;
    for (const HeatSpot& spot : instruments.navRecord.heat.spots)
        stuck += spot.stuck;
    int warnings = 0;
    for (const WarningCount& w : instruments.navRecord.warnings)
        warnings += w.count;
    ImGui::TextWrapped("%d stuck, %d warnings since the reset", stuck, warnings);
}

// The largest of both series, rounded up to 1, 2 or 5 times a power of ten.
float graphScale(float maximum) {
    // Also the smallest result: a maximum of 0 gives 0.01, so the caller can divide by the scale
    // even before there are samples.
    float scale = 0.01f;
    // Tries 1, 2 and 5 times each power of ten in rising order, so the first that reaches the
    // maximum is the tightest. For 3 the scale climbs 0.01, 0.1, 1; then 2 is too small and 5 is
    // returned. For 7 both 2 and 5 fail, the scale becomes 10 and the loop ends.
    while (scale < maximum) {
        if (scale * 2.0f >= maximum) return scale * 2.0f;
        if (scale * 5.0f >= maximum) return scale * 5.0f;
        scale *= 10.0f;
    }
    return scale;
}

// Printed in the colour of its curve, so the two rows double as the graph's legend.
void figuresLine(const char* label, const SeriesFigures& f, ImU32 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::Text("%-19s now %7.3f  mean %7.3f  max %7.3f", label, static_cast<double>(f.current),
                static_cast<double>(f.mean), static_cast<double>(f.maximum));
    ImGui::PopStyleColor();
}

void drawPerfGraph(EditorWindow& window) {
    const PerfSeries& perf = window.editor.instruments.perf;
    // Room for the three text rows under the graph: two figures lines and the walking units. A row
    // added there needs a larger factor here, because the window has a fixed size and no scroll
    // bar.
    const float textHeight = ImGui::GetTextLineHeightWithSpacing() * 3.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size(kGraphWidth + style.WindowPadding.x * 2.0f,
                      kGraphHeight + textHeight + style.WindowPadding.y * 2.0f + style.ItemSpacing.y);
    const float viewBottom = static_cast<float>(window.sdl.menuBarHeight + kViewHeight);
    // Pins the window to the lower left corner of the view on every frame. The view starts below
    // the menu bar, hence the bar's height in viewBottom.
    ImGui::SetNextWindowPos(ImVec2(kOverlayMargin, viewBottom - kOverlayMargin - size.y));
    ImGui::SetNextWindowSize(size);
    ImGui::SetNextWindowBgAlpha(0.75f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(20, 20, 30, 255));
    // NoInputs lets clicks and mouse moves pass through the graph to the view beneath it.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##perf graph", nullptr, flags)) {
        const SeriesFigures ai = aiFigures(perf);
        const SeriesFigures render = renderFigures(perf);
        // Both curves share one scale, so their heights can be compared directly.
        const float scale = graphScale(std::max(ai.maximum, render.maximum));
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 corner(origin.x + kGraphWidth, origin.y + kGraphHeight);
        draw->AddRect(origin, corner, IM_COL32(120, 120, 140, 255));
        draw->AddLine(ImVec2(origin.x, origin.y + kGraphHeight * 0.5f),
                      ImVec2(corner.x, origin.y + kGraphHeight * 0.5f), IM_COL32(70, 70, 90, 255));
        // The newest frame sits at the right edge; older ones run off to the left.
        static ImVec2 points[PerfSeries::kFrames];
        // kFrames points have kFrames - 1 gaps between them, so a full series spans the graph's
        // width exactly.
        const float step = kGraphWidth / static_cast<float>(PerfSeries::kFrames - 1);
        // One sample starts at the right edge, a full series at the left edge. The test for 0
        // keeps the unsigned count from wrapping around.
        const float left = corner.x - step * static_cast<float>(perf.count > 0 ? perf.count - 1 : 0);
        auto plot = [&](auto value, ImU32 colour) {
            for (size_t i = 0; i < perf.count; ++i) {
                // Turns a time into a share of the graph's height. Screen y grows downwards, so it
                // is taken off the bottom edge: with a scale of 5 ms, 2.5 ms gives 0.5 and lands
                // 55 pixels up, on the middle line.
                const float v = std::clamp(value(sampleAt(perf, i)) / scale, 0.0f, 1.0f);
                points[i] = ImVec2(left + step * static_cast<float>(i), corner.y - v * kGraphHeight);
            }
            // A line needs two points; with fewer samples nothing is drawn.
            if (perf.count >= 2) draw->AddPolyline(points, static_cast<int>(perf.count), colour, 0, 1.5f);
        };
        // Plotted first, so the AI curve lies on top where the two cross.
        plot([](const PerfSeries::Sample& s) { return s.renderMs; }, kRenderColour);
        plot([](const PerfSeries::Sample& s) { return s.aiMs; }, kAiColour);
        char label[32];
        std::snprintf(label, sizeof label, "%g ms", static_cast<double>(scale));
        draw->AddText(ImVec2(origin.x + 4.0f, origin.y + 2.0f), IM_COL32(200, 200, 210, 255), label);
        // Draw list calls do not move ImGui's cursor. This empty item takes up the graph's area so
        // that the text rows start below it.
        ImGui::Dummy(ImVec2(kGraphWidth, kGraphHeight));
        figuresLine("AI Time(MS)", ai, kAiColour);
        figuresLine("Rendering Time(MS)", render, kRenderColour);
        // Taken from the newest sample, at index count - 1; an empty series shows 0.
        const int walking = perf.count ? sampleAt(perf, perf.count - 1).walkingUnits : 0;
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(230, 230, 230, 255));
        ImGui::Text("Walking units %d    last %zu frames", walking, perf.count);
        ImGui::PopStyleColor();
    }
    // End belongs to Begin even when Begin returned false, and the colour pushed before Begin is
    // popped on both paths.
    ImGui::End();
    ImGui::PopStyleColor();
}

void drawLogWindow(EditorWindow& window) {
    Instruments& instruments = window.editor.instruments;
    const float top = static_cast<float>(window.sdl.menuBarHeight);
    // The 430 is the window's width of 420 plus a margin of 10 from the view's right edge. Place
    // and size are only starting values, so the user can move and resize the window; with
    // NoSavedSettings they apply again in the next session.
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(kViewWidth) - 430.0f, top + 40.0f),
                            ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(420.0f, 300.0f), ImGuiCond_FirstUseEver);
    // The title bar's close box writes logShown directly, without a queued command.
    if (!ImGui::Begin("Log", &instruments.logShown, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    instrumentCheckBox(window, kInstrumentAiWarningsAsBoxes);
    const MessageLog& log = instruments.log;
    ImGui::Text("Lines: %zu, dropped: %llu", logSize(log), static_cast<unsigned long long>(log.dropped));
    ImGui::SameLine();
    // Takes effect at once. That is fine here because the row count for the clipper is read
    // further down, after the log has been emptied.
    if (ImGui::SmallButton("Clear")) clearLog(instruments.log);
    ImGui::Separator();
    ImGui::BeginChild("##log lines", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    // One row a line: a text's own line breaks show as " / ".
    static std::string row;
    // Formats only the rows that are scrolled into view, however long the log is. The clipper
    // relies on rows of equal height, so a log line must never take more than one row.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(logSize(log)));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const MessageLog::Line& line = logLine(log, static_cast<size_t>(i));
            // The string is static and only cleared, so it keeps its capacity from row to row and
            // frame to frame.
            row.clear();
            row += '[';
            row += std::to_string(line.frame);
            row += "] ";
            std::string_view text = line.text;
            // Line breaks at the end are dropped rather than shown as a separator: the text
            // "a\nb\n" logged in frame 12 becomes "[12] a / b".
            while (!text.empty() && text.back() == '\n')
                text.remove_suffix(1);
            for (char c : text)
                row += c == '\n' ? std::string_view(" / ") : std::string_view(&c, 1);
            ImGui::TextUnformatted(row.c_str());
        }
    }
    // Follows the newest line unless the user scrolled up.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    ImGui::End();
}

// Compares the last five characters without regard to case, so "Map.AABB" passes. The length test
// comes first because size() - 5 would wrap around for a shorter path.
bool isWorldFile(std::string_view path) {
    if (path.size() < 5) return false;
    std::string extension(path.substr(path.size() - 5));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".aabb";
}

} // namespace

void drawInstrumentsGroup(EditorWindow& window) {
    const Editor& editor = window.editor;
    const SimulationControl& simulation = editor.instruments.simulation;
    ImGui::Separator();
    ImGui::TextUnformatted("Simulation");
    if (ImGui::Button(instrumentControlLabel(editor, kInstrumentRunPause), ImVec2(60.0f, 0.0f)))
        queueInstrument(window, kInstrumentRunPause);
    const char* stepLabel = instrumentControlLabel(editor, kInstrumentStep);
    sameLineIfRoom(ImGui::CalcTextSize(stepLabel).x + ImGui::GetStyle().FramePadding.x * 2.0f);
    // Step is greyed out while the simulation runs. BeginDisabled and EndDisabled must stay paired
    // around the button, whatever the condition.
    ImGui::BeginDisabled(!simulation.paused);
    if (ImGui::Button(stepLabel)) queueInstrument(window, kInstrumentStep);
    ImGui::EndDisabled();
    char frameText[64];
    std::snprintf(frameText, sizeof frameText, "Frame %llu (%llu AI)",
                  static_cast<unsigned long long>(simulation.frame),
                  static_cast<unsigned long long>(simulation.simulatedFrames));
    sameLineIfRoom(ImGui::CalcTextSize(frameText).x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(frameText);
    // Refers to the item drawn last, so it has to follow the frame text directly.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Frames drawn (frames whose unit update ran)");
    instrumentCheckBox(window, kInstrumentPerfGraph);
    sameLineIfRoom(toggleWidth(instrumentControlLabel(editor, kInstrumentLog)));
    instrumentCheckBox(window, kInstrumentLog);
    instrumentCheckBox(window, kInstrumentUnitInspector);
    // The check box above only queues its toggle, so these lines appear or go in a later frame
    // than the click.
    if (editor.instruments.inspectorShown) inspectorLines(editor);
    navigationLines(window);
}

void drawInstrumentWindows(EditorWindow& window) {
    if (window.editor.instruments.perfGraphShown) drawPerfGraph(window);
    if (window.editor.instruments.logShown) drawLogWindow(window);
}

void drawRecentMenu(EditorWindow& window) {
    const RecentFiles& recent = window.editor.instruments.recent;
    // An empty list leaves the entry greyed out. EndMenu may be called only when BeginMenu
    // returned true.
    if (!ImGui::BeginMenu("Recent", !recent.paths.empty())) return;
    for (size_t i = 0; i < recent.paths.size(); ++i) {
        // The index serves as the ImGui id, so two rows with the same text would still be separate
        // items. The same index is what the command carries to openRecentFile.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::MenuItem(recent.paths[i].c_str()))
            window.queued.push_back({UiCommand::OpenRecent, static_cast<int>(i)});
        ImGui::PopID();
    }
    ImGui::EndMenu();
}

bool instrumentKey(EditorWindow& window, const SDL_KeyboardEvent& key) {
    // Combinations with Ctrl, Alt or the GUI key are left to others; Shift makes no difference.
    if (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
    Editor& editor = window.editor;
    if (key.keysym.sym == SDLK_SPACE) {
        // A held Space would flip the pause at every key repeat, so repeats are swallowed without
        // acting.
        if (!key.repeat) clickInstrumentControl(editor, kInstrumentRunPause);
        return true;
    }
    if (key.keysym.sym == SDLK_n) {
        // Repeats count here, unlike for Space: holding N asks for another step each time the key
        // repeats.
        requestSteps(editor, 1);
        return true;
    }
    return false;
}

void noteDroppedFile(EditorWindow& window, const SDL_DropEvent& drop) {
    if (!drop.file) return;
    // Copied first, because the text belongs to the event's receiver and is freed on the next
    // line. Code after that must use `path`, not drop.file.
    const std::string path = drop.file;
    SDL_free(drop.file);
    Instruments& instruments = window.editor.instruments;
    if (isWorldFile(path))
        instruments.droppedFiles.push_back(path);
    else
        appendLog(instruments.log, instruments.simulation.frame, path + " is not a world file (*.aabb).");
}

void openDroppedFiles(EditorWindow& window) {
    std::vector<std::string>& dropped = window.editor.instruments.droppedFiles;
    // With a modal layer open the list is kept, so the files wait for a later call.
    if (dropped.empty() || anyModalOpen(window.modals)) return;
    // Each world file replaces the world, so of several dropped at once only the last is read.
    const std::string path = dropped.back();
    // `path` is a copy, since clearing destroys the strings. The list is emptied before the open,
    // so a call made while it is still running finds nothing to open again.
    dropped.clear();
    openWorldFile(window.editor, path);
}

// The false for other kinds lets the caller handle those commands itself.
bool handleInstrumentCommand(EditorWindow& window, const UiCommand& command) {
    switch (command.kind) {
    case UiCommand::Instrument:
        clickInstrumentControl(window.editor, static_cast<InstrumentControl>(command.value));
        return true;
    case UiCommand::OpenRecent:
        openRecentFile(window.editor, command.value);
        return true;
    default:
        return false;
    }
}

} // namespace waygrid
