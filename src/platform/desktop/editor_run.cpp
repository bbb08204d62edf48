#include "platform/desktop/editor_run.h"

#include "editor/edit_steps.h"
#include "editor/session_recording.h"

#include <SDL.h>

#include <clocale>
#include <cstdio>
#include <memory>

#include "editor/main_window.h"
#include "files/world_file.h"
#include "model/world.h"
#include "platform/desktop/editor_window.h"

namespace waygrid {

int runEditorWindow(const EditorWindowOptions& options, const std::function<int(EditorWindow&)>& session,
                    bool& noDisplay, std::string& error) {
    noDisplay = false;
    // UTF-8 texts (the title, file names) need a UTF-8 LC_CTYPE; numbers keep the C locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    auto window = std::make_unique<EditorWindow>();
    if (!startEditorWindow(*window, error)) {
        noDisplay = window->sdl.noVideo;
        if (!noDisplay) {
            // There is a display but no window on it: the program's own complaint, then out.
            std::fprintf(stderr, "waygrid: 闹妖了 (%s)\n", error.c_str());
            if (!session) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "KX7 Core", "闹妖了", nullptr);
            error.clear();
        }
        return 1;
    }
    // A script session prints the messages of opening the world as it prints its own.
    window->services.scripted = options.scripted;
    Editor& editor = window->editor;
    if (!options.recordPath.empty() && !startRecording(editor, options.recordPath, error)) {
        shutDownEditorWindow(*window);
        return 1;
    }
    // Opening the world and seeding are written as the lines that do the same.
    if (!options.worldPath.empty()) {
        editor.fileDialogPath = options.worldPath;
        RecordedCommand recorded(editor, "menu \"" + menuPath(kMenuOpen) + "\"");
        recordFileAnswer(editor, options.worldPath);
        EditStep step(editor);
        readWorld(window->world, options.worldPath, true);
    }
    if (options.seed) {
        RecordedCommand recorded(editor, "seed " + std::to_string(*options.seed));
        window->world.random.seed(*options.seed);
    }
    int exitCode = 0;
    if (session) {
        exitCode = session(*window);
        // After the session the editor closes as File › Exit does, unless asked to stay.
        if (!window->quit && (exitCode != 0 || !options.stay)) {
            menuCommand(window->editor, kMenuExit);
            window->quit = true;
        }
    }
    while (!window->quit)
        runLoopPass(*window, false);
    shutDownEditorWindow(*window);
    return exitCode;
}

} // namespace waygrid
