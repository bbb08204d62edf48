/*
 * Passes the World's service calls on to the host while copying messages into the editor's log and
 * file dialog answers into the session recording.
 */
#include "editor/logged_services.h"

#include <string>

#include "editor/main_window.h"
#include "editor/session_recording.h"
#include "model/world.h"

namespace waygrid {

void LoggedServices::messageBox(std::string_view text, std::optional<std::string_view> caption) {
    // Recorded before the box is shown: a modal box runs frames while it is open.
    appendLog(editor_.instruments.log, editor_.instruments.simulation.frame, std::string(text));
    inner->messageBox(text, caption);
}

std::optional<std::string> LoggedServices::fileDialog(FileDialog kind, const std::string& initialPath) {
    std::optional<std::string> path = inner->fileDialog(kind, initialPath);
    // Recorded after the host has answered, and a cancelled dialog is recorded too, as an empty
    // answer.
    recordFileAnswer(editor_, path);
    return path;
}

void LoggedServices::logMessage(std::string_view text) {
    appendLog(editor_.instruments.log, editor_.instruments.simulation.frame, std::string(text));
    inner->logMessage(text);
}

void installLoggedServices(Editor& editor) {
    World& world = editor.world;
    // Installing twice would make inner point at this object itself, and each forwarded call would
    // then recurse without end.
    if (world.services == &editor.loggedServices) return;
    editor.loggedServices.inner = world.services;
    world.services = &editor.loggedServices;
}

void removeLoggedServices(Editor& editor) {
    World& world = editor.world;
    // If something else has since been put in front, the World's pointer is left alone.
    if (world.services == &editor.loggedServices && editor.loggedServices.inner)
        world.services = editor.loggedServices.inner;
}

} // namespace waygrid
