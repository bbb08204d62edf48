/*
 * Exercises the save, open and check calls for world files, comparing exact bytes, exact message
 * texts and the rebuilt world. Input comes from hand-built byte sequences, seeded random files and
 * worlds made in memory; it goes through readWorldBytes, readWorld or checkWorldBytes, and
 * worldBytes or writeWorld turn worlds back into bytes for comparison. A refused open must leave
 * the world as it was and post one message, which the tests verify by taking a snapshot before the
 * call and another after it. The fixture gives each test a world and a scratch folder, while the
 * memory budget is shared by the whole process and is changed only through a guard that restores
 * it. Other tests cover the file system side: links, pipes, permissions and temporary files.
 */
#include "files/world_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "common/memory_budget.h"
#include "files/world_commands.h"
#include "model/check_world.h"
#include "support/fixtures.h"
#include "support/queries.h"
#include "support/world_files.h"
#include "units/move_entity.h"
#include "world/group.h"

namespace waygrid {
namespace {

namespace fs = std::filesystem;
using files::Bytes;
using test::TestWorld;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A file that cannot be opened gives an empty vector and no error, so a comparison with expected
// bytes fails instead of throwing.
std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. It does not report a failure, and the folder must already exist,
// since ofstream creates none.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    // The stream's destructor flushes and closes the file on return, so the caller can read or
    // stat it at once.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder of the test's own, removed afterwards.
struct WorldFileTest : ::testing::Test {
    TestWorld t;
    // Refers into t, so t has to be declared before it.
    World& world = t.world;
    fs::path folder;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id together keep tests that run at the same time in
        // separate processes out of each other's folders.
        folder = fs::temp_directory_path() /
                 ("waygrid-files-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder of this name may remain from a run that ended
        // without TearDown. The tests that count directory entries need to start from an empty
        // one.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Opens bytes into the fixture's world. With replace false the containers are added to the
    // world as a new group; the name is what messages quote.
    bool open(const std::vector<uint8_t>& bytes, bool replace = true, const std::string& name = "w.aabb") {
        return readWorldBytes(world, bytes, replace, name);
    }
};

// Everything a refused command must leave as it was.
struct WorldSnapshot {
    std::vector<uint8_t> bytes;
    std::string statistics;
    size_t units = 0, groups = 0;
    // The selection is compared by address, so a world that was torn down and rebuilt with equal
    // contents would still count as changed.
    Container* selectedContainer = nullptr;
    ContainerGroup* selectedGroup = nullptr;
    std::vector<uint32_t> containerFlags;

