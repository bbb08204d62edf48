// The crowd scenario of the performance suite, run for 200 frames from its seed: every
// optimisation of the searches and the unit update must leave this hash unchanged.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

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

} // namespace
} // namespace waygrid
