// Open when memory runs out part way, on whichever thread the allocation that fails is made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "files/world_file.h"
#include "model/check_world.h"
#include "support/busy_world.h"
#include "support/counted_new.h"
#include "support/fixtures.h"
#include "support/world_files.h"

namespace waygrid {
namespace {

// A busy world of eight containers of 100 waypoints and a last one of many more walls: on two
// or three threads each container is built and linked by the threads together, the last
// ones shared, and the threads done first wait for the last build to end.
std::vector<uint8_t> busyFile() {
    test::TestWorld t;
    busy::buildBusyWorld(t.world, 8, true, 99);
    busy::buildBusyWorld(t.world, 1, true, 98, 4000);
    return worldBytes(t.world);
}

// The allocations one Open of the file makes on `threads` threads.
long allocationsOfOpen(const std::vector<uint8_t>& bytes, size_t threads) {
    test::TestWorld t;
    const long many = 1L << 40;
    test::allocationsBeforeFailure = many;
    const bool opened = readWorldBytes(t.world, bytes, true, "busy.aabb", nullptr, threads);
    const long made = many - test::allocationsBeforeFailure.exchange(-1);
    EXPECT_TRUE(opened);
    return made;
}

// Whichever allocation fails, Open and Open as a group say that memory ran out and leave the
// world as it was (or, where it was a cell grid, load the container without cells); no
// thread is left waiting, and nothing leaks (under AddressSanitizer).
TEST(OpenWithoutMemory, FailsWholeWithTheWorldAsItWas) {
    const std::vector<uint8_t> bytes = busyFile();
    for (size_t threads : {size_t{1}, size_t{2}, size_t{3}}) {
        const long allocations = allocationsOfOpen(bytes, threads);
        ASSERT_GT(allocations, 100);
        // Allocations spread over the whole Open, and its last few, made as the world joins.
        std::vector<long> tries;
        for (long failing = 0; failing < allocations; failing += 1 + allocations / 40)
            tries.push_back(failing);
        for (long failing = allocations - 3; failing < allocations; ++failing)
            tries.push_back(failing);
        for (long failing : tries) {
            const bool replace = failing % 2 == 0;
            SCOPED_TRACE(std::to_string(threads) + " threads, allocation " + std::to_string(failing) +
                         " of " + std::to_string(allocations) + (replace ? ", Open" : ", Open as a group"));
            test::TestWorld t;
            files::buildFullWorld(t.world);
            const std::vector<uint8_t> before = worldBytes(t.world);
            const size_t groups = t.world.groups.size();
            test::allocationsBeforeFailure = failing;
            const bool opened = readWorldBytes(t.world, bytes, replace, "busy.aabb", nullptr, threads);
            const bool failed = test::allocationsBeforeFailure.exchange(-1) < 0;
            // Allocations vary a little between runs on many threads: the last may be past the end.
            if (!failed) continue;
            EXPECT_EQ(checkWorld(t.world), std::vector<std::string>{});
            if (opened) {
                // The one allocation a build survives: a container's cell grid, without which
                // the container is built bare and its waypoints are dropped.
                ASSERT_EQ(t.messageTexts().size(), 1u);
                EXPECT_EQ(
                    t.messageTexts()[0].rfind("Loaded \"busy.aabb\" without these items:\ncontainer ", 0),
                    0u);
                EXPECT_NE(t.messageTexts()[0].find(", waypoint 99: its cell does not exist."),
                          std::string::npos);
                continue;
            }
            EXPECT_EQ(t.messageTexts(),
                      std::vector<std::string>{
                          "Cannot open \"busy.aabb\": there is not enough memory to load it."});
            EXPECT_EQ(worldBytes(t.world), before);
            EXPECT_EQ(t.world.groups.size(), groups);
        }
    }
}

// Memory that runs out for the file's bytes: refused as a file that cannot be read, with
// the world as it was.
TEST(OpenWithoutMemory, AFileWithoutRoomForItsBytesIsNotRead) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("waygrid-open-memory-" + std::to_string(getpid()) + ".aabb");
    {
        test::TestWorld source;
        busy::buildBusyWorld(source.world, 2, true, 97);
        ASSERT_TRUE(writeWorld(source.world, path.string()));
    }
    test::TestWorld t;
    files::buildFullWorld(t.world);
    const std::vector<uint8_t> before = worldBytes(t.world);
    const std::string file = path.string();
    test::allocationsBeforeFailure = 0; // the bytes' buffer is the first
    const bool opened = readWorld(t.world, file, true);
    test::allocationsBeforeFailure = -1;
    std::filesystem::remove(path);
    EXPECT_FALSE(opened);
    EXPECT_EQ(t.messageTexts(), std::vector<std::string>{"Cannot open \"" + path.string() +
                                                         "\": the file cannot be read (there is not "
                                                         "enough memory to hold it)."});
    EXPECT_EQ(worldBytes(t.world), before);
}

} // namespace
} // namespace waygrid