    explicit WorldSnapshot(const World& w)
        : bytes(worldBytes(w)), statistics(statisticsText(w)), units(w.moveEntities.size()),
          groups(w.groups.size()), selectedContainer(w.selectedContainer), selectedGroup(w.selectedGroup) {
        // Flags are recorded in container order. They are kept separately because opening a group
        // also sets kContainerSelected on containers, which is a change the snapshot has to
        // notice.
        for (const auto& c : w.containers)
            containerFlags.push_back(c->flags);
    }
    // Compares member by member, so a field added to the struct takes part in the comparison
    // without further work.
    bool operator==(const WorldSnapshot&) const = default;
};

TEST_F(WorldFileTest, EmptyWorldSavesAsEightBytes) {
    const fs::path path = folder / "empty.aabb";
    ASSERT_TRUE(writeWorld(world, path.string()));
    // A file starts with two little-endian 32-bit integers: the version, 1, and the container
    // count, here 0.
    EXPECT_EQ(fileBytes(path), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(t.services.messages.empty());
}

// The 88 bytes are 8 for the file header, 32 for the name, 40 for the container header and 4 each
// for the brush and waypoint counts. The container header is the position (12), two 16-bit grid
// sizes (4), the cell size (4), the yaw (4) and four corner heights (16).
TEST_F(WorldFileTest, StartUpWorldSavesAsItsEightyEightBytesAndOpensAgain) {
    test::makeDefaultContainer(world);
    const fs::path path = folder / "start.aabb";
    ASSERT_TRUE(writeWorld(world, path.string()));
    const std::vector<uint8_t> saved = fileBytes(path);
    ASSERT_EQ(saved.size(), 88u);
    EXPECT_EQ(saved, files::startUpFileBytes());
    // The cell size starts at 8 + 32 + 12 + 4 = 56. As a float 2.0 is 0x40000000, stored low byte
    // first, so 0x40 comes last, at byte 59.
    EXPECT_EQ(saved[56], 0x00);
    EXPECT_EQ(saved[59], 0x40); // cellSize 2.0

    TestWorld other;
    ASSERT_TRUE(readWorld(other.world, path.string(), true));
    ASSERT_EQ(other.world.containers.size(), 1u);
    const Container& c = *other.world.containers[0];
    EXPECT_EQ(c.width, 32);
    EXPECT_EQ(c.height, 32);
    EXPECT_EQ(c.cellSize, 2.0f);
    // The name is a field of 32 bytes that may be filled to the end without a terminator, hence
    // the bounded length.
    EXPECT_EQ(std::string(c.name, strnlen(c.name, 32)), "");
    EXPECT_TRUE(other.services.messages.empty());
}

// Saving the reopened world must give the first file again byte for byte, so what the file stores
// survives a round trip. State the file lacks cannot show up in that comparison and is compared on
// the two worlds directly.
TEST_F(WorldFileTest, FullWorldSavesReloadsAndSavesToIdenticalBytes) {
    files::buildFullWorld(world);
    const fs::path path = folder / "full.aabb";
    ASSERT_TRUE(writeWorld(world, path.string()));
    const std::vector<uint8_t> first = fileBytes(path);

    TestWorld other;
    ASSERT_TRUE(readWorld(other.world, path.string(), true));
    EXPECT_TRUE(other.services.messages.empty());
    EXPECT_EQ(worldBytes(other.world), first);
    EXPECT_EQ(statisticsText(other.world), statisticsText(world));

    // What the file does not store is rebuilt: cells, links, partners and waypoint links.
    for (size_t i = 0; i < world.containers.size(); ++i) {
        Container& before = *world.containers[i];
        Container& after = *other.world.containers[i];
        EXPECT_EQ(std::memcmp(before.name, after.name, 32), 0);
        EXPECT_EQ(sumBrushRefs(after), sumBrushRefs(before));
        EXPECT_EQ(after.links.size(), before.links.size());
        // Must stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(after.waypoints.size(), before.waypoints.size());
        for (size_t w = 0; w < before.waypoints.size(); ++w)
            EXPECT_EQ(after.waypoints[w]->neighbours.size(), before.waypoints[w]->neighbours.size());
    }
    Container& yard = *other.world.containers[0];
    Container& hill = *other.world.containers[1];
    ASSERT_EQ(yard.links.size(), 1u);
    ASSERT_EQ(hill.links.size(), 1u);
    EXPECT_GT(yard.waypoints.size(), 8u);
    EXPECT_GT(hill.brushes.size(), 1u);
    // Each side of the connection has its own part line. The link in one container is reached
    // through its line, and the two lines name each other as partners, so both directions are
    // checked.
    PartLine* gate = yard.links[0].via;
    PartLine* twin = hill.links[0].via;
    EXPECT_EQ(gate->otherContainer, &hill);
    EXPECT_EQ(twin->otherContainer, &yard);
    EXPECT_EQ(gate->partner, twin);
    EXPECT_EQ(twin->partner, gate);
    // A part line counts only its two ends in pointCount, although its record in the file holds
    // four points.
    EXPECT_EQ(gate->pointCount, 2);
    for (auto& brush : yard.brushes)
        EXPECT_TRUE(brush->flags & kBrushLaidOut);
}

TEST_F(WorldFileTest, VersionZeroLoadsUnnamedAndSavesAsVersionOne) {
    Bytes v0;
    // Version 0 has no 32-byte name before the container header, so the file is 8 + 40 + 4 + 4 =
    // 56 bytes.
    v0.i32(0).i32(1).header({}, 32, 32, 2.0f).i32(0).i32(0);
    ASSERT_EQ(v0.data.size(), 56u);
    ASSERT_TRUE(open(v0.data));
    ASSERT_EQ(world.containers.size(), 1u);
    EXPECT_EQ(world.containers[0]->name[0], '\0');
    // Saving writes the current version, so the unnamed container gains an empty name field and
    // the 56 bytes become the 88 of the start-up file.
    EXPECT_EQ(worldBytes(world), files::startUpFileBytes());
}

// Version 0 is the one special case; a version the writer does not produce, such as 7, is read
// with the named layout and is not refused.
TEST_F(WorldFileTest, AnyVersionButZeroCarriesNames) {
    Bytes v7;
    v7.i32(7).i32(1).name("Named").header({}, 4, 4, 1.0f).i32(0).i32(0);
    ASSERT_TRUE(open(v7.data));
    EXPECT_STREQ(world.containers[0]->name, "Named");
}

// Only the low 16 bits of the link count, read as a signed index: 0x10001 becomes 1 and leads to
// the second container. Of the other values, -1 and -5 are negative and 2 and 0x7FFF lie past the
// two containers, so the line loads without a link. A link that leads nowhere does not refuse the
// file.
TEST_F(WorldFileTest, PartLineLinksResolveOnlyToContainersOfTheFile) {
    struct Case {
        int32_t link;
        bool linked;
    };
    // Two containers; the first holds a part line with the given link value.
    for (Case c : {Case{1, true}, Case{-1, false}, Case{2, false}, Case{0x10001, true}, Case{-5, false},
                   Case{0x7FFF, false}}) {
        // A new world per case, so links made by an earlier value cannot be mistaken for this
        // one's.
        TestWorld fresh;
        Bytes b;
        b.i32(1).i32(2).name("a").header({}, 8, 8, 1.0f).i32(1);
        b.partLine({1, -2}, {1, 2}, {1.1f, 2}, {1.1f, -2}, 0, c.link).i32(0);
        b.name("b").header({10, 0, 0}, 8, 8, 1.0f).i32(0).i32(0);
        ASSERT_TRUE(readWorldBytes(fresh.world, b.data, true, "links.aabb")) << c.link;
        auto* line = asPartLine(fresh.world.containers[0]->brushes[0].get());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->otherContainer, c.linked ? fresh.world.containers[1].get() : nullptr) << c.link;
        // A link entry exists exactly when the target resolved; an unlinked part line stays in the
        // brush list but adds none.
        EXPECT_EQ(fresh.world.containers[0]->links.size(), c.linked ? 1u : 0u) << c.link;
    }
}

TEST_F(WorldFileTest, TwoContainersLinkedToEachOtherLoadAsPartners) {
    ASSERT_TRUE(open(files::twoLinkedContainersBytes()));
    Container& west = *world.containers[0];
    Container& east = *world.containers[1];
    ASSERT_EQ(west.links.size(), 1u);
    ASSERT_EQ(east.links.size(), 1u);
    EXPECT_EQ(west.links[0].neighbour, &east);
    EXPECT_EQ(east.links[0].neighbour, &west);
    // Partners must be mutual: following partner from either line and back has to end at the line
    // it began with.
    EXPECT_EQ(west.links[0].via->partner, east.links[0].via);
    EXPECT_EQ(east.links[0].via->partner, west.links[0].via);
    // Replacing the world makes no group; one appears only when a file is added to the world.
    EXPECT_TRUE(world.groups.empty());
}

// Link values in a file are indices within that file, so on adding they must be shifted past the
// containers already present. With one existing container, the first open fills slots 1 and 2 and
// the second slots 3 and 4. Without the shift, the second pair would link into the existing
// container or the first group.
TEST_F(WorldFileTest, OpenGroupTwiceAddsSeparateGroupsLinkedOnlyWithinThemselves) {
    Container& existing = test::makeDefaultContainer(world);
    world.selectedContainer = &existing;
    const std::string path = "/some/rather/long/folder/name/of/the/world.aabb";
    ASSERT_TRUE(open(files::twoLinkedContainersBytes(), false, path));
    ContainerGroup* firstGroup = world.selectedGroup;
    ASSERT_TRUE(open(files::twoLinkedContainersBytes(), false, path));

    ASSERT_EQ(world.containers.size(), 5u);
    ASSERT_EQ(world.groups.size(), 2u);
    EXPECT_EQ(world.groups[0].get(), firstGroup);
    EXPECT_EQ(world.selectedGroup, world.groups[1].get());
    EXPECT_EQ(world.selectedContainer, &existing);
    // The path is 47 characters long and the name field holds 32, so the group is called
    // "/some/rather/long/folder/name/of" and has no terminator. The string is therefore built with
    // an explicit length.
    EXPECT_EQ(std::string(world.groups[1]->name, 32), path.substr(0, 32));
    for (int g = 0; g < 2; ++g) {
        ContainerGroup& group = *world.groups[static_cast<size_t>(g)];
        // Group g owns containers 1 + 2g and 2 + 2g: 1 and 2 for the first, 3 and 4 for the
        // second.
        Container* a = world.containers[static_cast<size_t>(1 + 2 * g)].get();
        Container* b = world.containers[static_cast<size_t>(2 + 2 * g)].get();
        EXPECT_EQ(group.containers, (std::vector<Container*>{a, b}));
        EXPECT_TRUE(a->flags & kContainerSelected);
        ASSERT_EQ(a->links.size(), 1u);
        EXPECT_EQ(a->links[0].neighbour, b);
        EXPECT_EQ(b->links[0].neighbour, a);
    }
    // Adding a group marks its own containers as selected and must leave the flag of those outside
    // it alone, even though selectedContainer still points at the existing one.
    EXPECT_FALSE(existing.flags & kContainerSelected);
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
}

// The old world gets a container, a unit standing in it and a group, so that replacing has
// something of each kind to remove. Units and groups refer to containers and must not outlive
// them.
TEST_F(WorldFileTest, OpenReplacesTheWorldAndItsUnits) {
    Container& c = test::makeContainer(world, {}, 4, 4, 1.0f);
    createMoveEntity(world, {1, 1}, 0.1f, c);
    constructGroup(world, "g");
    ASSERT_TRUE(open(files::startUpFileBytes()));
    ASSERT_EQ(world.containers.size(), 1u);
    EXPECT_EQ(world.containers[0]->width, 32);
    EXPECT_TRUE(world.moveEntities.empty());
    EXPECT_TRUE(world.groups.empty());
}

// The link is written as a signed 16-bit index widened to 32 bits, so 32767 is the last container
// a part line can lead to. A target at 32768 is written as -1, four 0xFF bytes, because a wrapped
// index would lead elsewhere on loading.
TEST_F(WorldFileTest, LinkToAContainerPastSixteenBitsIsWrittenUnlinked) {
    Container& first = test::makeContainer(world, {}, 0, 0, 1.0f);
    PartLine& line = test::addPartLine(world, first, {0, 0}, {1, 0}, false);
    // Together with the first container this makes 32769, so indices 32767 and 32768 both exist.
    // The grids have no cells, which keeps so many containers cheap.
    for (int i = 1; i <= 32768; ++i)
        test::makeContainer(world, {}, 0, 0, 1.0f);
    const std::vector<uint8_t> expected{0xFF, 0xFF, 0xFF, 0xFF};
    // The part line's record is the first brush of the first container; its link ends it.
    const size_t linkAt = 8 + 76 + 4 + 4 + 32 + 4;
    // The link's offset adds up to 128: the file header 8, then name, container header and brush
    // count 76, kind 4, point count 4, four points 32 and flags 4. Index 32767 is 0x7FFF and
    // appears there as FF 7F 00 00.
    for (int target : {32767, 32768}) {
        line.otherContainer = world.containers[static_cast<size_t>(target)].get();
        const std::vector<uint8_t> bytes = worldBytes(world);
        const std::vector<uint8_t> link(bytes.begin() + linkAt, bytes.begin() + linkAt + 4);
        if (target == 32767)
            EXPECT_EQ(link, (std::vector<uint8_t>{0xFF, 0x7F, 0x00, 0x00}));
        else
            EXPECT_EQ(link, expected);
    }
}

// Each case has one defect and states the exact problem text and the byte where it is reported. A
// file is refused as a whole: a defect in a later container must not leave the earlier ones
// loaded.
TEST_F(WorldFileTest, MalformedFilesAreRefusedWithTheWorldUnchanged) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* problem;
        size_t offset;
    };
    // Starts a version 1 file of one container up to the end of its name, which is 40 bytes. From
    // there the position is at 40, the grid at 52, the cell size at 56, the yaw at 60, the corner
    // heights at 64 to 76, the brush count at 80 and, with no brushes, the waypoint count at 84.
    auto named = [](auto&& build) {
        Bytes b;
        b.i32(1).i32(1).name("x");
        build(b);
        return b.data;
    };
    // A bad count is reported at the count itself, and one that the remaining bytes cannot hold is
    // refused there, before any item is read. An unexpected end is reported where the bytes or the
    // unfinished record stop. The grid is judged by its sides and by its product: 32767 x 32767
    // passes the side limit but has over a billion cells, against a cap of 67108864.
    const std::vector<Case> cases = {
        {"empty file", {}, "the file ends inside the file header", 0},
        {"version only", Bytes().i32(1).data, "the file ends inside the file header", 4},
        {"negative container count", Bytes().i32(1).i32(-1).data, "the container count -1 is negative", 4},
        {"container count past the end", Bytes().i32(1).i32(1000).data,
         "the container count 1000 is larger than the rest of the file can hold", 4},
        {"negative brush count", named([](Bytes& b) { b.header({}, 4, 4, 1).i32(-2).i32(0); }),
         "container 0: the brush count -2 is negative", 80},
        {"brush count past the end", named([](Bytes& b) { b.header({}, 4, 4, 1).i32(1 << 30).i32(0); }),
         "container 0: the brush count 1073741824 is larger than the rest of the file can hold", 80},
        {"brush kind 2", named([](Bytes& b) { b.header({}, 4, 4, 1).i32(1).i32(2).i32(0).u32(0).i32(0); }),
         "container 0, brush 0: the kind is 2, not 0 or 1", 84},
        {"part line of 3 points",
         named([](Bytes& b) { b.header({}, 4, 4, 1).i32(1).i32(1).i32(3).f32(0).f32(0).f32(1).f32(0); }),
         "container 0, brush 0: a part line has 3 points, not 4", 88},
        {"negative point count",
         named([](Bytes& b) { b.header({}, 4, 4, 1).i32(1).i32(0).i32(-1).u32(0).i32(0); }),
         "container 0, brush 0: the point count -1 is negative", 88},
        {"point count past the end",
         named([](Bytes& b) { b.header({}, 4, 4, 1).i32(1).i32(0).i32(0x7FFFFFFF).u32(0).i32(0); }),
         "container 0, brush 0: the point count 2147483647 is larger than the rest of the file can hold", 88},
        {"file ends inside a brush's flags", named([](Bytes& b) {
             // The first brush takes 4 + 4 + 3 * 8 + 4 = 36 bytes, from 84 to 120. The second has
             // its kind, its count and two points, which end at 144 where its flags should begin.
             b.header({}, 4, 4, 1).i32(2).plainBrush({{0, 0}, {1, 0}, {0, 1}}, 0);
             b.i32(0).i32(2).f32(0).f32(0).f32(1).f32(0);
         }),
         "container 0, brush 1: the file ends inside the brush", 144},
        {"file ends inside a part line's link", named([](Bytes& b) {
             // All of the brush but the link is there: 84 + 4 + 4 + 32 + 4 = 128, where the file
             // ends.
             b.header({}, 4, 4, 1).i32(1).i32(1).i32(4);
             for (int k = 0; k < 8; ++k)
                 b.f32(static_cast<float>(k));
             b.u32(0);
         }),
         "container 0, brush 0: the file ends inside the brush", 128},
        {"negative waypoint count", named([](Bytes& b) { b.header({}, 4, 4, 1).i32(0).i32(-3); }),
         "container 0: the waypoint count -3 is negative", 84},
        {"waypoint count past the end",
         named([](Bytes& b) { b.header({}, 4, 4, 1).i32(0).i32(2).f32(0).f32(0); }),
         "container 0: the waypoint count 2 is larger than the rest of the file can hold", 84},
        {"grid wider than 32767", named([](Bytes& b) { b.header({}, 40000, 1, 1).i32(0).i32(0); }),
         "container 0: the grid of 40000 x 1 cells is wider or higher than 32767 cells", 52},
        {"grid past the cell cap", named([](Bytes& b) { b.header({}, 32767, 32767, 1).i32(0).i32(0); }),
         "container 0: the grid of 32767 x 32767 cells has more than 67108864 cells", 52},
        {"cell size 0", named([](Bytes& b) { b.header({}, 4, 4, 0).i32(0).i32(0); }),
         "container 0: the cell size is not a finite number above zero", 56},
        {"cell size -1", named([](Bytes& b) { b.header({}, 4, 4, -1).i32(0).i32(0); }),
         "container 0: the cell size is not a finite number above zero", 56},
        {"cell size NaN", named([](Bytes& b) { b.header({}, 4, 4, kNaN).i32(0).i32(0); }),
         "container 0: the cell size is not a finite number above zero", 56},
        {"cell size infinite", named([](Bytes& b) { b.header({}, 0, 0, kInf).i32(0).i32(0); }),
         "container 0: the cell size is not a finite number above zero", 56},
        {"grid extent overflows", named([](Bytes& b) { b.header({}, 100, 1, 1e37f).i32(0).i32(0); }),
         "container 0: the cell size is too large for the grid", 56},
        {"position NaN", named([](Bytes& b) {
             // Only y is not finite, at byte 44, but the problem is reported at the start of the
             // position, byte 40.
             b.header({0, kNaN, 0}, 4, 4, 1).i32(0).i32(0);
         }),
         "container 0: the position is not finite", 40},
        {"yaw infinite", named([](Bytes& b) { b.header({}, 4, 4, 1, -kInf).i32(0).i32(0); }),
         "container 0: the yaw is not finite", 60},
        {"corner height NaN", named([](Bytes& b) { b.header({}, 4, 4, 1, 0, 0, 0, kNaN, 0).i32(0).i32(0); }),
         "container 0: corner height 2 is not finite", 72},
        {"corner heights without a surface",
         // A grid 1e-30 wide under a height step of 3e38: the normal lies flat.
         named([](Bytes& b) { b.header({}, 1, 1, 1e-30f, 0, 0, 3e38f, 0, 0).i32(0).i32(0); }),
         "container 0: the corner heights are too far apart for the grid to have a surface", 64},
        {"second container cut short",
         [] {
             // Without names the first container runs from 8 to 64: header 40, two counts and one
             // waypoint of 8 bytes. The second has its header to 104 and a brush count to 108, and
             // the waypoint count is missing. The first container is sound, so this shows that
             // nothing of it is kept.
             Bytes b;
             b.i32(0).i32(2).header({}, 4, 4, 1).i32(0).i32(1).f32(0).f32(0);
             b.header({}, 4, 4, 1).i32(0);
             return b.data;
         }(),
         "container 1: the file ends before the waypoint count", 108},
    };

