// `waygrid check` and `waygrid stats` on the files that ask for huge resources, each run as
// a child process under --memory-budget 64M: refused with the memory they would need, or
// loaded, and never with a peak beyond the budget.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/hostile_files.h"
#include "support/sanitizer.h"
#include "support/world_files.h"

namespace waygrid {
namespace {

namespace fs = std::filesystem;

constexpr bool kSanitized = test::kAddressSanitized;

struct ChildRun {
    int code = -1;
    long peakKiB = 0;
    std::string out;
};

// Runs the program with its output in `outPath` and measures its peak resident memory.
ChildRun runChild(const std::string& binary, const std::vector<std::string>& args, const fs::path& outPath) {
    ChildRun run;
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) ::_exit(127);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    std::ifstream in(outPath);
    run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

TEST(HostileFileCommands, CheckAndStatsStayWithinTheMemoryBudget) {
    const std::string binary = std::string(WAYGRID_BINARY_DIR) + "/waygrid";
    if (!fs::exists(binary)) GTEST_SKIP() << "the waygrid program is not built";
    const fs::path folder = fs::temp_directory_path() / ("waygrid-hostile-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path out = folder / "out.txt";

    // What the program takes for a world of nothing: the peak of the others is measured above it.
    const fs::path empty = folder / "empty.aabb";
    {
        const std::vector<uint8_t> bytes = files::startUpFileBytes();
        std::ofstream(empty, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const ChildRun base = runChild(binary, {"stats", "--memory-budget", "64M", empty.string()}, out);
    ASSERT_EQ(base.code, 0) << base.out;

    for (const files::HostileFile& file : files::hugeNeedWorldFiles()) {
        const fs::path path = folder / "hostile.aabb";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.bytes.data()),
                   static_cast<std::streamsize>(file.bytes.size()));
        const ChildRun check = runChild(binary, {"check", "--memory-budget", "64M", path.string()}, out);
        const ChildRun stats = runChild(binary, {"stats", "--memory-budget=64M", path.string()}, out);
        ASSERT_TRUE(check.code == 0 || check.code == 1) << file.name << ": " << check.out;
        EXPECT_EQ(stats.code, check.code) << file.name << ": " << stats.out;
        if (check.code == 1) {
            EXPECT_NE(check.out.find("loading it would take "), std::string::npos) << check.out;
            EXPECT_NE(check.out.find("more than the memory budget of 64.0 MiB"), std::string::npos)
                << check.out;
            EXPECT_NE(stats.out.find("Cannot open \"" + path.string() + "\": loading it would take "),
                      std::string::npos)
                << stats.out;
        }
        if (!kSanitized) {
            EXPECT_LE(check.peakKiB, base.peakKiB + 16 * 1024) << file.name;
            EXPECT_LE(stats.peakKiB, base.peakKiB + 64 * 1024 + 16 * 1024) << file.name;
        }
    }
    // A device is refused at once instead of being read until memory runs out.
    const ChildRun device = runChild(binary, {"check", "/dev/zero"}, out);
    EXPECT_EQ(device.code, 1);
    EXPECT_EQ(device.out, "/dev/zero: cannot be opened or read (it is not a regular file)\n");
    const ChildRun deviceStats = runChild(binary, {"stats", "/dev/zero"}, out);
    EXPECT_EQ(deviceStats.code, 1);
    EXPECT_NE(deviceStats.out.find(
                  "Cannot open \"/dev/zero\": the file cannot be read (it is not a regular file)."),
              std::string::npos)
        << deviceStats.out;
    fs::remove_all(folder);
}

} // namespace
} // namespace waygrid
