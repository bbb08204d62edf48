/*
 * Feeds key and mouse events to the input devices and checks what each poll hands out: keys count
 * as held until released, mouse motion as the sum since the last poll.
 */
#include "view/input_devices.h"

#include <gtest/gtest.h>

namespace waygrid {
namespace {

TEST(InputDevices, MotionBetweenTwoPollsArrivesAsOneStepAndKeysStayHeld) {
    InputDevices devices;
    noteKey(devices, CameraKey::LeftShift, true);
    noteKey(devices, CameraKey::W, true);
    noteMouseMotion(devices, 3, -2);
    noteMouseMotion(devices, 5, 7);
    noteMouseMotion(devices, -1, 1);

    InputState first = poll(devices);
    EXPECT_TRUE(first.leftShift);
    EXPECT_TRUE(first.keyW);
    EXPECT_FALSE(first.keyA || first.keyS || first.keyD);
    // The three motions add up: 3 + 5 − 1 = 7 and −2 + 7 + 1 = 6.
    EXPECT_EQ(first.mouseX, 7);
    EXPECT_EQ(first.mouseY, 6);

    noteKey(devices, CameraKey::W, false);
    InputState second = poll(devices);
    EXPECT_TRUE(second.leftShift);
    EXPECT_FALSE(second.keyW);
    // The first poll used up the motion, so a still mouse reads zero.
    EXPECT_EQ(second.mouseX, 0);
    EXPECT_EQ(second.mouseY, 0);
}

TEST(InputDevices, NothingHeldAndAStillMouseGiveAClearState) {
    InputDevices devices;
    InputState state = poll(devices);
    EXPECT_FALSE(state.leftShift || state.keyW || state.keyA || state.keyS || state.keyD);
    EXPECT_EQ(state.mouseX, 0);
    EXPECT_EQ(state.mouseY, 0);
}

} // namespace
} // namespace waygrid