    // Adding and replacing are both tried, since the first would leave extra containers behind on
    // a partial load and the second an emptied world.
    for (bool replace : {true, false}) {
        for (const Case& c : cases) {
            TestWorld fresh;
            World& w = fresh.world;
            // The world gets a container, a unit, a group and both selections, so that each part
            // of the snapshot has something to lose.
            Container& kept = test::makeDefaultContainer(w);
            createMoveEntity(w, {3, 3}, 0.1f, kept);
            w.selectedGroup = &constructGroup(w, "kept");
            w.selectedContainer = &kept;
            const WorldSnapshot before(w);

            EXPECT_FALSE(readWorldBytes(w, c.bytes, replace, "bad.aabb")) << c.what;
            EXPECT_EQ(WorldSnapshot(w), before) << c.what;
            ASSERT_EQ(fresh.services.messages.size(), 1u) << c.what;
            // The message is the problem followed by its byte offset, so a reader can find the
            // spot in a hex view.
            EXPECT_EQ(fresh.services.messages[0].text, std::string("Cannot open \"bad.aabb\": ") + c.problem +
                                                           " (byte " + std::to_string(c.offset) + ").")
                << c.what;

            // Checking without a world has to come to the same verdict and the same offset as
            // opening.
            const WorldFileCheck check = checkWorldBytes(c.bytes);
            EXPECT_FALSE(check.ok) << c.what;
            EXPECT_EQ(check.offset, c.offset) << c.what;
        }
    }
}

// Cuts the 88-byte file to 0 through 87 bytes. No shorter prefix is a complete file, because the
// container count at the front promises a container whose last field ends at byte 88.
TEST_F(WorldFileTest, StartUpFileCutAtEveryOffsetIsRefusedWithTheWorldUnchanged) {
    const std::vector<uint8_t> whole = files::startUpFileBytes();
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        for (bool replace : {true, false}) {
            TestWorld fresh;
            files::buildFullWorld(fresh.world);
            const WorldSnapshot before(fresh.world);
            EXPECT_FALSE(readWorldBytes(fresh.world, cut, replace, "cut.aabb")) << length;
            EXPECT_EQ(WorldSnapshot(fresh.world), before) << length;
            ASSERT_EQ(fresh.services.messages.size(), 1u) << length;
            // Only the start of the text is compared, because the problem and its offset differ
            // with the length.
            EXPECT_EQ(fresh.services.messages[0].text.rfind("Cannot open \"cut.aabb\": ", 0), 0u) << length;
        }
    }
}

// Items that cannot be used are left out while the file still loads, unlike structural damage,
// which refuses it. One message lists what was dropped, and its numbers are positions in the file,
// not in the lists left after dropping.
TEST_F(WorldFileTest, DegenerateBrushesAndStrayWayPointsAreDroppedInOneMessage) {
    Bytes b;
    b.i32(1).i32(2);
    b.name("a").header({}, 8, 8, 1.0f).i32(4);
    b.plainBrush({{0, 0}, {1, 0}, {1, 1}}, 0);                              // kept
    b.plainBrush({{0, 0}, {kNaN, 0}, {1, 1}}, 0);                           // non-finite point
    b.plainBrush({{0, 0}, {1, 0}, {1, 0}, {0, 1}}, 0);                      // two equal points in a row
    b.partLine({2, 0}, {2, 0}, {2.1f, 0}, {2.1f, 0}, 0, -1);                // a part line of no length
    b.i32(3).f32(0.5f).f32(0.5f).f32(kInf).f32(0).f32(4.0f).f32(0);         // kept, infinite, off the grid
    b.name("b").header({10, 0, 0}, 0, 0, 1.0f).i32(0).i32(1).f32(0).f32(0); // a grid without cells

    // The check counts what would be kept, one brush and one waypoint, and lists the six dropped
    // items: three brushes, two waypoints of the first container and one of the second.
    const WorldFileCheck check = checkWorldBytes(b.data);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.brushes, 1);
    EXPECT_EQ(check.waypoints, 1);
    EXPECT_EQ(check.dropped.size(), 6u);

    ASSERT_TRUE(open(b.data, true, "old.aabb"));
    ASSERT_EQ(world.containers.size(), 2u);
    EXPECT_EQ(world.containers[0]->brushes.size(), 1u);
    EXPECT_EQ(world.containers[0]->waypoints.size(), 1u);
    EXPECT_TRUE(world.containers[1]->waypoints.empty());
    // The world must be consistent after dropping, with nothing referring to a brush or waypoint
    // that was not made. The waypoint at x = 4 is off the 8-cell grid, which is centred and ends
    // there, so the upper border does not belong to it.
    EXPECT_EQ(checkWorld(world), std::vector<std::string>{});
    ASSERT_EQ(t.services.messages.size(), 1u);
    EXPECT_EQ(t.services.messages[0].text,
              "Loaded \"old.aabb\" without these items:\n"
              "container 0, brush 1: point 1 is not finite.\n"
              "container 0, brush 2: points 1 and 2 are equal or too close to give the edge a direction.\n"
              "container 0, brush 3: points 0 and 1 are equal or too close to give the edge a direction.\n"
              "container 0, waypoint 1: the position is not finite.\n"
              "container 0, waypoint 2: it lies off the grid.\n"
              "container 1, waypoint 0: it lies off the grid.");
}

