#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace waygrid {

// What the core and the editor ask of the operating system: message boxes, the clocks,
// file dialogs and the cursor. The core sees only this interface; src/platform holds a
// headless implementation (which records what was shown) and the desktop one.
class Services {
public:
    virtual ~Services() = default;

    // A modal message box with an OK button. No caption (nullopt) or an empty one shows
    // the system's default caption. Texts are UTF-8 and are shown byte for byte.
    virtual void messageBox(std::string_view text, std::optional<std::string_view> caption) = 0;

    // Low 32 bits of a high-resolution time-stamp counter; differences wrap modulo 2^32.
    virtual uint32_t timeStampTicks() = 0;
    // Milliseconds since some fixed point (the random seed at start-up).
    virtual uint32_t tickCount() = 0;
    virtual void sleepMs(uint32_t ms) = 0;

    // Record asks where to write a session recording (a .wgs script); the others a world.
    enum class FileDialog { Open, Save, Record };
    // The chosen path, or nullopt when the user cancelled. `initialPath` is the last path
    // chosen by any file dialog (the dialogs share one buffer).
    virtual std::optional<std::string> fileDialog(FileDialog kind, const std::string& initialPath) = 0;

    // Cursor position in the 3D view's client coordinates, or nullopt when unknown.
    virtual std::optional<std::pair<int, int>> cursorPosition() = 0;

    // A line for the message log only (no box): the unit update's warnings while they are
    // switched away from message boxes.
    virtual void logMessage(std::string_view /*text*/) {}

    // How far a command that may run long (Open, BuildWayPoints, ReConnectWayPoints) has
    // got, from 0 to 1, now and then on the main thread; then progressDone at its end. The
    // desktop shows it once the command has run for half a second.
    virtual void progress(std::string_view /*command*/, double /*fraction*/) {}
    virtual void progressDone() {}
};

// Called by world commands when the control panel's lists must be refilled.
class ListRefresh {
public:
    virtual ~ListRefresh() = default;
    virtual void refreshGroupList() = 0;
    virtual void refreshContainerList() = 0;
};

} // namespace waygrid
