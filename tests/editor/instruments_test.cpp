/*
 * Checks three editor helpers that share no state: a bounded message log, a bounded series of
 * frame times with its summary figures, and the list of recently used files. The first two are
 * overfilled to show that the oldest entries give way. The recent-files tests work on real files,
 * in a directory made before each test and removed after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/message_log.h"
#include "editor/perf_series.h"
#include "editor/recent_files.h"

namespace waygrid {
namespace {

TEST(MessageLog, KeepsTheNewestLinesAndCountsTheDropped) {
    MessageLog log;
    // Five lines more than fit, so frames 0 to 4 are dropped and index 0 is then the oldest line
    // kept, frame 5.
    for (uint64_t i = 0; i < MessageLog::kCapacity + 5; ++i) appendLog(log, i, "line " + std::to_string(i));
    ASSERT_EQ(logSize(log), MessageLog::kCapacity);
    EXPECT_EQ(log.dropped, 5u);
    EXPECT_EQ(logLine(log, 0).frame, 5u);
    EXPECT_EQ(logLine(log, 0).text, "line 5");
    EXPECT_EQ(logLine(log, MessageLog::kCapacity - 1).frame, MessageLog::kCapacity + 4);
    clearLog(log);
    EXPECT_EQ(logSize(log), 0u);
    EXPECT_EQ(log.dropped, 0u);
}

TEST(PerfSeries, FiguresOverTheLastFrames) {
    PerfSeries series;
    // An empty series must give zero, not read a sample that is not there.
    EXPECT_EQ(aiFigures(series).maximum, 0.0f);
    for (int i = 1; i <= static_cast<int>(PerfSeries::kFrames) + 10; ++i)
        recordFrame(series, static_cast<float>(i), 1.0f, i);
    // Frames 11 … 310 remain.
    SeriesFigures ai = aiFigures(series);
    EXPECT_FLOAT_EQ(ai.current, 310.0f);
    EXPECT_FLOAT_EQ(ai.maximum, 310.0f);
    // The mean of a run of consecutive numbers is half the sum of its ends, here 160.5.
    EXPECT_FLOAT_EQ(ai.mean, (11.0f + 310.0f) / 2.0f);
    EXPECT_FLOAT_EQ(sampleAt(series, 0).aiMs, 11.0f);
    EXPECT_FLOAT_EQ(renderFigures(series).mean, 1.0f);
}

TEST(PerfSeries, TimingSummary) {
    // Sorted, the times are 1, 2, 3, 4, so the median lies between 2 and 3. Their sum of 10 is
    // shared by 2 + 2 + 2 + 2 walking units, which gives 1.25.
    TimingSummary s = summarizeTimes({4.0, 1.0, 3.0, 2.0}, {2, 2, 2, 2});
    EXPECT_EQ(s.frames, 4u);
    EXPECT_DOUBLE_EQ(s.mean, 2.5);
    EXPECT_DOUBLE_EQ(s.median, 2.5);
    EXPECT_DOUBLE_EQ(s.maximum, 4.0);
    EXPECT_DOUBLE_EQ(s.meanPerWalkingUnit, 10.0 / 8.0);
    EXPECT_EQ(summarizeTimes({}, {}).frames, 0u);
    // With an odd count the median is the middle of the sorted times 1, 2, 5, not the middle of
    // the input.
    EXPECT_DOUBLE_EQ(summarizeTimes({1.0, 5.0, 2.0}, {0, 0, 0}).median, 2.0);
}

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("waygrid-recent-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name can repeat from run to run, so leftovers of an interrupted run are cleared
        // first.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Creates a real file, since loading drops paths that do not exist.
    std::string touch(const std::string& name) {
        std::string path = (dir / name).string();
        std::ofstream(path) << "x";
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(RecentFilesTest, NewestFirstWithoutDuplicatesAndAtMostEight) {
    RecentFiles recent;
    // Of w0 to w9 the list keeps w9 down to w2. Noting w5 again moves it to the front, so the
    // length stays at eight and w9 becomes second.
    for (int i = 0; i < 10; ++i) noteRecentFile(recent, touch(std::string("w") + std::to_string(i) + ".aabb"));
    noteRecentFile(recent, (dir / "w5.aabb").string());
    ASSERT_EQ(recent.paths.size(), RecentFiles::kMaxEntries);
    EXPECT_EQ(recent.paths[0], (dir / "w5.aabb").string());
    EXPECT_EQ(recent.paths[1], (dir / "w9.aabb").string());
    EXPECT_EQ(std::count(recent.paths.begin(), recent.paths.end(), (dir / "w5.aabb").string()), 1);
}

TEST_F(RecentFilesTest, RoundTripDropsPathsThatNoLongerExist) {
    RecentFiles recent;
    std::string kept = touch("kept.aabb");
    std::string gone = touch("gone.aabb");
    noteRecentFile(recent, gone);
    noteRecentFile(recent, kept);
    // Neither config nor waygrid exists yet, so saving has to create the directories.
    std::string location = (dir / "config" / "waygrid" / "recent").string();
    ASSERT_TRUE(saveRecentFiles(recent, location));
    // Removed after saving, so the path is in the stored list and loading must filter it out.
    std::filesystem::remove(gone);
    RecentFiles loaded = loadRecentFiles(location);
    ASSERT_EQ(loaded.paths.size(), 1u);
    EXPECT_EQ(loaded.paths[0], kept);
    EXPECT_TRUE(loadRecentFiles((dir / "missing").string()).paths.empty());
}

TEST_F(RecentFilesTest, LocationFollowsXdgConfigHome) {
    const char* oldHome = std::getenv("HOME");
    // Copied because a later setenv may invalidate the pointer getenv returned.
    std::string savedHome = oldHome ? oldHome : "";
    std::string config = (dir / "xdg").string();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(recentFilesLocation(), config + "/waygrid/recent");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", dir.c_str(), 1);
    EXPECT_EQ(recentFilesLocation(), dir.string() + "/.config/waygrid/recent");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace waygrid