// A brush is dropped exactly when firstEdgeWithoutDirection (the test MergeInto uses for
// its copies) finds an edge without direction, and the message names that edge (or, with
// a point that is not finite, the point).
TEST_F(WorldFileTest, BrushesAreDroppedWhereTheirEdgesHaveNoDirection) {
    // The float after 1e25 is 2^60, about 1.15e18, further on. The square of that step, 1.3e36,
    // still fits a float, while the step times 1e25 is about 1.15e43 and is past the largest
    // float, 3.4e38. That separates shapes with a sound length from ones with a sound line.
    const float huge = 3.0e38f, tiny = 1.0e-30f, far = 1.0e25f, farther = std::nextafter(far, kInf);
    const std::vector<std::vector<Vec2>> shapes{
        {{0, 0}, {1, 0}, {1, 1}},
        {{0, 0}, {tiny, 0}, {0, tiny}},         // edges so short that their length underflows
        {{0, 0}, {1.0e-19f, 0}, {0, 1.0e-19f}}, // short, but the length still holds
        {{0, 0}, {3.0e-23f, 0}, {0, 1}},        // a finite edge line whose normal is not of unit length
        {{-huge, 0}, {huge, 0}, {0, huge}},     // lengths that overflow
        {{0, 0}, {1.0e19f, 0}, {0, 1.0e19f}},   // long, but the squares still hold
        // Far out: the normals hold, but the lines' distances from the origin overflow.
        {{far, far}, {farther, far}, {farther, farther}, {far, farther}},
        {{far, far}, {farther, far}, {farther, farther}},
        {{5, 5}}, // one point: its edge ends where it starts
        {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}},
        {{0, 0}, {1, 1}, {0, 0}},
    };
    std::vector<std::vector<Vec2>> cases = shapes;
    // Normals whose squared length is just beyond 1 ± 0.01, and just within, on an edge
    // of three, four and six points.
    for (float x : {3.76206251e-23f, 3.7057694e-23f, 3.75273912e-23f, 3.72462822e-23f}) {
        // The critical edge from (0, 0) to (x, 0) is edge 0 here, edge 2 in the four-point shape
        // and edge 4 in the six-point one. Its place varies so that a loader handling edges in
        // groups meets it in different positions.
        cases.push_back({{0, 0}, {x, 0}, {0, 1}});
        cases.push_back({{1, 1}, {0, 1}, {0, 0}, {x, 0}});
        cases.push_back({{1, 1}, {0, 1}, {-1, 0.5f}, {-0.5f, 0}, {0, 0}, {x, 0}});
    }
    // Shapes of one to nine points drawn from values that make edges of every kind: equal
    // points, lengths that under- or overflow, infinities and NaNs.
    const float values[] = {0.0f,     1.0f,     -1.0f, 0.5f,  3.0f, tiny, -tiny,
                            1.0e-19f, 3.0e-23f, huge,  -huge, kInf, kNaN};
    Random random;
    // A fixed seed makes the same shapes on each run, so a failure can be repeated.
    random.seed(17);
    for (int k = 0; k < 2000; ++k) {
        std::vector<Vec2> points(static_cast<size_t>(1 + random.next() % 9));
        // Half of the shapes stay on a grid of quarter units from 0 to 15.75, where equal
        // neighbours are the likely defect. In the other half each coordinate has a one in four
        // chance of an extreme value.
        const bool wild = random.next() % 2 == 0;
        for (Vec2& p : points) {
            p = {static_cast<float>(random.next() % 64) * 0.25f,
                 static_cast<float>(random.next() % 64) * 0.25f};
            if (wild && random.next() % 4 == 0) p.x = values[random.next() % std::size(values)];
            if (wild && random.next() % 4 == 0) p.z = values[random.next() % std::size(values)];
        }
        cases.push_back(points);
    }
    for (const std::vector<Vec2>& points : cases) {
        Bytes b;
        b.i32(1).i32(1).name("").header({}, 8, 8, 1.0f).i32(1).plainBrush(points, 0).i32(0);
        const WorldFileCheck check = checkWorldBytes(b.data);
        ASSERT_TRUE(check.ok);
        // The expected outcome comes from the function itself, not from a table, so the loader and
        // MergeInto cannot drift apart on which brushes are acceptable. A negative result means
        // that no edge is at fault.
        const int edge = firstEdgeWithoutDirection(points);
        EXPECT_EQ(check.brushes, edge < 0 ? 1 : 0) << points[0].x << " " << points.size();
        const auto notFinite =
            std::find_if(points.begin(), points.end(), [](Vec2 p) { return !isFinite(p); });
        // A point that is not finite spoils its edges too, so both descriptions would fit. The
        // message names the first such point in preference to the edge.
        if (edge >= 0 && notFinite != points.end()) {
            ASSERT_EQ(check.dropped.size(), 1u);
            const std::string named =
                "point " + std::to_string(notFinite - points.begin()) + " is not finite";
            EXPECT_NE(check.dropped[0].find(named), std::string::npos) << check.dropped[0];
        } else if (edge >= 0) {
            ASSERT_EQ(check.dropped.size(), 1u);
            std::string named = "points ";
            named.append(std::to_string(edge)).append(" and ");
            // The last edge runs back to point 0, so with five points edge 4 is reported as points
            // 4 and 0. A single point is its own neighbour and gives points 0 and 0.
            named.append(std::to_string((static_cast<size_t>(edge) + 1) % points.size()));
            EXPECT_NE(check.dropped[0].find(named), std::string::npos) << check.dropped[0];
        }
    }
}

// Everything a loaded world holds, floats as their bits, items as their positions in
// their lists: two worlds with the same text are the same world.
std::string describe(const World& w) {
    std::string out;
    // Appends each piece; numbers as decimal text, floats as their bits.
    auto put = [&](const auto&... pieces) {
        // Floats are written as their bits because decimal text would hide differences in the last
        // place, and would not tell one NaN from another. The trailing space keeps neighbouring
        // numbers apart.
        auto one = [&](const auto& piece) {
            using Piece = std::decay_t<decltype(piece)>;
            if constexpr (std::is_same_v<Piece, float>)
                out.append(std::to_string(std::bit_cast<uint32_t>(piece))).append(" ");
            else if constexpr (std::is_arithmetic_v<Piece>)
                out.append(std::to_string(piece));
            else
                out.append(piece);
        };
        (one(pieces), ...);
    };
    // Turns a pointer into a position, since addresses differ between two worlds that are
    // otherwise equal. An item that is not in the list becomes -1 and so still shows up as a
    // difference.
    auto indexIn = [](const auto& list, const void* item) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == item) return static_cast<int>(i);
        return -1;
    };
    for (const auto& c : w.containers) {
        // All 32 bytes of the name are taken, so bytes behind the terminator count as well.
        put("container ", std::string(c->name, 32), " ");
        for (float f :
             {c->position.x, c->position.y, c->position.z, c->yaw, c->cellSize, c->upperNormal.x,
              c->upperNormal.y, c->upperNormal.z, c->lowerNormal.x, c->lowerNormal.y, c->lowerNormal.z})
            put(f);
        put(c->width, "x", c->height, " flags ", c->flags);
        // Items are written in list order, so two worlds that hold the same brushes, cell
        // references or links in a different order do not compare equal.
        for (const auto& b : c->brushes) {
            put("\n brush kind ", b->kind(), " points ", b->pointCount, " lines ", b->edgeLineCount,
                " flags ", b->flags, ": ");
            for (Vec2 p : b->points)
                put(p.x, p.z);
            for (const EdgeLine& e : b->edgeLines)
                put(e.a, e.b, e.c);
            put("cells");
            for (int32_t cell : b->refCells)
                put(" ", cell);
            if (const PartLine* line = asPartLine(b.get())) {
                // The partner lies in the container at the other end, so its position is looked up
                // in its own container's brushes and not in those of c.
                put(" own ", indexOfContainer(w, line->ownContainer), " other ",
                    indexOfContainer(w, line->otherContainer), " index ", line->otherContainerIndex,
                    " partner ",
                    line->partner ? indexIn(line->partner->ownContainer->brushes, line->partner) : -1, " ");
                put(line->midpoint.x, line->midpoint.z, line->probePoint.x, line->probePoint.z);
            }
        }
        for (const auto& p : c->waypoints) {
            put("\n waypoint ", p->position.x, p->position.z);
            for (const WayPointLink& l : p->neighbours)
                put(indexIn(c->waypoints, l.neighbour), ":", l.cost);
        }
        for (const ContainerLink& l : c->links)
            put("\n link ", indexOfContainer(w, l.neighbour), " via ", indexIn(c->brushes, l.via));
        put("\n brush cell bits");
        for (uint64_t bits : c->brushCellBits)
            put(" ", bits);
        for (size_t cell = 0; cell < c->cells.size(); ++cell) {
            const Cell& k = c->cells[cell];
            // Cells without brushes or waypoints are skipped to keep the text short for large
            // grids; their visited value is therefore not compared.
            if (k.brushRefs.empty() && k.waypoints.empty()) continue;
            put("\n cell ", cell, " visited ", k.visited, ":");
            for (const Brush* b : k.brushRefs)
                put(" b", indexIn(c->brushes, b));
            for (const WayPoint* p : k.waypoints)
                put(" w", indexIn(c->waypoints, p));
        }
        put("\n");
    }
    return out;
}

// Builds the same world twice, once by opening its bytes and once through the single-item calls,
// and requires the same description down to float bits and list order. A faster way of loading has
// to reproduce the results of the plain calls.
TEST_F(WorldFileTest, OpenBuildsWhatMakingEveryItemInTurnBuilds) {
    files::buildFullWorld(world);
    // The grid covers 60 x 36 units, so local coordinates on it run from -30 to 30 and from -18 to
    // 18.
    Container& field = test::makeContainer(world, {0, 0, 80}, 40, 24, 1.5f, 0.5f);
    Random random;
    random.seed(5);
    // Gives a value from -span/2 up to span/2. With a span of 64, walls may start at -32, outside
    // the grid, so brushes that reach past its border are covered too.
    auto coordinate = [&](float span) {
        return static_cast<float>(random.next()) / 32768.0f * span - span / 2;
    };
    for (int k = 0; k < 200; ++k) {
        const Vec2 a{coordinate(64.0f), coordinate(40.0f)};
        // Every ninth wall is up to about 15 units long, crossing many cells; the rest stay within
        // a few.
        const Vec2 b = a + Vec2{coordinate(k % 9 == 0 ? 30.0f : 3.0f) + 0.05f, coordinate(3.0f)};
        test::addWall(world, field, a, b, false);
    }
    // Polygons of two to nine points, so that edge lines are taken in every grouping.
    for (int k = 0; k < 120; ++k) {
        const Vec2 centre{coordinate(60.0f), coordinate(36.0f)};
        std::vector<Vec2> points(static_cast<size_t>(2 + k % 8));
        for (Vec2& p : points)
            p = centre + Vec2{coordinate(k % 5 == 0 ? 20.0f : 4.0f), coordinate(4.0f)};
        Brush& polygon = makePolygonBrush(field, static_cast<int>(points.size()), points.data());
        // The edge lines follow from the points and are built only once the points are in place.
        polygon.operations->buildEdgeLines(polygon);
    }
    PartLine& gate = test::addPartLine(world, field, {-20, -11}, {20, -11}, false);
    // Sets just the target, which is what the file stores. Links and partners are left for the
    // loading side to make.
    gate.otherContainer = world.containers[0].get();
    // Counts the waypoints that exist and not the calls, so the field ends up with at least 30
    // however many tries that takes.
    while (field.waypoints.size() < 30)
        makeWayPoint(field, {coordinate(58.0f), coordinate(34.0f)});
    const std::vector<uint8_t> bytes = worldBytes(world);

    TestWorld opened;
    ASSERT_TRUE(readWorldBytes(opened.world, bytes, true, "w.aabb"));
    EXPECT_TRUE(opened.services.messages.empty());

    // The same containers made item by item, as an editor would make them.
    TestWorld made;
    for (const auto& source : world.containers) {
        // First pass: containers with their brushes and waypoints. Links cannot be set yet,
        // because a part line may lead to a container that comes later in the list.
        Container& c = constructContainer(made.world, source->position, source->width, source->height,
                                          source->cellSize, source->yaw, source->cornerHeights);
        std::memcpy(c.name, source->name, sizeof c.name);
        for (const auto& from : source->brushes) {
            const PartLine* line = asPartLine(from.get());
            Brush& brush = line ? makePartLine(c, nullptr) : makePolygonBrush(c, from->pointCount, nullptr);
            // A part line's pointCount covers only its two ends, so all four points have to be
            // asked for explicitly.
            for (int k = 0; k < (line ? 4 : from->pointCount); ++k)
                addPoint(brush, from->points[static_cast<size_t>(k)]);
            brush.flags = from->flags;
            brush.operations->buildEdgeLines(brush);
            if (line)
                asPartLine(&brush)->otherContainerIndex =
                    static_cast<int16_t>(indexOfContainer(world, line->otherContainer));
        }
        for (const auto& p : source->waypoints)
            makeWayPoint(c, p->position);
    }
    // Second pass: brushes are laid out in the cells and the stored indices become pointers, which
    // is possible now that all containers have been made.
    for (const auto& c : made.world.containers) {
        for (const auto& brush : c->brushes)
            layoutBrush(*c, *brush);
        for (const auto& brush : c->brushes)
            if (PartLine* line = asPartLine(brush.get()); line && line->otherContainerIndex >= 0)
                line->otherContainer =
                    made.world.containers[static_cast<size_t>(line->otherContainerIndex)].get();
    }
    // Third pass: links are registered only after the targets are set in every container, because
    // pairing a line with its partner looks at both sides. The waypoints come last in each
    // container, when its brushes are laid out and its links are known.
    for (const auto& c : made.world.containers) {
        for (const auto& brush : c->brushes)
            if (PartLine* line = asPartLine(brush.get())) registerLink(*line);
        reconnectWayPoints(test::segmentQuery(), *c);
    }
    EXPECT_EQ(describe(opened.world), describe(made.world));
}

