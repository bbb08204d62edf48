// Random editing sessions and the two soak runs. The soaks are disabled in ordinary test
// runs; `make soak` runs them with --gtest_also_run_disabled_tests.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/world_file.h"
#include "model/check_world.h"
#include "model/unit_orders.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "platform/headless_services.h"
#include "support/editor/random_session.h"
#include "support/queries.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid::test {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one session's files, removed afterwards unless a session failed
// (then it keeps the failing script beside the worlds it opens).
struct SessionDirectory {
    fs::path path;
    bool keep = false;
    explicit SessionDirectory(const std::string& name) {
        path = fs::path(testing::TempDir()) / ("waygrid_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~SessionDirectory() {
        if (keep) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Keeps a failed session's script and worlds, and says where.
void keepFailure(SessionDirectory& directory, const RandomSessionOptions& options,
                 const RandomSessionResult& result) {
    directory.keep = true;
    const fs::path script = directory.path / ("failing_session_" + std::to_string(options.seed) + ".wgs");
    if (std::FILE* file = std::fopen(script.c_str(), "w")) {
        std::fputs(result.reproducer.c_str(), file);
        std::fclose(file);
    }
    ADD_FAILURE() << describeFailure(options, result) << "kept as " << script.string() << "\n";
}

// Every generated action ran to its end: a session that stopped early, skipped lines or
// left frames unrun would otherwise pass with a sound world. A failed session is reported
// with its script instead.
void expectEveryActionRan(const RandomSessionOptions& options, const RandomSessionResult& result) {
    if (result.failed) return;
    EXPECT_EQ(result.actionsRun, options.actions) << "seed " << options.seed;
    EXPECT_EQ(result.linesRun, result.linesGenerated) << "seed " << options.seed;
    EXPECT_EQ(result.framesRun, result.framesGenerated) << "seed " << options.seed;
}

RandomSessionResult runSession(uint32_t seed, int actions, SessionDirectory& directory, int undoDepth = 0) {
    RandomSessionOptions options;
    options.seed = seed;
    options.actions = actions;
    options.undoDepth = undoDepth;
    options.directory = directory.path;
    std::printf("random session: seed %u, %d actions\n", seed, actions);
    std::fflush(stdout);
    RandomSessionResult result = runRandomSession(options);
    if (result.failed) keepFailure(directory, options, result);
    expectEveryActionRan(options, result);
    return result;
}

TEST(RandomSession, SeveralSeedsKeepTheWorldSound) {
    SessionDirectory directory("sessions");
    const uint32_t firstSeed = static_cast<uint32_t>(envNumber("WAYGRID_SESSION_SEED", 1));
    const int seeds = static_cast<int>(envNumber("WAYGRID_SESSION_SEEDS", 6));
    const int actions = static_cast<int>(envNumber("WAYGRID_SESSION_ACTIONS", 600));
    int total = 0;
    for (int s = 0; s < seeds; ++s)
        total += runSession(firstSeed + static_cast<uint32_t>(s), actions, directory).actionsRun;
    std::printf("random sessions: %d actions without a violation\n", total);
}

// Undo of 1 to 5 steps now and then, each world compared with the one before its step and
// checked, then redo of them all, each compared with the one after; the session goes on
// from the redone world, so every later action also tests that it continues exactly.
TEST(RandomSession, UndoAndRedoPutBackEveryStepExactly) {
    SessionDirectory directory("undo-sessions");
    const uint32_t firstSeed = static_cast<uint32_t>(envNumber("WAYGRID_SESSION_SEED", 101));
    const int seeds = static_cast<int>(envNumber("WAYGRID_SESSION_SEEDS", 6));
    const int actions = static_cast<int>(envNumber("WAYGRID_SESSION_ACTIONS", 600));
    int total = 0, undone = 0;
    for (int s = 0; s < seeds; ++s) {
        const RandomSessionResult result =
            runSession(firstSeed + static_cast<uint32_t>(s), actions, directory, 5);
        total += result.actionsRun;
        undone += result.stepsUndone;
    }
    std::printf("random sessions: %d actions, %d steps undone and redone\n", total, undone);
    EXPECT_GT(undone, seeds * 20) << "the sessions made too few undo steps to test much";
}

// What a failing session prints must run as it is: the script of a session runs in
// `waygrid run` without a line it cannot understand.
TEST(RandomSession, TheSessionScriptRunsInTheScriptRunner) {
    const fs::path waygrid = fs::path(WAYGRID_BINARY_DIR) / "waygrid";
    if (!fs::exists(waygrid)) GTEST_SKIP() << "the waygrid command is not built";
    SessionDirectory directory("script");
    RandomSessionOptions options;
    options.seed = 77;
    options.actions = 300;
    options.directory = directory.path;
    options.keepScript = true;
    const RandomSessionResult result = runRandomSession(options);
    ASSERT_FALSE(result.failed) << describeFailure(options, result);
    expectEveryActionRan(options, result);
    EXPECT_EQ(std::count(result.script.begin(), result.script.end(), '\n'), result.linesGenerated);

    const fs::path script = directory.path / "session.wgs";
    std::FILE* file = std::fopen(script.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(result.script.c_str(), file);
    std::fclose(file);
    const fs::path errors = directory.path / "errors.txt";
    const std::string command =
        waygrid.string() + " run " + script.string() + " --seed 77 >/dev/null 2>" + errors.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::FILE* err = std::fopen(errors.c_str(), "r");
    ASSERT_NE(err, nullptr);
    char line[512] = {};
    EXPECT_EQ(std::fgets(line, sizeof line, err), nullptr) << line;
    std::fclose(err);
}

// Each degenerate world is refused or loaded with its bad items dropped, reported in at
// most one message box; either way the world stays sound, also while units walk on it.
TEST(RandomSession, DegenerateWorldFilesLeaveASoundWorld) {
    SessionDirectory directory("degenerate");
    writeDegenerateWorldFiles(directory.path);
    for (const std::string& name : degenerateWorldFileNames()) {
        for (const bool replace : {true, false}) {
            SCOPED_TRACE(name + (replace ? " with Open" : " with OpenGroup"));
            HeadlessServices services;
            World world;
            world.services = &services;
            Container& start = constructContainer(world, {0, 0, 0}, 32, 32, 2.0f, 0.0f, nullptr);
            createMoveEntity(world, {1.0f, 1.0f}, 0.1f, start);
            readWorld(world, (directory.path / name).string(), replace);
            EXPECT_LE(services.messages.size(), 1u);
            for (auto& c : world.containers) {
                layoutAllBrushes(*c);
                buildWayPoints(world, test::segmentQuery(), *c);
            }
            randomPaths(world, test::navQuery());
            for (int frame = 0; frame < 20; ++frame)
                runUnitAi(world, test::unitAi(world));
            EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
        }
    }
}

// ---- Soak runs (make soak) ----------------------------------------------------------------

TEST(RandomSession, DISABLED_EditingSoak) {
    SessionDirectory directory("soak");
    const long total = envNumber("WAYGRID_SOAK_ACTIONS", 1000000);
    const int perSession = 5000;
    const uint32_t firstSeed = static_cast<uint32_t>(envNumber("WAYGRID_SESSION_SEED", 1000));
    long run = 0;
    int sessions = 0;
    const auto begin = std::chrono::steady_clock::now();
    while (run < total) {
        const int actions = static_cast<int>(std::min<long>(perSession, total - run));
        RandomSessionOptions options;
        options.seed = firstSeed + static_cast<uint32_t>(sessions++);
        options.actions = actions;
        options.directory = directory.path;
        const RandomSessionResult result = runRandomSession(options);
        run += result.actionsRun;
        if (result.failed) {
            keepFailure(directory, options, result);
            break;
        }
        expectEveryActionRan(options, result);
        if (run % 100000 < perSession) {
            std::printf("editing soak: %ld actions\n", run);
            std::fflush(stdout);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("editing soak: %ld actions without a violation in %d sessions (seeds %u to %u), %.1f s, "
                "%.0f actions per second\n",
                run, sessions, firstSeed, firstSeed + static_cast<uint32_t>(sessions) - 1, seconds,
                run / seconds);
}

size_t heapInUse() { return mallinfo2().uordblks; }

// Four 64 × 64 containers of cell size 2 in a square, overlapping by 2 along their shared
// borders, joined by four pairs of part lines; walls in each; waypoints around the walls,
// beside the part lines and on a coarse grid; `unitCount` units spread over them.
void buildSoakWorld(World& world, int unitCount) {
    Container* grid[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            grid[i][j] = &constructContainer(world, {i ? 63.0f : -63.0f, 0.0f, j ? 63.0f : -63.0f}, 64, 64,
                                             2.0f, 0.0f, nullptr);
    auto partLine = [&](Container& from, Container& to, Vec2 a, Vec2 b) {
        PartLine& p = makePartLine(from, nullptr);
        addPoint(p, a);
        addPoint(p, b);
        p.operations->buildFromLine(p);
        layoutBrush(from, p);
        PartLine& twin = makeTwin(p, to);
        layoutBrush(to, twin);
    };
    for (int j = 0; j < 2; ++j) // left to right, across world x = 0
        partLine(*grid[0][j], *grid[1][j], {63.0f, -30.0f}, {63.0f, 30.0f});
    for (int i = 0; i < 2; ++i) // down to up, across world z = 0 (the far side is on the right)
        partLine(*grid[i][0], *grid[i][1], {30.0f, 63.0f}, {-30.0f, 63.0f});

    for (auto& owned : world.containers) {
        Container& c = *owned;
        for (int k = 0; k < 6; ++k) {
            Brush& wall = makePolygonBrush(c, 4, nullptr);
            const float x = -40.0f + 16.0f * static_cast<float>(k);
            addPoint(wall, {x, -20.0f + 8.0f * static_cast<float>(k % 3)});
            addPoint(wall, {x + 10.0f, -12.0f + 8.0f * static_cast<float>(k % 3)});
            wall.operations->buildFromLine(wall);
        }
        layoutAllBrushes(c);
        buildWayPoints(world, test::segmentQuery(), c);
        for (float x = -56.0f; x <= 56.0f; x += 28.0f)
            for (float z = -56.0f; z <= 56.0f; z += 28.0f) {
                const SquareCells cells = cellsUnderSquare(c, {x, z}, 0.5f);
                if (!pointBlockedForWayPoint(c, cells, {x, z}, 0.0f)) makeWayPoint(c, {x, z});
            }
        reconnectWayPoints(test::segmentQuery(), c);
    }

    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    int placed = 0;
    for (int attempt = 0; placed < unitCount && attempt < unitCount * 20; ++attempt) {
        Container& c = *world.containers[static_cast<size_t>(attempt % 4)];
        const Vec2 p{coordinate(rng), coordinate(rng)};
        const SquareCells cells = cellsUnderSquare(c, p, 0.1f);
        if (cells.count != 4 || pointBlockedForUnit(c, cells, p, 0.1f)) continue;
        createMoveEntity(world, p, 0.1f, c);
        ++placed;
    }
    ASSERT_EQ(placed, unitCount);
}

TEST(RandomSession, DISABLED_SimulationSoak) {
    const int unitCount = static_cast<int>(envNumber("WAYGRID_SOAK_UNITS", 10000));
    const long frames = envNumber("WAYGRID_SOAK_FRAMES", 100000);
    HeadlessServices services;
    World world;
    world.services = &services;
    world.random.seed(2026);
    buildSoakWorld(world, unitCount);
    ASSERT_TRUE(checkWorld(world).empty());

    UnitAi& ai = test::unitAi(world);
    ai.warningsAsMessageBoxes = false; // the log, not 10,000 recorded boxes
    const size_t atStart = heapInUse();
    size_t warm = 0;
    const auto begin = std::chrono::steady_clock::now();
    long frame = 0;
    for (; frame < frames; ++frame) {
        if (frame % 500 == 0) randomPaths(world, ai.nav);
        runUnitAi(world, ai);
        if ((frame + 1) % 1000 == 0) {
            const std::vector<std::string> problems = checkWorld(world);
            if (!problems.empty()) {
                ADD_FAILURE() << "frame " << frame + 1 << ": " << problems.front() << " (" << problems.size()
                              << " problems)";
                break;
            }
            if (frame + 1 == 1000) warm = heapInUse();
        }
        if ((frame + 1) % 10000 == 0) {
            std::printf("simulation soak: frame %ld, heap %zu bytes\n", frame + 1, heapInUse());
            std::fflush(stdout);
        }
    }
    const size_t atEnd = heapInUse();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf(
        "simulation soak: %d units, %ld frames in %.1f s (%.2f ms a frame); heap in use %zu bytes at the "
        "start, %zu after 1000 frames, %zu at the end\n",
        unitCount, frame, seconds, 1000.0 * seconds / static_cast<double>(frame ? frame : 1), atStart, warm,
        atEnd);
    EXPECT_EQ(world.moveEntities.size(), static_cast<size_t>(unitCount));
    // Paths and search heaps grow to the longest seen and stay; nothing else may grow.
    if (warm) {
        EXPECT_LT(atEnd, warm + warm / 4 + (size_t{4} << 20));
    }
}

} // namespace
} // namespace waygrid::test
