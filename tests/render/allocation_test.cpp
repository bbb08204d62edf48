// Drawing a frame allocates nothing once the renderer is warm. Every allocation of this
// test program goes through the counting operator new of support/counted_new.h.

#include <gtest/gtest.h>

#include <vector>

#include "render/recording_device.h"
#include "render/renderer.h"
#include "render/world_drawing.h"
#include "support/fixtures.h"
#include "units/move_entity.h"
#include "view/camera.h"

#include "common/address_sanitizer.h"
#if defined(WAYGRID_ADDRESS_SANITIZED)
#define WAYGRID_COUNTS_ALLOCATIONS 0 // the sanitizer owns operator new
#else
#define WAYGRID_COUNTS_ALLOCATIONS 1
#endif

#if !WAYGRID_COUNTS_ALLOCATIONS
#define WAYGRID_TEST_KEEPS_OPERATOR_NEW
#endif
#include "support/counted_new.h"

namespace waygrid {
namespace {

// 100 containers of 16 × 16 cells with a wall, a part line and a polygon each, and
// 10,000 units spread over them.
void buildBusyWorld(World& world) {
    for (int i = 0; i < 100; ++i) {
        Container& c = test::makeContainer(
            world, {static_cast<float>(i % 10) * 40.0f, 0.0f, static_cast<float>(i / 10) * 40.0f}, 16, 16,
            2.0f, 0.1f * static_cast<float>(i));
        test::addWall(world, c, {-5, -5}, {5, -5});
        test::addPartLine(world, c, {15, -10}, {15, 10});
        test::addPolygon(world, c, {{0, 0}, {3, 0}, {4, 2}, {3, 4}, {0, 4}, {-1, 2}});
        for (int u = 0; u < 100; ++u)
            createMoveEntity(
                world, {static_cast<float>(u % 10) * 2.0f - 9.0f, static_cast<float>(u / 10) * 2.0f - 9.0f},
                0.1f, c);
    }
}

long allocationsOfOneFrame(Renderer& renderer, const World& world, const DrawOptions& options,
                           const Camera& camera) {
    const long before = test::allocationCount.load();
    beginFrame(renderer, camera);
    drawWorld(renderer, world, options);
    endFrame(renderer, 0.0, 0.0);
    return test::allocationCount.load() - before;
}

TEST(FrameAllocation, TenThousandUnitsAndAHundredContainersAllocateNothingOnceWarm) {
    if (!WAYGRID_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    test::TestWorld t;
    buildBusyWorld(t.world);
    RecordingDevice device;
    device.countOnly = true;
    Renderer renderer;
    renderer.device = &device;
    Camera camera;
    // The editing aids as the editor hands them over, empty.
    const std::vector<Vec2> legPoints;
    const std::vector<int32_t> tracedCells;

    for (int32_t mode : {kTriangleList, kLineList}) {
        DrawOptions options;
        options.viewFlags = mode == kLineList ? kWireFrame : 0u;
        options.legPoints = &legPoints;
        options.tracedCells = &tracedCells;
        t.world.selectedContainer = t.world.containers[3].get();
        setPrimitiveMode(renderer, mode);
        allocationsOfOneFrame(renderer, t.world, options, camera);
        device.reset();
        EXPECT_EQ(allocationsOfOneFrame(renderer, t.world, options, camera), 0) << "mode " << mode;
        // The batch filled up several times: one draw per full batch and per container.
        EXPECT_GT(device.drawCalls, 100);
    }
}

} // namespace
} // namespace waygrid