// Message boxes as HeadlessServices keeps them, and the progress calls: their fractions
// when made on the thread that opened the file, a count of those made on any other.
struct ProgressServices : HeadlessServices {
    // Taken when the object is constructed, so it must be constructed on the thread that will open
    // the file.
    std::thread::id caller = std::this_thread::get_id();
    std::vector<double> fractions;
    // Atomic because any worker thread may count here. The fractions need no lock, as only the
    // caller's thread appends to them.
    std::atomic<int> elsewhere{0};
    int done = 0;

    void progress(std::string_view, double fraction) override {
        if (std::this_thread::get_id() != caller)
            ++elsewhere;
        else
            fractions.push_back(fraction);
    }
    void progressDone() override { ++done; }
};

struct ProgressWorld {
    // Declared before the world, so it is destroyed after it and the world's pointer to it stays
    // valid for the world's whole life.
    ProgressServices services;
    World world;
    // The calls so far (those of building a world to open a group into) forgotten.
    void forgetProgress() {
        services.fractions.clear();
        services.done = 0;
    }
    ProgressWorld() { world.services = &services; }
};

// A random file of up to 16 containers: empty ones, polygons that load and ones that are
// dropped (a point not finite, an edge without direction), part lines leading to
// containers of the file, to none and past its end, waypoints on and off the grid, and
// now and then one container holding most of the waypoints.
// `headers` gets where each container's header starts after its name.
std::vector<uint8_t> randomWorldBytes(Random& random, std::vector<size_t>& headers) {
    // Gives 0 to n - 1, so below(17) is 0 to 16; n must not be 0.
    const auto below = [&](int n) { return random.next() % n; };
    const auto between = [&](float lo, float hi) {
        return lo + static_cast<float>(random.next()) / 32767.0f * (hi - lo);
    };
    const int containers = below(17);
    Bytes b;
    b.i32(1).i32(containers);
    for (int c = 0; c < containers; ++c) {
        const auto width = static_cast<uint16_t>(4 + below(36));
        const auto height = static_cast<uint16_t>(4 + below(36));
        const float cellSize = between(0.5f, 2.5f);
        // Half the grid's size: local coordinates are centred on the container, so 20 cells of 1.5
        // units reach from -15 to 15.
        const float halfX = width * cellSize * 0.5f, halfZ = height * cellSize * 0.5f;
        const auto inside = [&] { return Vec2{between(-halfX, halfX), between(-halfZ, halfZ)}; };
        const std::string name = std::string("c").append(std::to_string(c));
        b.name(name.c_str());
        // Noted after the 32-byte name, so the damage test can aim straight at the position, grid,
        // cell size and the fields behind them.
        headers.push_back(b.data.size());
        b.header({between(-100.0f, 100.0f), between(-2.0f, 2.0f), between(-100.0f, 100.0f)}, width, height,
                 cellSize, between(-3.0f, 3.0f), between(-0.5f, 0.5f), 0.0f, between(-0.5f, 0.5f));
        // One container in six has neither brushes nor waypoints, which gives the threads
        // containers without work between the full ones.
        const bool empty = below(6) == 0;
        const int brushes = empty ? 0 : below(50);
        b.i32(brushes);
        for (int k = 0; k < brushes; ++k) {
            const uint32_t flags = std::array<uint32_t, 4>{0, kBrushBoundary, kBrushCollide,
                                                           kBrushMakeWayPoints | kBrushCollide}[below(4)];
            // Of 20 values, 0 to 2 make brushes near or past the limit of what is kept, 3 to 6
            // part lines, and the other 13 polygons.
            const int kind = below(20);
            const Vec2 centre = inside();
            const auto near = [&](float r) { return centre + Vec2{between(-r, r), between(-r, r)}; };
            if (kind < 3) {
                // The two points differ by at most 1e-7 in x. Floats between 4 and 8 are about
                // 4.8e-7 apart, so there the sum rounds back to the first point and the edge has
                // no length, while near zero a very short edge may remain.
                const Vec2 a = near(6.0f), z = a + Vec2{between(-1.0f, 1.0f), 0.0f} * 1e-7f;
                const Vec2 d = Vec2{centre.x + 3.0f, centre.z}, e = Vec2{centre.x, centre.z + 3.0f};
                if (kind == 0) b.plainBrush({a, a, d}, flags); // no direction from point 0 to 1
                if (kind == 1) b.plainBrush({a, z, d, e}, flags);
                if (kind == 2) b.plainBrush({a, {kNaN, a.z}, d}, flags);
            } else if (kind < 7) {
                // The link is nowhere, a container of the file in two of five picks, three past
                // the end, or 40000, which does not fit a signed 16-bit index.
                const int32_t link =
                    std::array<int32_t, 5>{-1, below(std::max(containers, 1)), containers + 3,
                                           below(std::max(containers, 1)), 40000}[below(5)];
                const Vec2 a = near(8.0f), z = near(8.0f);
                // A vector at right angles to the line and 2 percent of its length, so a line of
                // 10 units gets corners 0.2 to one side.
                const Vec2 n = Vec2{z.z - a.z, a.x - z.x} * 0.02f;
                if (kind == 6)
                    b.partLine(a, z, z, z, flags, link); // C and D cannot close it
                else
                    b.partLine(a, z, z - n, a - n, flags, link);
            } else {
                std::vector<Vec2> points(static_cast<size_t>(2 + below(7)));
                for (Vec2& p : points)
                    p = near(kind == 7 ? 20.0f : 4.0f);
                b.plainBrush(points, flags);
            }
        }
        // About one filled container in eight gets 60 to 99 waypoints against at most 19 for the
        // others. As links grow with the square of the count, that container then holds most of
        // the work and tests how it is shared out.
        const int wayPoints = empty ? 0 : below(8) == 0 ? 60 + below(40) : below(20);
        std::vector<Vec2> points(static_cast<size_t>(wayPoints));
        for (Vec2& p : points) {
            const int kind = below(30);
            // One point in thirty lies a unit past the grid's border and one in thirty at
            // infinity, and both kinds must be dropped on loading.
            p = kind == 0 ? Vec2{halfX + 1.0f, 0.0f} : kind == 1 ? Vec2{kInf, 0.0f} : inside();
        }
        b.waypoints(points);
    }
    return b.data;
}

// What a world holds beyond describe(): its groups, their containers and the selection.
std::string describeGroups(const World& w) {
    std::string out;
    for (const auto& g : w.groups) {
        out += "group " + std::string(g->name, 32) + ":";
        for (const Container* c : g->containers)
            out.append(" ").append(std::to_string(indexOfContainer(w, c)));
        out += g.get() == w.selectedGroup ? " selected\n" : "\n";
    }
    return out;
}

// Every field of a check.
std::string describeCheck(const WorldFileCheck& c) {
    std::string out = std::to_string(c.ok) + " " + c.problem + " at " + std::to_string(c.offset) +
                      " version " + std::to_string(c.version) + " " + std::to_string(c.containers) + " " +
                      std::to_string(c.brushes) + " " + std::to_string(c.waypoints) + " " +
                      std::to_string(c.cells) + " need " + std::to_string(c.memoryNeeded);
    for (const std::string& item : c.dropped)
        out += "\n" + item;
    return out;
}

