/*
 * Lets a test compare a script's exit code and exact output as strings, with a new editor for each
 * call.
 */
#pragma once

// Runs a session script on the headless editor and keeps what it printed.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/headless_screenshot.h"
#include "cli/session_script.h"
#include "editor/headless_target.h"
#include "platform/headless_services.h"

namespace waygrid::test {

struct ScriptRun {
    int code = -1;
    std::string out;
    std::string err;
};

inline ScriptRun runScriptText(const std::string& script, uint32_t seed = 1) {
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    ScriptRun run;
    {
        HeadlessServices services;
        // Message boxes go to the same stream as `print`, so they keep their place among the
        // printed lines.
        services.echo = out;
        HeadlessTarget target(services, seed, headlessScreenshot);
        run.code = runScript(target, script, out, err);
    }
    // Closing settles the buffer pointers and sizes, so they are read after it; the block above
    // has by then ended the objects that use `out`.
    std::fclose(out);
    std::fclose(err);
    run.out.assign(outText, outSize);
    run.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return run;
}

} // namespace waygrid::test
