#include "model/crowd_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "files/world_file.h"
#include "model/unit_orders.h"
#include "model/world.h"
#include "platform/headless_services.h"
#include "support/crowd_world.h"
#include "support/nav_fixtures.h"
#include "support/queries.h"

namespace waygrid {
namespace {

using namespace scene;
using testing::ElementsAre;
using testing::IsEmpty;

struct CrowdRunTest : ::testing::Test {
    World world;
    HeadlessServices services;
    void SetUp() override { world.services = &services; }
    UnitAi& ai() {
        UnitAi& a = test::unitAi(world);
        a.warningsAsMessageBoxes = false;
        return a;
    }
};

int accounted(const CrowdRunResult& r) { return r.arrived + r.gaveUp + r.stuck + r.walking + r.noRoute; }

TEST_F(CrowdRunTest, OpenContainerWithoutWallsBringsEveryUnitHome) {
    // 128 × 128, no brush, no waypoint. Two units sent to the same point cannot both stand
    // there (see the jam below); with this seed no two goals meet.
    addGround(world, {}, 64, 2.0f);
    CrowdRunOptions options;
    options.units = 100;
    options.frames = 2000;
    options.seed = 4;
    const CrowdRunResult r = runCrowd(world, ai(), options);
    EXPECT_EQ(r.placed, 100);
    EXPECT_EQ(r.arrived, 100);
    EXPECT_EQ(r.stuck, 0);
    EXPECT_EQ(r.gaveUp, 0);
    EXPECT_EQ(r.noRoute, 0);
    EXPECT_THAT(r.stuckUnits, IsEmpty());
    // Straight walks, bent only by sidesteps around other units.
    EXPECT_GE(r.pathStretch.median, 1.0 - 1e-6);
    EXPECT_LT(r.pathStretch.median, 1.01);
    EXPECT_LE(r.pathStretch.median, r.pathStretch.p95);
    EXPECT_GT(r.arriveFrames.median, 0.0);
    EXPECT_LE(r.arriveFrames.median, r.arriveFrames.p95);
    EXPECT_LE(r.arriveFrames.p95, 2000.0);
    EXPECT_EQ(r.frameTicks.size(), 2000u);
    EXPECT_EQ(r.frameWalkingUnits.back(), 0);
    EXPECT_EQ(accounted(r), r.placed);
}

// A dead-end corridor 4 wide, 40 long; ten units spread over its mouth are all sent to
// the same point at its end. The first ones there are bumped aside by the next, but the
// last one circles the unit standing on the point and never reaches it.
TEST_F(CrowdRunTest, CorridorThatJamsCountsTheStuckUnitWhereItJams) {
    Container& ground = addGround(world, {}, 32, 2.0f);
    addWall(world, ground, {-20.0f, -2.0f}, {20.0f, -2.0f});
    addWall(world, ground, {-20.0f, 2.0f}, {20.0f, 2.0f});
    addWall(world, ground, {20.0f, -2.0f}, {20.0f, 2.0f});
    const Vec2 end{18.0f, 0.0f};
    std::vector<MoveEntity*> crowd;
    for (int i = 0; i < 10; ++i) {
        const Vec2 start{-18.0f + 0.7f * static_cast<float>(i), -1.5f + static_cast<float>(i) / 3.0f};
        crowd.push_back(&createMoveEntity(world, start, 0.1f, ground));
        ASSERT_TRUE(routeUnit(test::navQuery(), world.containers, *crowd.back(), ground, end));
    }
    const CrowdRunResult r = watchCrowd(world, ai(), crowd, 1000);
    EXPECT_EQ(r.arrived, 9);
    EXPECT_EQ(r.stuck, 1);
    EXPECT_EQ(accounted(r), 10);
    ASSERT_EQ(r.stuckUnits.size(), 1u);
    const StuckUnit& jammed = r.stuckUnits[0];
    EXPECT_EQ(jammed.container, 0);
    EXPECT_LT(distance2D(jammed.position, end), 0.5f);
    EXPECT_GE(jammed.framesWithoutProgress, kStuckFrames);
    // The heat of getting stuck lies in the cell of the corridor's end.
    int stuckHeat = 0;
    for (const HeatSpot& spot : r.record.heat.spots) {
        stuckHeat += spot.stuck;
        if (spot.stuck) {
            EXPECT_LT(distance2D(spot.position, end), ground.cellSize);
        }
    }
    EXPECT_EQ(stuckHeat, 1);
}

// A unit sent through a wall is stopped by it: the wall warning is counted, once, and
// heated where the unit stood; the unit gave up away from its goal.
TEST_F(CrowdRunTest, WallWarningIsCountedByKindWhereTheUnitStands) {
    Container& ground = addGround(world, {}, 16, 2.0f);
    addWall(world, ground, {0.0f, -10.0f}, {0.0f, 10.0f});
    MoveEntity& unit = createMoveEntity(world, {-5.0f, 0.0f}, 0.1f, ground);
    // A hand-made leg straight through the wall, as a stale path would be.
    unit.goalContainer = &ground;
    unit.goalPoint = {5.0f, 0.0f};
    unit.path.push_back(unit.goalPoint);
    MoveEntity* crowd[] = {&unit};
    const CrowdRunResult r = watchCrowd(world, ai(), crowd, 200);
    EXPECT_EQ(r.gaveUp, 1);
    EXPECT_EQ(r.arrived, 0);
    ASSERT_EQ(r.record.warnings.size(), 1u);
    EXPECT_EQ(r.record.warnings[0].kind, "亲娘类");
    EXPECT_EQ(r.record.warnings[0].count, 1);
    ASSERT_EQ(r.record.heat.spots.size(), 1u);
    EXPECT_EQ(r.record.heat.spots[0].warnings, 1);
    EXPECT_LT(std::fabs(r.record.heat.spots[0].position.x - unit.position.x), ground.cellSize);
}

TEST_F(CrowdRunTest, UnitWithoutAWayCountsAsNoRoute) {
    Container& ground = addGround(world, {}, 16, 2.0f);
    addWall(world, ground, {0.0f, -16.0f}, {0.0f, 16.0f}); // splits the ground in two
    MoveEntity& unit = createMoveEntity(world, {-5.0f, 0.0f}, 0.1f, ground);
    EXPECT_FALSE(routeUnit(test::navQuery(), world.containers, unit, ground, {5.0f, 0.0f}));
    MoveEntity* crowd[] = {&unit};
    const CrowdRunResult r = watchCrowd(world, ai(), crowd, 10);
    EXPECT_EQ(r.noRoute, 1);
    EXPECT_EQ(accounted(r), 1);
}

// Recording the warnings must not change the simulation by a bit.
TEST_F(CrowdRunTest, RecordedUnitAiMovesUnitsExactlyAsTheUnitAi) {
    World plain, recorded;
    crowd::buildCrowdWorld(plain, 300);
    crowd::buildCrowdWorld(recorded, 300);
    NavRecord record;
    for (int frame = 0; frame < 150; ++frame) {
        runUnitAi(plain, test::unitAi(plain));
        crowd::reorderIdle(plain);
        runRecordedUnitAi(recorded, test::unitAi(recorded), record);
        crowd::reorderIdle(recorded);
    }
    EXPECT_EQ(crowd::crowdHash(plain), crowd::crowdHash(recorded));
}

struct ShareCase {
    const char* name;
    int units;
    // Walls across each 32 × 32 container (16 × 16 cells), each through the middle of one
    // row of cells: it takes that row's 16 cells.
    std::vector<int> wallsPerContainer;
    std::vector<int> shares;
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class CrowdSharesTest : public CrowdRunTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(CrowdSharesTest, UnitsFollowTheFreeArea) {
    const ShareCase& c = GetParam();
    for (size_t i = 0; i < c.wallsPerContainer.size(); ++i) {
        Container& ground = addGround(world, {40.0f * static_cast<float>(i), 0.0f, 0.0f}, 16, 2.0f);
        for (int k = 0; k < c.wallsPerContainer[i]; ++k) {
            const float z = -11.0f + 6.0f * static_cast<float>(k);
            addWall(world, ground, {-15.0f, z}, {15.0f, z});
        }
    }
    EXPECT_EQ(crowdShares(world, c.units), c.shares);
}

INSTANTIATE_TEST_SUITE_P(Worlds, CrowdSharesTest,
                         ::testing::Values(ShareCase{"equal_grounds_split_evenly", 1000, {0, 0}, {500, 500}},
                                           ShareCase{"remainder_to_the_earlier", 1001, {0, 0}, {501, 500}},
                                           ShareCase{"walls_take_room", 100, {0, 4}, {57, 43}},
                                           ShareCase{"no_units", 0, {0, 0}, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrowdRunTest, ContainerWithoutCellsGetsNoUnits) {
    addGround(world, {}, 16, 2.0f);
    Container& empty = addGround(world, {40.0f, 0.0f, 0.0f}, 16, 2.0f);
    empty.cells.clear();
    EXPECT_THAT(crowdShares(world, 10), ElementsAre(10, 0));
}

struct SpreadCase {
    std::vector<double> values;
    double median;
    double p95;
};

TEST(SpreadOf, NearestRank) {
    const SpreadCase cases[] = {
        {{}, 0.0, 0.0},
        {{7.0}, 7.0, 7.0},
        {{4.0, 1.0, 3.0, 2.0}, 2.0, 4.0},
        {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 10.0, 19.0},
    };
    for (const SpreadCase& c : cases) {
        std::vector<double> v = c.values;
        const Spread s = spreadOf(v);
        EXPECT_EQ(s.median, c.median) << c.values.size() << " values";
        EXPECT_EQ(s.p95, c.p95) << c.values.size() << " values";
    }
}

TEST(WarningKind, NumbersAfterTheFirstWordDoNotMakeANewKind) {
    EXPECT_EQ(warningKind("亲娘类 12 1.000000 0.000000 2.000000\n"), "亲娘类");
    EXPECT_EQ(warningKind("俄堤身阿!!"), "俄堤身阿!!");
    EXPECT_EQ(warningKind("俄堤身阿\n"), "俄堤身阿");
    EXPECT_EQ(warningKind(""), "");
}

class ExampleCrowdTest : public CrowdRunTest, public ::testing::WithParamInterface<const char*> {};

// Whatever the run finds is reported: every placed unit is accounted for once.
TEST_P(ExampleCrowdTest, EveryPlacedUnitIsAccountedFor) {
    ASSERT_TRUE(readWorld(world, std::string(WAYGRID_SOURCE_DIR) + "/examples/" + GetParam(), true));
    CrowdRunOptions options;
    options.units = 200;
    options.frames = 300;
    const CrowdRunResult r = runCrowd(world, ai(), options);
    EXPECT_GT(r.placed, 0);
    EXPECT_EQ(accounted(r), r.placed);
    EXPECT_EQ(static_cast<int>(r.stuckUnits.size()), r.stuck);
    EXPECT_EQ(r.frameTicks.size(), 300u);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleCrowdTest, ::testing::Values("two_rooms.aabb", "big_world.aabb"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace waygrid