// The last argument of the open and check calls is the number of threads, and the build with 1 is
// the reference. World, groups, messages and checks must not depend on it, for sound files and
// damaged ones alike.
TEST_F(WorldFileTest, OpenOnManyThreadsBuildsWhatTheOneThreadBuildBuilds) {
    Random random;
    random.seed(77);
    const std::vector<uint8_t> before = worldBytes(world); // an empty world: Open replaces it
    for (int round = 0; round < 60; ++round) {
        std::vector<size_t> headers;
        const std::vector<uint8_t> bytes = randomWorldBytes(random, headers);
        // OpenGroup into a world already holding containers, every third round.
        const bool replace = round % 3 != 0;
        ProgressWorld plain;
        if (!replace) files::buildFullWorld(plain.world);
        // Building the world to add to may already have made progress calls; they are dropped so
        // that only those of the open are judged.
        plain.forgetProgress();
        ASSERT_TRUE(readWorldBytes(plain.world, bytes, replace, "r.aabb", nullptr, 1)) << round;
        const std::string expected = describe(plain.world) + describeGroups(plain.world);
        // The check runs on several threads too, and its dropped items have to come out in file
        // order.
        EXPECT_EQ(describeCheck(checkWorldBytes(bytes, 4)), describeCheck(checkWorldBytes(bytes, 1)))
            << round;
        // Sixteen threads are at least as many as the containers a file can have here, and two are
        // fewer than most files have, so both spare and busy threads occur.
        for (size_t threads : {size_t{2}, size_t{5}, size_t{16}}) {
            ProgressWorld opened;
            if (!replace) files::buildFullWorld(opened.world);
            opened.forgetProgress();
            ASSERT_TRUE(readWorldBytes(opened.world, bytes, replace, "r.aabb", nullptr, threads)) << round;
            EXPECT_EQ(describe(opened.world) + describeGroups(opened.world), expected)
                << "round " << round << ", " << threads << " threads";
            EXPECT_EQ(opened.services.messages.size(), plain.services.messages.size()) << round;
            for (size_t m = 0; m < opened.services.messages.size() && m < plain.services.messages.size(); ++m)
                EXPECT_EQ(opened.services.messages[m].text, plain.services.messages[m].text) << round;
            EXPECT_EQ(checkWorld(opened.world), std::vector<std::string>{}) << round;
            // Progress only on the caller's thread, rising, and complete where there were links to make.
            EXPECT_EQ(opened.services.elsewhere.load(), 0) << round;
            // Progress must be ended exactly once, whether or not any fraction was reported.
            EXPECT_EQ(opened.services.done, 1) << round;
            EXPECT_TRUE(std::is_sorted(opened.services.fractions.begin(), opened.services.fractions.end()))
                << round;
            // A file with nothing to report gives no fractions, so the final 1.0 is required only
            // where the single-threaded build reported some.
            EXPECT_EQ(opened.services.fractions.empty(), plain.services.fractions.empty()) << round;
            if (!plain.services.fractions.empty()) {
                EXPECT_EQ(opened.services.fractions.back(), 1.0) << round;
            }
        }
        // The same file cut short or with a field overwritten: refused with the same message
        // on any number of threads, or loaded as the plain build loads it.
        // Damage to the header fields (or brush count) of one container, to any field, or a cut.
        for (int damage = 0; damage < 8 && bytes.size() > 8; ++damage) {
            std::vector<uint8_t> bad = bytes;
            // Two draws are combined to reach beyond 32767, since a random file can be longer than
            // one draw could address.
            const auto anywhere = [&] { return static_cast<size_t>(random.next()) * 32768 + random.next(); };
            if (damage % 4 == 0) {
                // Keeps at least the 8 bytes of the file header and loses at least one byte. The
                // loop's condition excludes files without containers, where the remainder would be
                // taken by zero.
                bad.resize(8 + anywhere() % (bytes.size() - 8));
            } else {
                // Picks a 4-byte field. For half of the damage numbers it is one of the 11 words
                // from a container's header on, ten of the header and then the brush count; for a
                // quarter it is any word after the file header.
                const size_t at = damage % 4 != 1 && !headers.empty()
                                      ? headers[anywhere() % headers.size()] + 4 * (anywhere() % 11)
                                      : 8 + 4 * (anywhere() % ((bytes.size() - 8) / 4));
                // The patterns go into integer and float fields alike: 0xFFFFFFFB is -5 as a
                // count, 0x7FC00000 is a NaN and 0x7F800000 infinity as a float.
                const uint32_t value = std::array<uint32_t, 7>{
                    0x7FFFFFFFu, 0xFFFFFFFBu, 0x7FC00000u, 7u, 0u, 0x01000000u, 0x7F800000u}[anywhere() % 7];
                std::memcpy(bad.data() + at, &value, 4);
            }
            const WorldFileCheck plainCheck = checkWorldBytes(bad, 1),
                                 check = checkWorldBytes(bad, 3 + damage);
            EXPECT_EQ(describeCheck(check), describeCheck(plainCheck)) << round;
            ProgressWorld plainBad, openedBad;
            const bool loaded = readWorldBytes(plainBad.world, bad, true, "bad.aabb", nullptr, 1);
            EXPECT_EQ(readWorldBytes(openedBad.world, bad, true, "bad.aabb", nullptr, 2 + damage), loaded)
                << round;
            EXPECT_EQ(describe(openedBad.world), describe(plainBad.world)) << round;
            // Both worlds began empty, so after a refusal the saved bytes must be those of the
            // empty world taken before the rounds.
            if (!loaded) {
                EXPECT_EQ(worldBytes(openedBad.world), before) << round;
            }
            ASSERT_EQ(openedBad.services.messages.size(), plainBad.services.messages.size()) << round;
            for (size_t m = 0; m < plainBad.services.messages.size(); ++m)
                EXPECT_EQ(openedBad.services.messages[m].text, plainBad.services.messages[m].text) << round;
        }
    }
}

// A file that cannot be read fails before there are bytes to parse, so the reason stands in
// brackets without a byte offset. A folder gets its own wording, because opening one for reading
// can succeed on some systems and fail only later.
TEST_F(WorldFileTest, UnreadableFileIsRefusedWithTheWorldUnchanged) {
    files::buildFullWorld(world);
    const WorldSnapshot before(world);
    const std::string missing = (folder / "missing.aabb").string();
    EXPECT_FALSE(readWorld(world, missing, true));
    EXPECT_FALSE(readWorld(world, folder.string(), false));
    EXPECT_EQ(WorldSnapshot(world), before);
    ASSERT_EQ(t.services.messages.size(), 2u);
    EXPECT_EQ(t.services.messages[0].text,
              "Cannot open \"" + missing + "\": the file cannot be read (No such file or directory).");
    EXPECT_EQ(t.services.messages[1].text,
              "Cannot open \"" + folder.string() + "\": the file cannot be read (it is a folder).");
}

TEST_F(WorldFileTest, SaveReplacesTheOldFileAndLeavesNoTemporaryFile) {
    const fs::path path = folder / "world.aabb";
    // Old contents shorter than the new file, which must not survive in any part of it.
    writeFile(path, {9, 9, 9});
    test::makeDefaultContainer(world);
    ASSERT_TRUE(writeWorld(world, path.string()));
    EXPECT_EQ(fileBytes(path), files::startUpFileBytes());
    // Exactly one entry means that the temporary file used for saving is gone and the target is
    // there.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(WorldFileTest, FailedSaveNamesTheFileAndKeepsWhatWasThere) {
    test::makeDefaultContainer(world);
    const fs::path inMissingFolder = folder / "nowhere" / "world.aabb";
    EXPECT_FALSE(writeWorld(world, inMissingFolder.string()));
    // Save must not create missing folders on the way to the target.
    EXPECT_FALSE(fs::exists(inMissingFolder.parent_path()));

    const fs::path aFolder = folder / "taken.aabb";
    fs::create_directory(aFolder);
    // The folder is not empty, so the test also notices if a save tried to clear it out of the
    // way.
    writeFile(aFolder / "inside", {1, 2, 3});
    EXPECT_FALSE(writeWorld(world, aFolder.string()));
    EXPECT_EQ(fileBytes(aFolder / "inside"), (std::vector<uint8_t>{1, 2, 3}));

    ASSERT_EQ(t.services.messages.size(), 2u);
    EXPECT_EQ(t.services.messages[0].text.rfind("Cannot save \"" + inMissingFolder.string() + "\": ", 0), 0u);
    EXPECT_EQ(t.services.messages[1].text, "Cannot save \"" + aFolder.string() + "\": it is a folder.");
}

// Sets the memory budget for one test and puts the old one back.
struct BudgetOf {
    // Member initialisers run before the constructor's body, so this reads the budget before it is
    // replaced. Guards must end in reverse order, as nested scopes make them do, or an older value
    // would be put back last.
    uint64_t old = memoryBudget();
    explicit BudgetOf(uint64_t bytes) { setMemoryBudget(bytes); }
    ~BudgetOf() { setMemoryBudget(old); }
};

// One 80-byte record asks for a 8192 x 8192 grid: 2 GiB of cells.
std::vector<uint8_t> bigGridsBytes(int containers) {
    Bytes b;
    // 8192 x 8192 is 67108864 cells, exactly the cap on a grid, so the file is well formed and can
    // be refused only for its memory. With 80 bytes per container, twelve of them make 8 + 12 * 80
    // = 968 bytes.
    b.i32(1).i32(containers);
    for (int k = 0; k < containers; ++k)
        b.name("").header({}, 8192, 8192, 1.0f).i32(0).i32(0);
    return b.data;
}

// n waypoints in rows on one open 64 x 64 grid: every pair is in sight.
std::vector<uint8_t> openWayPointsBytes(int n) {
    Bytes b;
    b.i32(1).i32(1).name("").header({}, 64, 64, 1.0f).i32(0).i32(n);
    for (int k = 0; k < n; ++k)
        b.f32(-30.0f + static_cast<float>(k % 60)).f32(-30.0f + static_cast<float>(k / 60) * 0.5f);
    return b.data;
}

// The size of a file says little about the memory its world takes, so the need is worked out first
// and compared with the budget. Refusal has to come before the old world is touched, which the
// snapshot shows for both ways of opening.
TEST_F(WorldFileTest, FileNeedingMoreThanTheBudgetIsRefusedBeforeAnythingIsBuilt) {
    files::buildFullWorld(world);
    world.selectedContainer = world.containers[0].get();
    const WorldSnapshot before(world);
    const BudgetOf budget(uint64_t{1} << 30);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"twelve 2 GiB grids in 968 bytes", bigGridsBytes(12)},
        {"one 2 GiB grid", bigGridsBytes(1)},
        // 8,000 waypoints: 64 million links of 16 bytes, each list up to twice its length.
        {"a graph of 8,000 waypoints", openWayPointsBytes(8000)},
    };
    for (const Case& c : cases) {
        for (bool replace : {true, false}) {
            t.services.messages.clear();
            EXPECT_FALSE(open(c.bytes, replace, "big.aabb")) << c.what;
            EXPECT_EQ(WorldSnapshot(world), before) << c.what;
            ASSERT_EQ(t.services.messages.size(), 1u) << c.what;
            const std::string& text = t.services.messages[0].text;
            EXPECT_EQ(text.rfind("Cannot open \"big.aabb\": loading it would take ", 0), 0u) << text;
            EXPECT_NE(text.find(" GiB of memory, more than the memory budget of 1.0 GiB."), std::string::npos)
                << text;
        }
        // The check reports the need but does not apply the budget: the file is well formed, and
        // whether it may be loaded depends on the budget at the time of opening.
        const WorldFileCheck check = checkWorldBytes(c.bytes);
        EXPECT_TRUE(check.ok) << c.what;
        EXPECT_GT(check.memoryNeeded, memoryBudget()) << c.what;
    }
    // The same files fit a larger budget as far as the need goes; a small one loads.
    EXPECT_TRUE(open(openWayPointsBytes(100), true, "small.aabb"));
    // Each of the 100 waypoints is linked with the 99 others, which is why the need grows with the
    // square of their number.
    EXPECT_EQ(world.containers[0]->waypoints[0]->neighbours.size(), 99u);
}

