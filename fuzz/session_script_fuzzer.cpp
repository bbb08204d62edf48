// Arbitrary text to the session-script parser and runner of `waygrid run`, line by line,
// with checkWorld after every line that runs. File names are confined to one temporary
// directory (only their last part is kept), frame counts and new grids are kept small so
// that one input stays quick; everything else reaches the runner as it is.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/session_script.h"
#include "common/memory_budget.h"
#include "editor/dialogs.h"
#include "editor/headless_target.h"
#include "editor/number_text.h"
#include "model/check_world.h"
#include "model/world.h"
#include "platform/headless_services.h"

using namespace waygrid;

namespace {

constexpr size_t kMaxLines = 256;
constexpr int kMaxFrames = 400;          // frames and steps over the whole input
constexpr long long kMaxCells = 1 << 16; // per container made by the Container Editor
// OpenGroup of a saved world doubles it and PutUnit adds a thousand units: an input stops
// growing the world beyond these.
constexpr size_t kMaxContainers = 48;
constexpr size_t kMaxWorldCells = size_t{1} << 20;
constexpr size_t kMaxUnits = 4000;

bool worldTooLarge(const World& world) {
    size_t cells = 0;
    for (const auto& c : world.containers)
        cells += c->cells.size();
    return world.containers.size() > kMaxContainers || cells > kMaxWorldCells ||
           world.moveEntities.size() > kMaxUnits;
}

const std::string& scratchDirectory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/waygrid_session_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        // The world-file seeds sit there too, so that `file NAME` can open them.
        std::error_code ignored;
        const std::filesystem::path seeds =
            std::filesystem::path(__FILE__).parent_path() / "corpus" / "world_file";
        for (const auto& entry : std::filesystem::directory_iterator(seeds, ignored))
            std::filesystem::copy_file(entry.path(), std::filesystem::path(made) / entry.path().filename(),
                                       ignored);
        return std::string(made);
    }();
    // Removed when the fuzzer exits.
    static const struct Remover {
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
        }
    } remover;
    return directory;
}

// The last part of a path, with only plain file-name characters; never empty.
std::string confinedPath(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::string name;
    for (char c : path)
        if (name.size() < 40 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '.' || c == '_' || c == '-'))
            name += c;
    if (name.empty() || name == "." || name == "..") name = "world.aabb";
    return scratchDirectory() + "/" + name;
}

// The cell count a Container Editor answer would ask for when it makes a container (the
// dialog shows 32 × 32 when nothing is selected).
long long requestedCells(const ScriptCommand& command) {
    long long width = 32, height = 32;
    for (const auto& [field, text] : command.answer) {
        if (field != kFieldWidth && field != kFieldHeight) continue;
        const std::optional<int> v = parseIntText(text);
        if (!v) continue;
        (field == kFieldWidth ? width : height) = *v;
    }
    return width * height;
}

// Headless services, except that the tick calibration of the first frames does not sleep (a tenth of a second
// per input would make the fuzzer crawl).
class NoSleepServices final : public Services {
public:
    explicit NoSleepServices(Services& inner) : inner_(inner) {}
    void messageBox(std::string_view text, std::optional<std::string_view> caption) override {
        inner_.messageBox(text, caption);
    }
    uint32_t timeStampTicks() override { return inner_.timeStampTicks(); }
    uint32_t tickCount() override { return inner_.tickCount(); }
    void sleepMs(uint32_t) override {}
    std::optional<std::string> fileDialog(FileDialog kind, const std::string& initialPath) override {
        return inner_.fileDialog(kind, initialPath);
    }
    std::optional<std::pair<int, int>> cursorPosition() override { return inner_.cursorPosition(); }
    void logMessage(std::string_view text) override { inner_.logMessage(text); }

private:
    Services& inner_;
};

void fail(const std::string& line, const std::vector<std::string>& problems) {
    std::fprintf(stderr, "session_script_fuzzer: after the line '%s' the world is broken:\n", line.c_str());
    for (const std::string& p : problems)
        std::fprintf(stderr, "  %s\n", p.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Opening a file or building a graph beyond this is refused, as with any budget.
    setMemoryBudget(uint64_t{16} << 20);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (!sink) std::abort();
    {
        HeadlessServices recorded;
        recorded.echo = sink;
        NoSleepServices services(recorded);
        // No picture writer: the harness is built without OpenGL, so a screenshot line is
        // refused as on a machine without a picture device.
        HeadlessTarget target(services, 1u);
        OutlineEdits outlines;
        outlines.update(target.world(), false);
        int framesLeft = kMaxFrames;
        size_t start = 0;
        for (size_t lineNumber = 1; start <= text.size() && lineNumber <= kMaxLines; ++lineNumber) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            const std::string line(text.substr(start, end - start));
            start = end + 1;

            ScriptCommand command;
            std::string error;
            const ParseResult parsed = parseScriptLine(line, static_cast<int>(lineNumber), command, error);
            if (parsed == ParseResult::Error) {
                if (error.empty()) std::abort(); // a refused line always says why
                break;                           // the runner stops at a bad line
            }
            if (parsed == ParseResult::Empty) continue;

            switch (command.op) {
            case ScriptOp::File:
                if (command.path) command.path = confinedPath(*command.path);
                break;
            case ScriptOp::Screenshot:
                command.path = confinedPath(*command.path);
                break;
            case ScriptOp::Frames:
            case ScriptOp::Step:
                command.number = std::min(command.number, framesLeft);
                framesLeft -= command.number;
                break;
            case ScriptOp::ContainerEditor:
                if (requestedCells(command) > kMaxCells) continue;
                break;
            default:
                break;
            }

            if (!executeScriptCommand(target, command, sink, error)) {
                if (error.empty()) std::abort();
                break;
            }
            const bool replaced =
                command.op == ScriptOp::Menu && (command.number == kMenuOpen || command.number == kMenuNew);
            outlines.update(target.world(), replaced);
            const std::vector<std::string> problems = checkWorld(target.world(), outlines.options());
            if (!problems.empty()) fail(line, problems);
            if (target.editor().exitRequested || worldTooLarge(target.world())) break;
            if (end == text.size()) break;
        }
    }
    std::fclose(sink);
    return 0;
}
