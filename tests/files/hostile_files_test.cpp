// The hostile-file corpus against Open, OpenGroup and the byte check, in a child process
// under a small memory budget: no file crashes, a refused one leaves the world as it was
// with one message, a loaded one is sound, and the child's peak memory stays within the
// budget.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/memory_budget.h"
#include "files/world_commands.h"
#include "files/world_file.h"
#include "model/check_world.h"
#include "model/world.h"
#include "platform/headless_services.h"
#include "support/hostile_files.h"
#include "support/sanitizer.h"
#include "support/world_files.h"

namespace waygrid {
namespace {

constexpr uint64_t kBudget = uint64_t{64} << 20;

constexpr bool kSanitized = test::kAddressSanitized;

long residentKiB() {
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Opens one file in both ways, on one thread and on four; what went wrong, or nothing.
std::string tryFile(const files::HostileFile& file) {
    const WorldFileCheck check = checkWorldBytes(file.bytes);
    const bool fits = check.ok && check.memoryNeeded <= memoryBudget();
    std::string firstMessage[2];
    for (const auto& [replace, threads] : {std::pair{true, size_t{1}}, std::pair{false, size_t{1}},
                                           std::pair{true, size_t{4}}, std::pair{false, size_t{4}}}) {
        HeadlessServices services;
        World world;
        world.services = &services;
        files::buildFullWorld(world);
        const std::vector<uint8_t> before = worldBytes(world);
        const bool loaded = readWorldBytes(world, file.bytes, replace, "hostile.aabb", nullptr, threads);
        const std::string how =
            std::string(replace ? "Open" : "OpenGroup") + " on " + std::to_string(threads);
        // The messages (a refusal, the dropped items) are the same on any number of threads.
        const std::string message = services.messages.empty() ? std::string() : services.messages[0].text;
        if (threads == 1)
            firstMessage[replace] = message;
        else if (message != firstMessage[replace])
            return how + " showed another message: " + message;
        if (loaded != fits) return how + " and the check disagree";
        if (!loaded) {
            if (worldBytes(world) != before || !world.groups.empty())
                return "a refused " + how + " changed the world";
            if (services.messages.size() != 1) return "a refused " + how + " did not show one message";
            continue;
        }
        const std::vector<std::string> problems = checkWorld(world);
        if (!problems.empty()) return how + " left an unsound world: " + problems[0];
        statisticsText(world);
        newWorld(world);
    }
    return {};
}

TEST(HostileFiles, EveryFileIsRefusedOrLoadsSoundWithinTheBudget) {
    const std::vector<files::HostileFile> corpus = files::hostileWorldFiles();
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const long baseline = residentKiB();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        setMemoryBudget(kBudget);
        std::string report;
        int refused = 0;
        for (const files::HostileFile& file : corpus) {
            const std::string problem = tryFile(file);
            if (!problem.empty()) report += file.name + ": " + problem + "\n";
            refused += !checkWorldBytes(file.bytes).ok;
        }
        report += "refused " + std::to_string(refused) + "\n";
        for (size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(pipe[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GE(report.size(), 8u);
    const size_t last = report.rfind("refused ");
    EXPECT_EQ(report.substr(0, last), "") << corpus.size() << " files";
    std::printf("%zu hostile files, %s", corpus.size(), report.substr(last).c_str());
    // The child starts with the test program's pages; whatever it builds comes on top.
    const long peakKiB = usage.ru_maxrss;
    std::printf("peak %ld KiB, %ld KiB at the start\n", peakKiB, baseline);
    // Sanitizers keep freed memory in quarantine and shadow every byte: only the plain build
    // measures.
    if (!kSanitized) {
        EXPECT_LE(peakKiB, baseline + static_cast<long>(kBudget / 1024) + 32 * 1024);
    }
}

} // namespace
} // namespace waygrid
