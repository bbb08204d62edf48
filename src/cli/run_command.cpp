/*
 * Runs a session script from a file without a window. runCommand parses its arguments, reads the
 * whole script, and lets runScript play it on a HeadlessTarget whose output and message boxes
 * share stdout. With --timing the target also collects times per frame, which are summarized at
 * the end. The exit status is the one runScript returns, or 2 for bad arguments.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/headless_screenshot.h"
#include "cli/session_script.h"
#include "editor/headless_target.h"
#include "editor/perf_series.h"
#include "platform/headless_services.h"

namespace waygrid {

namespace {

void printRunUsage(std::FILE* out) {
    std::fprintf(out, "usage: waygrid run SCRIPT [--seed N] [--timing]\n"
                      "\n"
                      "Runs a session script without a window, starting from the start-up world (one\n"
                      "32 x 32 container, mouse action Insert Wall). One command a line; # starts a\n"
                      "comment; \"double quotes\" hold words with spaces.\n"
                      "\n");
    // The command list comes from the table that the parser itself uses, so a new script command
    // appears here without a change to this text.
    std::fputs(scriptCommandHelp().c_str(), out);
    std::fprintf(out, "\n"
                      "Message boxes print as 'message [CAPTION]: TEXT' when shown. Without --seed the\n"
                      "generator is seeded from the tick count. --timing prints the AI time of the run's\n"
                      "frames at the end: mean, median, maximum and per walking unit. Exit status: 0\n"
                      "when every line ran, 1 at the first line that cannot (reported as 'line N: ...'),\n"
                      "2 for bad arguments.\n"
                      "\n"
                      "A script reads and writes files as the user who runs it, as a shell script does:\n"
                      "run only scripts you trust.\n");
}

} // namespace

int runCommand(int argc, char** argv) {
    const char* script = nullptr;
    std::optional<uint32_t> seed;
    bool timing = false;
    for (int i = 0; i < argc; ++i) {
        if (isHelpArgument(argv[i])) {
            printRunUsage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--seed")) {
            char* end = nullptr;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "waygrid run: --seed needs a number\n\n");
                printRunUsage(stderr);
                return 2;
            }
            const unsigned long long value = std::strtoull(argv[i + 1], &end, 10);
            // An empty argument needs its own test, because strtoull then leaves `end` at the
            // terminating zero as if all had been read. The minus sign is tested because strtoull
            // would wrap "-1" to a huge number, and overflow is caught by the upper limit.
            if (!*argv[i + 1] || *end || argv[i + 1][0] == '-' || value > 0xFFFFFFFFull) {
                std::fprintf(stderr, "waygrid run: --seed takes a number from 0 to 4294967295, not '%s'\n\n",
                             argv[i + 1]);
                printRunUsage(stderr);
                return 2;
            }
            seed = static_cast<uint32_t>(value);
            // Steps over the value, which would otherwise be taken for the script's path.
            ++i;
            continue;
        }
        if (!std::strcmp(argv[i], "--timing")) {
            timing = true;
            continue;
        }
        // A lone "-" passes this test and is used as the script's path.
        if (argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "waygrid run: unknown option '%s'\n\n", argv[i]);
            printRunUsage(stderr);
            return 2;
        }
        if (script) {
            std::fprintf(stderr, "waygrid run: one script only ('%s' and '%s')\n\n", script, argv[i]);
            printRunUsage(stderr);
            return 2;
        }
        script = argv[i];
    }
    if (!script) {
        std::fprintf(stderr, "waygrid run: no script given\n\n");
        printRunUsage(stderr);
        return 2;
    }
    std::string text;
    if (!readWholeFile(script, text)) {
        std::fprintf(stderr, "waygrid run: cannot read the script '%s'\n", script);
        return 1;
    }
    HeadlessServices services;
    // Message boxes go to the same stream as the script's `print` lines.
    services.echo = stdout;
    // An unset seed is passed on as unset, so `--seed 0` differs from giving no seed.
    HeadlessTarget target(services, seed, headlessScreenshot);
    // Has to be set before the script runs, or its frames would go by without being recorded.
    target.recordTimes = timing;
    const int code = runScript(target, text, stdout, stderr);
    // Also printed when the script stopped at a bad line; the summary then covers the frames up to
    // there, and the script's status is still returned.
    if (timing) {
        const TimingSummary s = summarizeTimes(target.frameAiMs, target.frameWalkingUnits);
        std::printf(
            "timing: %zu frames, AI time mean %.3f ms, median %.3f ms, max %.3f ms, %.6f ms per walking "
            "unit\n",
            s.frames, s.mean, s.median, s.maximum, s.meanPerWalkingUnit);
    }
    return code;
}

} // namespace waygrid
