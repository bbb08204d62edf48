#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "view/picking.h"

namespace waygrid {

struct Editor;

// What the editor writes while File › Record Session… (or `waygrid edit --record`) is on:
// every command as the session-script line that replays it, in order, with the frames
// between them. The mouse is written with the exact ray it picked with.
struct SessionRecording {
    std::FILE* file = nullptr;
    std::string path;
    uint64_t frames = 0;              // frames since the last line written
    uint64_t frameDebt = 0;           // frames a written `step N` runs itself
    int depth = 0;                    // commands under way: only the outermost is written
    std::vector<std::string> answers; // dialog answers of the command under way, written before it
    std::string opener;               // the line that opened the editor dialog now open
    bool openerWritten = false;       // written with an answer since it opened
};

// Starts writing to `path` (replacing it), beginning with the generator's state; false
// with `error` set when the file cannot be written.
bool startRecording(Editor& editor, const std::string& path, std::string& error);
// Closes the file (with the frames since the last line); false when it could not all be
// written.
bool stopRecording(Editor& editor);
bool isRecording(const Editor& editor);

// One command written as `line` when it is the outermost one; answers given while it runs
// (file dialogs, editors confirmed inside it) go before it.
class RecordedCommand {
public:
    RecordedCommand(Editor& editor, std::string line);
    ~RecordedCommand();
    RecordedCommand(const RecordedCommand&) = delete;
    RecordedCommand& operator=(const RecordedCommand&) = delete;

private:
    Editor& editor_;
    std::string line_;
};

void recordFrame(Editor& editor);
// The menu or key line that opens an editor dialog: written after each "确定" with its
// answer, or alone when the dialog closes without one. Not a command of its own, so what
// the user does while the dialog is open is written as it happens.
void recordDialogOpener(Editor& editor, std::string line);
void recordFileAnswer(Editor& editor, const std::optional<std::string>& path);
// "确定" of an editor (all its field texts), and an editor closed without it.
void recordContainerAnswer(Editor& editor);
void recordBrushAnswer(Editor& editor);
void recordEditorClosed(Editor& editor);
// A `step N` line: it runs its N frames itself, so as many of the window's frames are not
// written again.
void recordSteps(Editor& editor, int count);

// The script words of a ray: six numbers that read back as the same floats, or "none".
std::string rayWords(const std::optional<Ray>& ray);

} // namespace waygrid
