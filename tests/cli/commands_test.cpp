/*
 * Calls runCommand, statsCommand and checkCommand inside the test process through one function
 * pointer type and checks the status and what went to each stream. Their inputs are mostly small
 * files that writeTemp puts into gtest's temporary directory, where a later run overwrites them.
 * The last test starts the built program through the shell to see that its first argument selects
 * the command.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace waygrid::test {
namespace {

// The code starts at -1, a value that no expectation below accepts.
struct CommandRun {
    int code = -1;
    std::string out;
    std::string err;
};

using Command = int (*)(int, char**);

// The strings are taken by value so that the pointers in argv stay valid during the call. The list
// starts with the command's first argument, not with a program name, and the closing null is not
// counted.
CommandRun runCommandLine(Command command, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CommandRun run;
    run.code = command(static_cast<int>(args.size()), argv.data());
    // Pushes out text still held in the stdio buffers while the streams are redirected, before the
    // captures end.
    std::fflush(stdout);
    std::fflush(stderr);
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

std::string writeTemp(const std::string& name, const std::string& bytes) {
    const std::string path = (std::filesystem::path(testing::TempDir()) / ("h5_" + name)).string();
    // Binary mode keeps the bytes as given, and the unnamed stream closes the file at the end of
    // the statement, so the returned path can be read at once.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The start-up world as Save writes it.
std::string startUpWorld() {
    // 88 zero bytes with five of them set; the check test expects this to load as one container
    // without brushes or waypoints.
    std::string bytes(88, '\0');
    bytes[0] = 1;
    bytes[4] = 1;
    bytes[52] = 32;
    bytes[54] = 32;
    bytes[59] = 0x40;
    return bytes;
}

TEST(Commands, BadArgumentsGiveTheUsageAndStatus2) {
    // None of the named files is created here. Status 2 instead of the 1 for an unreadable file
    // shows that the arguments are judged first.
    const struct {
        Command command;
        std::vector<std::string> args;
    } cases[] = {
        {runCommand, {}},
        {runCommand, {"a.wgs", "b.wgs"}},
        {runCommand, {"a.wgs", "--seed"}},
        {runCommand, {"a.wgs", "--seed", "x"}},
        {runCommand, {"a.wgs", "--seed", "-1"}},
        {runCommand, {"--fast", "a.wgs"}},
        {statsCommand, {}},
        {statsCommand, {"a.aabb", "b.aabb"}},
        {checkCommand, {}},
        {checkCommand, {"--all", "a.aabb"}},
    };
    for (const auto& c : cases) {
        const CommandRun run = runCommandLine(c.command, c.args);
        EXPECT_EQ(run.code, 2) << ::testing::PrintToString(c.args);
        EXPECT_NE(run.err.find("usage: waygrid "), std::string::npos) << run.err;
    }
}

TEST(Commands, HelpDescribesEachCommand) {
    for (Command command : {runCommand, statsCommand, checkCommand}) {
        const CommandRun run = runCommandLine(command, {"--help"});
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out.rfind("usage: waygrid ", 0), 0u) << run.out;
    }
}

TEST(Commands, RunExecutesAScriptFile) {
    // The script and the command line both set a seed. The test needs both to be accepted; it does
    // not show which one holds.
    const std::string script = writeTemp("stats.wgs", "seed 3\nmenu Make/Statistics\n");
    const CommandRun run = runCommandLine(runCommand, {script, "--seed", "5"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The doubled backslashes stand for a printed backslash and n: line breaks inside a message
    // are escaped, so one message stays on one output line.
    EXPECT_EQ(run.out, "message [Statistics]: NumContainers:1\\nNumMoveEntities:0\\nNumBoundary:0\\n\n");

    const CommandRun timed = runCommandLine(runCommand, {writeTemp("frames.wgs", "frames 3\n"), "--timing"});
    EXPECT_EQ(timed.code, 0) << timed.err;
    // Compares the start of the line only, since the mean after it is measured.
    EXPECT_EQ(timed.out.rfind("timing: 3 frames, AI time mean ", 0), 0u) << timed.out;

    const CommandRun bad = runCommandLine(runCommand, {writeTemp("bad.wgs", "print units\nfly\n")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "line 2: unknown command 'fly'\n");

    const CommandRun missing = runCommandLine(runCommand, {script + ".missing"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot read the script"), std::string::npos);
}

TEST(Commands, CheckReportsCountsOrTheFirstProblem) {
    const CommandRun ok = runCommandLine(checkCommand, {writeTemp("ok.aabb", startUpWorld())});
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, "ok: 1 containers, 0 brushes, 0 waypoints\n");

    // Keeps 50 of the 88 bytes, so the file ends in the middle of its data.
    const std::string truncatedPath = writeTemp("truncated.aabb", startUpWorld().substr(0, 50));
    const CommandRun truncated = runCommandLine(checkCommand, {truncatedPath});
    EXPECT_EQ(truncated.code, 1);
    // The problem is reported on standard output, with the path first; the byte offset itself is
    // left open.
    EXPECT_EQ(truncated.out.rfind(truncatedPath + ": at byte ", 0), 0u) << truncated.out;

    const CommandRun missing = runCommandLine(checkCommand, {truncatedPath + ".missing"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("cannot be opened"), std::string::npos);

    std::string garbage(4096, '\xff');
    const CommandRun noise = runCommandLine(checkCommand, {writeTemp("noise.aabb", garbage)});
    EXPECT_EQ(noise.code, 1);
}

TEST(Commands, StatsPrintsTheWorldAndEachContainer) {
    const CommandRun run =
        runCommandLine(statsCommand, {std::string(WAYGRID_SOURCE_DIR) + "/examples/two_rooms.aabb"});
    ASSERT_EQ(run.code, 0) << run.out;
    // Position 0 makes this a prefix test: world totals come first, then container 0. The second
    // container is looked for anywhere after that.
    EXPECT_EQ(
        run.out.rfind("NumContainers:2\nNumMoveEntities:0\nNumBoundary:0\n\ncontainer 0 name=\"Room A\"\n"
                      "NumBrushes:4\nNumPartLines:1\n",
                      0),
        0u)
        << run.out;
    EXPECT_NE(run.out.find("\ncontainer 1 name=\"Room B\"\nNumBrushes:3\nNumPartLines:1\n"),
              std::string::npos);

    const CommandRun refused = runCommandLine(statsCommand, {writeTemp("short.aabb", std::string(6, '\1'))});
    EXPECT_EQ(refused.code, 1);
    // The refusal appears as a message line on standard output, not on the error stream.
    EXPECT_EQ(refused.out.rfind("message", 0), 0u) << refused.out;
}

TEST(Commands, TheProgramDispatchesItsCommands) {
    const std::string binary = std::string(WAYGRID_BINARY_DIR) + "/waygrid";
    if (!std::filesystem::exists(binary)) GTEST_SKIP() << "the waygrid program is not built";
    auto status = [&](const std::string& args) {
        // The result of std::system is a wait status, so the exit code is unpacked from it; an
        // abnormal end gives -1.
        const int raw = std::system((binary + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(status("--help"), 0);
    EXPECT_EQ(status("frobnicate"), 2);
    EXPECT_EQ(status("run --help"), 0);
    EXPECT_EQ(status("check"), 2);

    std::FILE* version = popen((binary + " --version").c_str(), "r");
    ASSERT_NE(version, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, version), nullptr);
    // pclose waits for the child and returns its wait status, which is 0 only for a normal exit
    // with code 0.
    EXPECT_EQ(pclose(version), 0);
    // The macro must expand to a string literal, because it is joined to its neighbours at compile
    // time.
    EXPECT_STREQ(line, "waygrid " WAYGRID_VERSION_EXPECTED "\n");
}

} // namespace
} // namespace waygrid::test