TEST_F(WorldFileTest, MemoryNeedCoversCellsBrushReferencesAndLinks) {
    // Long brushes across a grid of a million cells: their cell references, not their
    // bytes in the file, are what costs.
    Bytes b;
    b.i32(1).i32(1).name("").header({}, 1000, 1000, 1.0f).i32(2000);
    for (int k = 0; k < 2000; ++k) {
        // The brushes start 0.49 units apart from z = -499 to about 480.5, so with their 0.2 of
        // height they stay on the grid, which ends at 500.
        const float z = -499.0f + static_cast<float>(k) * 0.49f;
        // A sliver 998 units long: its edges cross nearly all of the 1000 columns, while the
        // record takes only 36 bytes.
        b.plainBrush({{-499.0f, z}, {499.0f, z + 0.2f}, {-499.0f, z + 0.1f}}, 0);
    }
    b.i32(0);
    const WorldFileCheck check = checkWorldBytes(b.data);
    ASSERT_TRUE(check.ok);
    // Each brush's three edges walk about 4,000 cells, half of them its own already.
    EXPECT_GT(check.memoryNeeded, uint64_t{4'000'000} * 8 + uint64_t{1'000'000} * sizeof(Cell));
    {
        // One byte less than the need is refused and the need itself is accepted, so the limit is
        // inclusive and the check and the open use the same figure. The inner scope restores the
        // old budget before the next guard records it.
        const BudgetOf budget(check.memoryNeeded - 1);
        EXPECT_FALSE(open(b.data));
        EXPECT_TRUE(world.containers.empty());
    }
    const BudgetOf budget(check.memoryNeeded);
    ASSERT_TRUE(open(b.data));
    size_t refs = 0;
    for (const Cell& cell : world.containers[0]->cells)
        refs += cell.brushRefs.size();
    EXPECT_GT(refs, 2'000'000u); // at least one per column crossed, for each brush
    // The memory really in use must not exceed the estimate. Sixteen bytes per reference are two
    // 8-byte pointers, one used and one for the spare room a growing list may hold.
    EXPECT_LE(refs * 16 + world.containers[0]->cells.size() * sizeof(Cell), check.memoryNeeded);
}

// The bound of the cells an outline walk enters, against its plain sum edge by edge.
TEST(OutlineCellBound, IsThePlainSumOfEveryEdgesBound) {
    // Adds, for each edge, the whole cells it may span in x and in z plus 2. The triangle (-4, 0),
    // (4, 0), (4, 6) with cells of 2 gives 4 + 0 + 2, then 0 + 3 + 2, then 4 + 3 + 2, together 20.
    const auto plain = [](const std::vector<Vec2>& points, float cellSize) {
        double cells = 0.0;
        for (size_t k = 0; k < points.size(); ++k) {
            // The last point joins the first. A lone point therefore has one edge of no length,
            // which still counts 2, while no points give 0.
            const Vec2 p = points[k], q = points[(k + 1) % points.size()];
            // The subtraction is done in double, because two floats near -3e38 and 3e38 lie
            // further apart than a float can hold.
            cells += std::ceil(std::fabs(static_cast<double>(p.x) - q.x) / cellSize) +
                     std::ceil(std::fabs(static_cast<double>(p.z) - q.z) / cellSize) + 2.0;
        }
        return cells;
    };
    struct Case {
        const char* what;
        std::vector<Vec2> points;
        float cellSize;
    };
    std::vector<Case> cases = {
        {"no points", {}, 1.0f},
        {"one point", {{3.5f, -2.0f}}, 1.0f},
        {"whole cells apart", {{-4.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 6.0f}}, 2.0f},
        {"just past a whole cell", {{0.0f, 0.0f}, {std::nextafter(2.0f, 3.0f), 0.0f}}, 2.0f},
        {"half cells", {{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 2.5f}, {0.5f, 2.5f}, {-0.5f, 1.5f}}, 1.0f},
        {"between 2^52 and 2^53 cells",
         {{0.0f, 0.0f}, {5e12f, 5.1e12f}, {-1e12f, 6.3e12f}, {0.0f, 7e12f}},
         1e-3f},
        {"beyond 2^53 cells", {{-3e38f, 1e30f}, {3e38f, -1e30f}, {0.0f, 2e20f}}, 1e-3f},
        {"on a tiny grid", {{1.0f, 2.0f}, {-1.0f, 0.0f}}, 1e-40f},
    };
    Random random;
    random.seed(9);
    for (int k = 0; k < 300; ++k) {
        Case c{"random",
               {},
               std::ldexp(1.0f + static_cast<float>(random.next() % 100) / 37.0f,
                          static_cast<int>(random.next() % 40) - 20)};
        const int n = static_cast<int>(random.next() % 7);
        const float span = std::ldexp(1.0f, static_cast<int>(random.next() % 60) - 10);
        for (int i = 0; i < n; ++i)
            c.points.push_back({(static_cast<float>(random.next()) / 32768.0f - 0.5f) * span,
                                (static_cast<float>(random.next()) / 32768.0f - 0.5f) * span});
        cases.push_back(c);
    }
    // Compares the bits and allows no tolerance: past 2^53 a double cannot hold every whole
    // number, so a different order of adding could change the result.
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint64_t>(outlineCellBound(c.points, c.cellSize)),
                  std::bit_cast<uint64_t>(plain(c.points, c.cellSize)))
            << c.what << ", " << c.points.size() << " points, cells of " << c.cellSize;
}

// Only the ends A and B decide whether a part line is kept and where it leads. The stored corners
// C and D are not used, so values that would spoil a polygon's edges do no harm here.
TEST_F(WorldFileTest, PartLineIsJudgedByItsTwoEnds) {
    struct Case {
        const char* what;
        Vec2 c, d;
    };
    const Case cases[] = {
        {"C equal to D", {15.0f, 0.0f}, {15.0f, 0.0f}},
        {"C not finite", {kNaN, 10.0f}, {15.1f, -10.0f}},
        {"D infinite", {15.1f, 10.0f}, {kInf, -10.0f}},
        {"C equal to B", {15.0f, 10.0f}, {15.1f, -10.0f}},
    };
    for (const Case& c : cases) {
        TestWorld fresh;
        Bytes b;
        b.i32(1).i32(2);
        b.name("west").header({-15.0f, 0.0f, 0.0f}, 16, 16, 2.0f).i32(1);
        // In west's coordinates the line is at x = 15 and the container stands at -15, so it lies
        // at 0 in the world. East's line is at -15 in a container at 15, also 0, and runs the
        // opposite way, which lets the two pair up.
        b.partLine({15.0f, -10.0f}, {15.0f, 10.0f}, c.c, c.d, 0, 1).i32(0);
        b.name("east").header({15.0f, 0.0f, 0.0f}, 16, 16, 2.0f).i32(1);
        b.partLine({-15.0f, 10.0f}, {-15.0f, -10.0f}, {-15.1f, -10.0f}, {-15.1f, 10.0f}, 0, 0).i32(0);
        const WorldFileCheck check = checkWorldBytes(b.data);
        EXPECT_EQ(check.brushes, 2) << c.what;
        EXPECT_TRUE(check.dropped.empty()) << c.what;
        ASSERT_TRUE(readWorldBytes(fresh.world, b.data, true, "w.aabb")) << c.what;
        ASSERT_EQ(fresh.world.containers[0]->brushes.size(), 1u) << c.what;
        const PartLine* line = asPartLine(fresh.world.containers[0]->brushes[0].get());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->otherContainer, fresh.world.containers[1].get()) << c.what;
        // Needed in addition to the target: the partner shows that the line's position was sound
        // enough to be matched with the one on the other side.
        ASSERT_NE(line->partner, nullptr) << c.what;
        // The corners are those of the wall build, 0.1 behind A and B.
        EXPECT_FLOAT_EQ(line->points[2].x, 14.9f) << c.what;
        EXPECT_FLOAT_EQ(line->points[3].x, 14.9f) << c.what;
        EXPECT_EQ(checkWorld(fresh.world), std::vector<std::string>{}) << c.what;
    }
    // A part line whose two ends are one point is still dropped.
    Bytes b;
    b.i32(1).i32(1).name("").header({}, 8, 8, 1.0f).i32(1);
    b.partLine({1, 1}, {1, 1}, {2, 2}, {3, 3}, 0, -1).i32(0);
    EXPECT_EQ(checkWorldBytes(b.data).brushes, 0);
}

// A brush without points has no edge that could lack a direction, so it is kept and not dropped.
// It must then pass through the outline code and the world check, which both have to cope with an
// empty point list.
TEST_F(WorldFileTest, PlainBrushWithoutPointsLoadsAndChecks) {
    Bytes b;
    b.i32(1).i32(1).name("").header({}, 8, 8, 1.0f).i32(1).plainBrush({}, 0x13).i32(0);
    ASSERT_TRUE(open(b.data));
    ASSERT_EQ(world.containers[0]->brushes.size(), 1u);
    OutlineEdits edits;
    edits.update(world, true);
    edits.update(world, false);
    EXPECT_EQ(checkWorld(world, edits.options()), std::vector<std::string>{});
}

