/*
 * Writes an editing session as script lines while it happens, with editor.recording as the shared
 * state. Frames are only counted, and the count goes out ahead of the next line, so pauses keep
 * their place in the order. A command is wrapped in a RecordedCommand and written when the
 * outermost one ends, after the dialog answers collected meanwhile. Editor dialogs work
 * differently: their opening line is held back and written after each confirmed answer, or on
 * closing if there was none. Without an open file nothing is written.
 */
#include "editor/session_recording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/dialogs.h"
#include "editor/main_window.h"
#include "model/world.h"

namespace waygrid {

namespace {

// Nine significant digits read back as the same float.
std::string exact(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The length limit keeps the read inside the field even if its text fills the array without a
// terminator.
std::string fieldText(const char* text) { return std::string(text, strnlen(text, kFieldTextSize)); }

// The frames since the last line, in lines of at most a million (a count a script takes).
void writeFrames(SessionRecording& r) {
    constexpr uint64_t kMostPerLine = 1000000;
    // 2500000 frames become lines of 1000000, 1000000 and 500000, and the counter ends at zero.
    for (; r.frames > 0; r.frames -= std::min(r.frames, kMostPerLine))
        std::fprintf(r.file, "frames %llu\n",
                     static_cast<unsigned long long>(std::min(r.frames, kMostPerLine)));
}

void writeLine(SessionRecording& r, const std::string& line) {
    if (!r.file) return;
    writeFrames(r);
    std::fprintf(r.file, "%s\n", line.c_str());
    // Flushing per line hands the session so far to the system, so it outlives a crash of the
    // editor.
    std::fflush(r.file);
}

// An answer goes before the command under way, or before the line that opened its dialog.
void writeAnswer(Editor& editor, const std::string& line) {
    SessionRecording& r = editor.recording;
    if (!r.file) return;
    // The command's own line is not out yet, so its destructor writes the queued answer first.
    if (r.depth > 0) {
        r.answers.push_back(line);
        return;
    }
    writeLine(r, line);
    // The opener stays set, so confirming again in the same open dialog writes a new pair of
    // answer and opener.
    if (!r.opener.empty()) writeLine(r, r.opener);
    r.openerWritten = true;
}

} // namespace

bool startRecording(Editor& editor, const std::string& path, std::string& error) {
    // A recording under way ends here even if the new file then cannot be opened.
    stopRecording(editor);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "Cannot write the session recording " + path + ": " + std::strerror(errno);
        return false;
    }
    SessionRecording& r = editor.recording;
    r = SessionRecording{};
    r.file = file;
    r.path = path;
    // The seed comes first so that a replay starts from the same random state as the session.
    writeLine(r, "seed " + std::to_string(editor.world.random.state));
    return true;
}

bool stopRecording(Editor& editor) {
    SessionRecording& r = editor.recording;
    if (!r.file) return true;
    writeFrames(r);
    // The error flag must be read before fclose, which ends the stream. It also covers writes that
    // failed earlier in the session.
    const bool written = !std::ferror(r.file);
    const bool closed = std::fclose(r.file) == 0;
    r = SessionRecording{};
    return written && closed;
}

bool isRecording(const Editor& editor) { return editor.recording.file != nullptr; }

RecordedCommand::RecordedCommand(Editor& editor, std::string line) : editor_(editor), line_(std::move(line)) {
    // The depth rises even without a file, because the destructor lowers it before looking for
    // one.
    ++editor_.recording.depth;
}

RecordedCommand::~RecordedCommand() {
    SessionRecording& r = editor_.recording;
    // When one command runs another, the inner one takes the depth from 2 to 1 and writes nothing;
    // the outer one reaches 0 and writes its line.
    if (--r.depth > 0 || !r.file) return;
    // Answers go first because a script has to supply them before the command that opens the
    // dialog.
    for (const std::string& answer : r.answers)
        writeLine(r, answer);
    r.answers.clear();
    writeLine(r, line_);
}

void recordFrame(Editor& editor) {
    SessionRecording& r = editor.recording;
    if (!r.file) return;
    // After a step of 5 the next five frames only pay off the debt, and the sixth is counted
    // again.
    if (r.frameDebt > 0)
        --r.frameDebt;
    else
        ++r.frames;
}

void recordDialogOpener(Editor& editor, std::string line) {
    SessionRecording& r = editor.recording;
    if (!r.file) return;
    r.opener = std::move(line);
    r.openerWritten = false;
}

void recordFileAnswer(Editor& editor, const std::optional<std::string>& path) {
    SessionRecording& r = editor.recording;
    if (!r.file) return;
    const std::string line = path ? "file " + quoted(*path) : "file cancel";
    // Unlike an editor's answer, a file answer outside a command is written without any opener.
    if (r.depth > 0)
        r.answers.push_back(line);
    else
        writeLine(r, line);
}

void recordContainerAnswer(Editor& editor) {
    if (!editor.recording.file) return;
    std::string line = "container-editor";
    for (int f = 0; f < kContainerFieldCount; ++f)
        line += std::string(" ") + containerFieldLabel(static_cast<ContainerField>(f)) + "=" +
                quoted(fieldText(editor.containerFields.text[f]));
    writeAnswer(editor, line);
}

void recordBrushAnswer(Editor& editor) {
    if (!editor.recording.file) return;
    const BrushEditorFields& fields = editor.brushFields;
    std::string line = "brush-editor";
    // Only the points shown are written, and never more than the field arrays hold.
    for (int i = 0; i < fields.shownPoints && i < kBrushEditorPoints; ++i)
        line +=
            " P" + std::to_string(i) + "=" + quoted(fieldText(fields.x[i]) + "," + fieldText(fields.z[i]));
    line += std::string(" Boundary=") + (fields.boundary ? "1" : "0");
    line += std::string(" Collide=") + (fields.collide ? "1" : "0");
    line += std::string(" MakeWayPoints=") + (fields.makeWayPoints ? "1" : "0");
    writeAnswer(editor, line);
}

void recordEditorClosed(Editor& editor) {
    SessionRecording& r = editor.recording;
    if (!r.file) return;
    // An opener that already followed an answer is not repeated, as that would open the dialog
    // once more on replay.
    if (!r.opener.empty() && !r.openerWritten) writeLine(r, r.opener);
    r.opener.clear();
    r.openerWritten = false;
}

void recordSteps(Editor& editor, int count) {
    SessionRecording& r = editor.recording;
    // A negative count would become a huge unsigned debt and swallow the frames that follow.
    if (!r.file || count <= 0) return;
    // This also writes the frames counted before the step, so they stay ahead of it.
    writeLine(r, "step " + std::to_string(count));
    r.frameDebt += static_cast<uint64_t>(count);
}

std::string rayWords(const std::optional<Ray>& ray) {
    if (!ray) return "none";
    // Origin first, then direction, each as x y z.
    return exact(ray->origin.x) + " " + exact(ray->origin.y) + " " + exact(ray->origin.z) + " " +
           exact(ray->direction.x) + " " + exact(ray->direction.y) + " " + exact(ray->direction.z);
}

} // namespace waygrid
