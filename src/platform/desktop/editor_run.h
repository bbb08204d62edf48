#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace waygrid {

// Opaque here: whoever only starts the editor and hands it to a session sees no SDL or GL
// type (the window itself is in platform/desktop/editor_window.h).
struct EditorWindow;

struct EditorWindowOptions {
    std::string worldPath;        // opened at start as Open does, when given
    bool stay = false;            // keep the window open after the session's end
    bool scripted = false;        // a script drives the session: its message boxes print and stay
    std::optional<uint32_t> seed; // seeds the generator once the world is open, before the session
    std::string recordPath;       // the session is recorded here from the start, when given
};

// The whole program run: start-up, the optional world, then `session` (a script driving
// the window; when it returns the editor exits unless `stay`), the loop until Exit.
// Returns the exit code (the session's, else 0). With no display at all `noDisplay` is set
// and nothing is shown; a window that cannot be made on a display shows "闹妖了".
int runEditorWindow(const EditorWindowOptions& options, const std::function<int(EditorWindow&)>& session,
                    bool& noDisplay, std::string& error);

} // namespace waygrid
