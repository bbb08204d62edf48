#include <gtest/gtest.h>

#include "script_run.h"

namespace waygrid {
namespace {

// The Brush Editor does not lay a brush out again, so a laid-out wall whose points were
// edited keeps its references on the old outline: that is sound, and `check world` must
// not report it.
TEST(CheckWorldScript, AWallEditedAfterLayoutIsSound) {
    test::ScriptRun run = test::runScriptText(R"(menu "MouseAction/Select Container"
click 0 0
menu "MouseAction/Insert Wall"
click -10 0
click 10 0
menu "Make/Layout Brush"
menu "MouseAction/Select Brush"
click 0 -0.05
brush-editor P0=-20,5 P1=20,5 P2=20,4.9 P3=-20,4.9
menu Edit/Brush
check world
menu Edit/Delete
check world
)");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "world ok\nworld ok\n");
}

} // namespace
} // namespace waygrid
