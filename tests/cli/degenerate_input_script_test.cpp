#include <gtest/gtest.h>

#include "script_run.h"

namespace waygrid {
namespace {

// A user's degenerate input through the editor's own commands: the Brush Editor refuses
// two equal consecutive points and keeps the old ones; a second part-line click on the
// first point leaves the one-point part line waiting for a distinct point.
TEST(DegenerateInputScript, EqualPointsNeverBuildADegenerateBrush) {
    const test::ScriptRun run = test::runScriptText(R"(menu "MouseAction/Select Container"
click 0 0
menu "MouseAction/Insert Wall"
click -10 0
click 10 0
menu "MouseAction/Select Brush"
click 0 -0.05
brush-editor P1=-10,0
menu Edit/Brush
menu "MouseAction/Insert Partline"
click 5 5
click 5 5
print brushes
click 5 7
print brushes
check world
)");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "message [Brush Editor]: P0 and P1 are the same point; the brush keeps its points.\n"
              "brush 0 kind=0 flags=0x12 points=-10.000000,0.000000;10.000000,0.000000;10.000000,0.100000;"
              "-10.000000,0.100000\n"
              "brush 1 kind=1 flags=0x10 points=5.000000,5.000000\n"
              "brush 0 kind=0 flags=0x12 points=-10.000000,0.000000;10.000000,0.000000;10.000000,0.100000;"
              "-10.000000,0.100000\n"
              "brush 1 kind=1 flags=0x10 points=5.000000,5.000000;5.000000,7.000000\n"
              "world ok\n");
}

}  // namespace
}  // namespace waygrid
