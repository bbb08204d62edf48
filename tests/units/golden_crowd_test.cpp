// The crowd scenario of the performance suite, run for 200 frames from its seed: every
// optimisation of the searches and the unit update must leave this hash unchanged.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "model/nav_record.h"
#include "support/crowd_world.h"
#include "support/queries.h"
#include "units/unit_ai.h"

namespace waygrid {
namespace {

constexpr uint64_t kGoldenHash = 0x0bdecda07acf83b7;

TEST(GoldenCrowd, TwoHundredFramesOfTheCrowdScenarioKeepTheirHash) {
    World world;
    crowd::buildCrowdWorld(world, 1000);
    for (int frame = 0; frame < 200; ++frame) {
        runUnitAi(world, test::unitAi(world));
        crowd::reorderIdle(world);
    }
    const uint64_t hash = crowd::crowdHash(world);
    std::printf("crowd hash after 200 frames: 0x%016" PRIx64 ", walking %d of %zu\n", hash,
                crowd::walkingUnits(world), world.moveEntities.size());
    EXPECT_EQ(hash, kGoldenHash);
}

// A crowd big enough for its updates to be fetched ahead moves exactly as the plain loop of
// updates moves it, in the unit AI and in the recorded one: the fetches only read.
TEST(GoldenCrowd, FetchingAheadChangesNoMove) {
    constexpr int kUnits = 5000;
    static_assert(kFetchAheadFromUnits < kUnits, "the crowd must be one that is fetched ahead");
    World plain, fetched, recorded;
    for (World* world : {&plain, &fetched, &recorded})
        crowd::buildCrowdWorld(*world, kUnits);
    NavRecord record;
    for (int frame = 0; frame < 20; ++frame) {
        UnitAi& ai = test::unitAi(plain);
        for (size_t i = 0; i < plain.moveEntities.size(); ++i)
            updateUnit(ai, *plain.moveEntities[i]);
        crowd::reorderIdle(plain);
        runUnitAi(fetched, test::unitAi(fetched));
        crowd::reorderIdle(fetched);
        runRecordedUnitAi(recorded, test::unitAi(recorded), record);
        crowd::reorderIdle(recorded);
    }
    const uint64_t hash = crowd::crowdHash(plain);
    EXPECT_EQ(crowd::crowdHash(fetched), hash);
    EXPECT_EQ(crowd::crowdHash(recorded), hash);
    EXPECT_GT(crowd::walkingUnits(plain), kUnits / 2);
}

} // namespace
} // namespace waygrid
