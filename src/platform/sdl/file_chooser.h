#pragma once

#include <optional>
#include <string>

struct SDL_Window;

namespace waygrid {

// The desktop's file chooser (GTK 3), run without blocking: open it, pump it once per
// frame, read the answer when it is done.
// The files a chooser lists and the extension a saved name gets when it has none.
struct FileType {
    const char* name;
    const char* pattern;
    const char* extension;
};
constexpr FileType kWorldFiles{"AABBWorld File (*.aabb)", "*.aabb", ".aabb"};
constexpr FileType kSessionScripts{"Session Script (*.wgs)", "*.wgs", ".wgs"};

struct FileChooser {
    void* dialog = nullptr; // GtkWidget*
    bool save = false;
    const char* extension = kWorldFiles.extension;
    bool done = false;
    std::optional<std::string> path; // the chosen path; nullopt when cancelled
};

// False when GTK cannot open on this display (the caller then asks in the window).
bool openFileChooser(FileChooser& chooser, bool save, const std::string& initialPath, SDL_Window* parent,
                     const FileType& type = kWorldFiles);
// Handles the chooser's pending events; sets `done` once the user answered.
void pumpFileChooser(FileChooser& chooser);
void closeFileChooser(FileChooser& chooser);

// The name the editor's "Save" writes: ".aabb" is appended to a file name with no
// extension, as the default extension of the dialog.
std::string withDefaultExtension(const std::string& path, const char* extension = kWorldFiles.extension);

} // namespace waygrid