// Devices and pipes are refused by their kind and not read: /dev/zero never ends, and opening a
// pipe for reading normally waits until someone opens it for writing, which would hang the test.
TEST_F(WorldFileTest, OnlyRegularFilesAreOpened) {
    files::buildFullWorld(world);
    const WorldSnapshot before(world);
    const fs::path fifo = folder / "pipe.aabb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = folder / "loop.aabb";
    // A link to itself makes the system give up with ELOOP, while the dangling link below gives
    // ENOENT. The refusal is expected to carry the system's own text for each.
    fs::create_symlink(loop, loop);
    const fs::path dangling = folder / "dangling.aabb";
    fs::create_symlink(folder / "gone.aabb", dangling);
    const fs::path link = folder / "link.aabb";
    writeFile(folder / "real.aabb", files::startUpFileBytes());
    fs::create_symlink(folder / "real.aabb", link);

    const std::pair<std::string, std::string> refused[] = {
        {"/dev/zero", "it is not a regular file"},   {"/dev/null", "it is not a regular file"},
        {fifo.string(), "it is not a regular file"}, {loop.string(), std::strerror(ELOOP)},
        {dangling.string(), std::strerror(ENOENT)},
    };
    for (const auto& [path, reason] : refused) {
        t.services.messages.clear();
        EXPECT_FALSE(readWorld(world, path, true)) << path;
        EXPECT_EQ(WorldSnapshot(world), before) << path;
        ASSERT_EQ(t.services.messages.size(), 1u) << path;
        EXPECT_EQ(t.services.messages[0].text,
                  "Cannot open \"" + path + "\": the file cannot be read (" + reason + ").");
    }
    // Comes last because it replaces the world that the refusals are compared against. A link to a
    // regular file is followed and opens normally.
    EXPECT_TRUE(readWorld(world, link.string(), true));
    EXPECT_EQ(worldBytes(world), files::startUpFileBytes());
}

// The file is well formed and 88 bytes long, so the refusal comes from its size alone and is made
// while reading, before its contents are looked at.
TEST_F(WorldFileTest, FileLargerThanTheBudgetIsNotRead) {
    const fs::path path = folder / "w.aabb";
    writeFile(path, files::startUpFileBytes());
    const BudgetOf budget(64);
    EXPECT_FALSE(readWorld(world, path.string(), true));
    ASSERT_EQ(t.services.messages.size(), 1u);
    EXPECT_EQ(t.services.messages[0].text, "Cannot open \"" + path.string() +
                                               "\": the file cannot be read (it holds 88 B, more than the "
                                               "memory budget of 64 B).");
}

// Save puts a new file in the target's place, which would turn a device or pipe into an ordinary
// file. Such targets, and links that lead nowhere, have to be refused and still be what they were
// afterwards.
TEST_F(WorldFileTest, SaveRefusesWhatIsNotARegularFileAndLeavesItAlone) {
    test::makeDefaultContainer(world);
    const fs::path fifo = folder / "pipe.aabb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = folder / "loop.aabb";
    fs::create_symlink(loop, loop);
    const fs::path dangling = folder / "dangling.aabb";
    fs::create_symlink(folder / "gone.aabb", dangling);
    const std::pair<fs::path, std::string> refused[] = {
        {"/dev/null", "it is not a regular file"},
        {fifo, "it is not a regular file"},
        {loop, std::string("it is a link that leads to no file (") + std::strerror(ELOOP) + ")"},
        {dangling, std::string("it is a link that leads to no file (") + std::strerror(ENOENT) + ")"},
    };
    for (const auto& [path, reason] : refused) {
        t.services.messages.clear();
        EXPECT_FALSE(writeWorld(world, path.string())) << path;
        ASSERT_EQ(t.services.messages.size(), 1u) << path;
        EXPECT_EQ(t.services.messages[0].text, "Cannot save \"" + path.string() + "\": " + reason + ".");
    }
    struct stat info {};
    // Confirms that /dev/null is still a character device; a user with enough rights could really
    // have replaced it.
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // lstat looks at the entry itself and does not follow links.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(fs::is_symlink(loop));
    EXPECT_TRUE(fs::is_symlink(dangling));
    // Saving through a dangling link must not create the file the link names.
    EXPECT_FALSE(fs::exists(folder / "gone.aabb"));
    // Nothing but what the test made lies in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST_F(WorldFileTest, SaveThroughALinkReplacesTheFileItLeadsTo) {
    test::makeDefaultContainer(world);
    const fs::path real = folder / "real.aabb";
    writeFile(real, {1, 2, 3});
    const fs::path link = folder / "link.aabb";
    fs::create_symlink(real, link);
    ASSERT_TRUE(writeWorld(world, link.string()));
    // The link has to survive: putting the new file at the link's own path would leave the real
    // file with its old contents.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fileBytes(real), files::startUpFileBytes());
    // Only the real file and the link remain, so no temporary file is left beside either of them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// The replaced file's mode of 0600 must carry over to the new one. Files that occupy 100 possible
// temporary names must not make saving fail, and are not to be removed either.
TEST_F(WorldFileTest, SaveKeepsThePermissionsAndIsNotBlockedByLeftovers) {
    test::makeDefaultContainer(world);
    const fs::path path = folder / "w.aabb";
    writeFile(path, {1});
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // What interrupted saves of an earlier version left behind.
    writeFile(folder / "w.aabb.saving", {7});
    for (int k = 1; k < 100; ++k)
        writeFile(folder / ("w.aabb.saving" + std::to_string(k)), {7});
    // Saves several times, so a temporary file left by one round would show in the count below or
    // block the next.
    for (int round = 0; round < 3; ++round) {
        t.services.messages.clear();
        ASSERT_TRUE(writeWorld(world, path.string()))
            << (t.services.messages.empty() ? "" : t.services.messages[0].text);
    }
    EXPECT_EQ(fileBytes(path), files::startUpFileBytes());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits with set-user, set-group and sticky, and removes the file
    // type.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // One world file, the name without a number and the 99 numbered ones make 101.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 101);
}

// A save's temporary file never carries more permissions than the file it replaces: it is
// watched from a second thread while saves run.
TEST_F(WorldFileTest, TemporaryFileOfASaveIsNeverWiderThanTheTarget) {
    files::buildFullWorld(world);
    const fs::path path = folder / "private.aabb";
    writeFile(path, {1});
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<int> seen{0}, wide{0};
    // Lists the folder over and over while the main thread saves, and looks at the mode of each
    // entry except the target. It shares only atomics with the test, so it must not use the gtest
    // checks or the world.
    std::thread watcher([&] {
        while (!done.load()) {
            std::error_code ec;
            // Uses the calls that report through an error code, because files appear and vanish
            // during the listing and an exception leaving the thread would end the program.
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->path() == path) continue;
                struct stat info {};
                // The file may have been renamed or removed since it was listed, which is normal
                // here and not a failure.
                if (::lstat(it->path().c_str(), &info) != 0) continue;
                ++seen;
                // Any right for the group or for others is too wide, since the target allows only
                // its owner.
                if (info.st_mode & 0077) ++wide;
            }
        }
    });
    for (int k = 0; k < 200; ++k)
        ASSERT_TRUE(writeWorld(world, path.string()));
    // The flag has to be set before join, or the watcher would never leave its loop.
    done = true;
    watcher.join();
    EXPECT_EQ(wide.load(), 0) << seen.load() << " temporary files seen";
}

// The shell's > does not write over a file the user may not write; neither does Save.
TEST_F(WorldFileTest, SaveRefusesAFileTheUserCannotWrite) {
    test::makeDefaultContainer(world);
    const fs::path path = folder / "locked.aabb";
    writeFile(path, {1, 2, 3});
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Others may write to the folder, so the child could create a temporary file and rename it
    // over the target. The refusal must therefore come from the mode of the file itself.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // As root every file is writable: the save runs as an ordinary user in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. Returning would run the rest of the test program a
    // second time, and TearDown would remove the folder the parent still needs.
    if (child == 0) {
        // Exit code 3 means that root rights could not be given up, 1 that the save succeeded or
        // gave another message, and 0 that it was refused as expected.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
        const bool saved = writeWorld(world, path.string());
        const bool named =
            !t.services.messages.empty() &&
            t.services.messages[0].text == "Cannot save \"" + path.string() + "\": the file is read-only.";
        ::_exit(!saved && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The fuzzer's seeds are files our own writer produces; regenerate them with
// WAYGRID_WRITE_CORPUS=1 after a change of the format.
TEST(WorldFileCorpus, SeedsAreWhatTheWriterWrites) {
    const fs::path corpus = fs::path(WAYGRID_SOURCE_DIR) / "fuzz" / "corpus" / "world_file";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    {
        World w;
        seeds.emplace_back("empty.aabb", worldBytes(w));
        test::makeDefaultContainer(w);
        seeds.emplace_back("start-up.aabb", worldBytes(w));
    }
    {
        World w;
        // The hand-made bytes are loaded and then saved again, so the seed is what the writer
        // produces and not what the test helper wrote.
        readWorldBytes(w, files::twoLinkedContainersBytes(), true, "two");
        seeds.emplace_back("two-linked.aabb", worldBytes(w));
    }
    {
        World w;
        files::buildFullWorld(w);
        seeds.emplace_back("full.aabb", worldBytes(w));
    }
    Bytes v0;
    // Built by hand because the writer produces only version 1. The grid of 6 x 3 cells of 0.5
    // reaches 1.5 in x and 0.75 in z, so the triangle and the waypoint at z = -0.6 lie on it and
    // nothing is dropped.
    v0.i32(0).i32(1).header({5, 0, 5}, 6, 3, 0.5f, 1.0f, 1, 0, 0, 1).i32(1);
    v0.plainBrush({{-1, -0.5f}, {1, -0.5f}, {0, 0.5f}}, kBrushCollide | kBrushMakeWayPoints)
        .i32(1)
        .f32(0)
        .f32(-0.6f);
    seeds.emplace_back("version-0.aabb", v0.data);

    // Only the presence of the variable counts, so setting it to 0 also rewrites the files.
    const bool write = std::getenv("WAYGRID_WRITE_CORPUS") != nullptr;
    if (write) fs::create_directories(corpus);
    for (const auto& [name, bytes] : seeds) {
        // Written before the comparison below, so a regenerating run also reads back what reached
        // the disk.
        if (write) writeFile(corpus / name, bytes);
        EXPECT_EQ(fileBytes(corpus / name), bytes) << name;
        EXPECT_TRUE(checkWorldBytes(bytes).ok) << name;
        EXPECT_TRUE(checkWorldBytes(bytes).dropped.empty()) << name;
    }
}

} // namespace
} // namespace waygrid
