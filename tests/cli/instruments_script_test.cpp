/*
 * Runs editor scripts without a window and checks pausing and stepping, the message log, the
 * inspector, the navigation record and the list of recent files. Most tests pass a script to
 * runScriptText and pick the printed lines they need with linesStartingWith. Tests that look at
 * editor state or at the messages the host received build a HeadlessTarget on a HeadlessServices
 * and call the editor's functions directly. Many scripts begin with kWalker or kBlockedWalker,
 * whose unit moves 0.1 a frame, so a frame count translates into a position.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/instruments.h"
#include "model/world.h"
#include "script_run.h"

namespace waygrid::test {
namespace {

// A unit in the start-up container ordered 10 units north; it walks 0.1 a frame.
const std::string kWalker = R"(
menu "MouseAction/Select Container"
click 0 0
menu "MouseAction/Insert Unit"
click 0 0
menu "MouseAction/Select Unit"
click 0 0
rclick 0 10
)";

// The same unit with a wall across its way at z = 5: it stops there with the wall message.
const std::string kBlockedWalker = kWalker + R"(
menu "MouseAction/Insert Wall"
click -3 5
click 3 5
menu "Make/Layout Brush"
)";

// Returns the matching lines in output order, without their line breaks. The tests check the
// number of lines before they index the result.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

TEST(SimulationScript, PausedFramesRunNoUnitUpdateAndStepsRunOneEach) {
    // At 0.1 a frame, 10 frames bring the unit to y = 1.0, and the 5 paused frames leave it there.
    // The step command runs its 3 frames itself and ends at 1.3, the next 4 frames stay paused,
    // and 2 frames after resume reach 1.5.
    const ScriptRun run = runScriptText(kWalker + R"(
frames 10
pause
frames 5
print units
print simulation
step 3
print units
frames 4
print simulation
resume
frames 2
print units
print simulation
)");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> units = linesStartingWith(run.out, "unit 0");
    ASSERT_EQ(units.size(), 3u);
    // Four decimals of the six printed are compared, which leaves room for rounding in the
    // repeated 0.1 steps.
    EXPECT_NE(units[0].find("pos=0.000000,1.0000"), std::string::npos) << units[0];
    EXPECT_NE(units[1].find("pos=0.000000,1.3000"), std::string::npos) << units[1];
    EXPECT_NE(units[2].find("pos=0.000000,1.5000"), std::string::npos) << units[2];
    const std::vector<std::string> simulation = linesStartingWith(run.out, "simulation");
    ASSERT_EQ(simulation.size(), 3u);
    // The frame number counts paused frames too, while the simulated number does not: 10 + 5 = 15
    // against 10. The next line has 15 + 3 + 4 = 22 against 13.
    EXPECT_EQ(simulation[0], "simulation paused frame=15 simulated=10 steps=0 ai=0.00");
    EXPECT_EQ(simulation[1], "simulation paused frame=22 simulated=13 steps=0 ai=0.00");
    // The first 48 characters end right after the steps field, which leaves out the AI time: it is
    // measured once the simulation runs.
    EXPECT_EQ(simulation[2].substr(0, 48), "simulation running frame=24 simulated=15 steps=0");
}

TEST(SimulationScript, StepsAreNotBankedWhileRunning) {
    // While running, step 4 is just 4 frames, which end at y = 0.4. Had the steps also been saved
    // up, the 3 paused frames would have used them and moved the unit on to 0.7.
    const ScriptRun run = runScriptText(kWalker + R"(
step 4
pause
frames 3
print units
print simulation
)");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("unit 0 container=0 pos=0.000000,0.4000"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("simulation paused frame=7 simulated=4 steps=0"), std::string::npos) << run.out;
}

TEST(SimulationScript, ResumeDropsRequestedSteps) {
    HeadlessServices services;
    HeadlessTarget target(services, 1);
    Editor& editor = target.editor();
    pauseSimulation(editor);
    requestSteps(editor, 5);
    resumeSimulation(editor);
    pauseSimulation(editor);
    // Five steps were requested before the resume. If they had survived it, this paused frame
    // would be allowed to run.
    EXPECT_FALSE(beginSimulationFrame(editor));
    // A negative request must not leave a negative count, which would swallow steps requested
    // later.
    requestSteps(editor, -3);
    EXPECT_EQ(editor.instruments.simulation.pendingSteps, 0);
}

TEST(SimulationScript, PerfSeriesHoldsEveryFrameWithZeroAiTimeWhilePaused) {
    HeadlessServices services;
    HeadlessTarget target(services, 1);
    ASSERT_EQ(runScript(target, kWalker + "frames 3\npause\nframes 2\n", stdout, stderr), 0);
    const PerfSeries& perf = target.editor().instruments.perf;
    // Three running and two paused frames give one sample each.
    ASSERT_EQ(perf.count, 5u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(sampleAt(perf, i).walkingUnits, 1) << i;
    // A paused frame spends no AI time, yet the unit still has its path and so still counts as
    // walking.
    for (size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(sampleAt(perf, i).aiMs, 0.0f) << i;
        EXPECT_EQ(sampleAt(perf, i).walkingUnits, 1) << i;
    }
}

TEST(SimulationScript, BadCommandsAreRefused) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"pause now", "line 1: 'pause' takes nothing\n"},
        {"resume 1", "line 1: 'resume' takes nothing\n"},
        {"step", "line 1: 'step' takes a count of frames\n"},
        {"step -2", "line 1: 'step' takes a count of frames\n"},
        {"panel check \"Perf graph\"", "line 1: no check box 'Perf graph'\n"},
    };
    for (const Case& c : cases) {
        const ScriptRun run = runScriptText(c.line);
        EXPECT_EQ(run.code, 1) << c.line;
        EXPECT_EQ(run.err, c.error) << c.line;
    }
}

TEST(MessageLogScript, AiWarningsGoToTheLogOnlyWhenSwitchedOff) {
    struct Case {
        bool switchedOff;
        size_t boxes;
    };
    // Without the click the warning gives one box, so the setting is on by default and a single
    // click on the check box turns it off.
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        const ScriptRun run = runScriptText(
            kBlockedWalker + (c.switchedOff ? "panel check \"AI warnings as message boxes\"\n" : "") +
            "frames 100\nprint units\nprint log\n");
        ASSERT_EQ(run.code, 0) << run.err;
        // The switch changes only the number of boxes. The log below must hold the same single
        // line in both cases.
        EXPECT_EQ(linesStartingWith(run.out, "message").size(), c.boxes) << run.out;
        EXPECT_NE(run.out.find("path=0 route=0"), std::string::npos) << "the unit stopped at the wall";
        // The wall at z = 5 is 5 / 0.1 = 50 frames away, and the warning is logged with frame 51.
        // The unit has stopped by then, so the rest of the 100 frames add no second line.
        EXPECT_NE(run.out.find("log lines=1 dropped=0\nlog 51: 亲娘类 0 0.000000 0.000000 0.000000\\n\n"),
                  std::string::npos)
            << run.out;
    }
}

TEST(MessageLogScript, EveryMessageBoxIsLoggedWithItsFrame) {
    // The same box is raised before the first frame and again after two, so the two log lines
    // differ only in their frame numbers, 0 and 2.
    const ScriptRun run = runScriptText("menu Make/Statistics\nframes 2\nmenu Make/Statistics\nprint log\n");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("log lines=2 dropped=0\n"
                           "log 0: NumContainers:1\\nNumMoveEntities:0\\nNumBoundary:0\\n\n"
                           "log 2: NumContainers:1\\nNumMoveEntities:0\\nNumBoundary:0\\n\n"),
              std::string::npos)
        << run.out;
}

TEST(MessageLogScript, TheLogKeepsTheLastThousandLines) {
    std::string script;
    // Three lines more than the log can hold, so exactly the three oldest must drop out.
    for (size_t i = 0; i < MessageLog::kCapacity + 3; ++i)
        script += "menu Make/Statistics\n";
    const ScriptRun run = runScriptText(script + "print log\n");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("log lines=1000 dropped=3\n"), std::string::npos);
    // No frame is run, so each kept line carries frame 0. The colon in the prefix keeps the
    // summary line out of the count.
    EXPECT_EQ(linesStartingWith(run.out, "log 0:").size(), MessageLog::kCapacity);
}

TEST(MessageLogScript, TheHostStillSeesEveryBox) {
    HeadlessServices services;
    HeadlessTarget target(services, 1);
    ASSERT_EQ(runScript(target, "menu Make/Statistics\n", stdout, stderr), 0);
    // Logging must not replace delivery: the one box reaches the host's messages and the log
    // alike.
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].caption, "Statistics");
    EXPECT_EQ(logSize(target.editor().instruments.log), 1u);
}

TEST(InspectorScript, ShowsTheSelectedUnitAsItWalksAndArrives) {
    // The way of 10 units takes about 100 frames, so the unit is still walking after the first 20
    // and has long arrived after 200 more.
    const ScriptRun run = runScriptText(kWalker + "print inspector\nframes 20\nprint inspector\nframes 200\n"
                                                  "print inspector\nmenu \"MouseAction/Select Container\"\n"
                                                  "click 5 5\nprint inspector\n");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = linesStartingWith(run.out, "inspector");
    ASSERT_EQ(lines.size(), 4u);
    // The order gives the unit its path at once, but it has no heading until a frame has moved it.
    EXPECT_EQ(lines[0], "inspector serial=0 container=0 pos=0.000000,0.000000 heading=none state=walking "
                        "path=1 route=0");
    EXPECT_EQ(lines[1], "inspector serial=0 container=0 pos=0.000000,2.000000 heading=0.000000,1.000000 "
                        "state=walking path=1 route=0");
    // Arrived within 0.1 of its point.
    EXPECT_NE(lines[2].find("pos=0.000000,9.90"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("heading=none state=idle path=0 route=0"), std::string::npos) << lines[2];
    // The selection survives the change of mouse action; a container click does not replace it.
    EXPECT_EQ(lines[3].substr(0, 19), "inspector serial=0 ");
}

TEST(NavigationScript, TheSelectedUnitsOrderIsCountedFromItsFirstFrame) {
    const ScriptRun run = runScriptText(kWalker + "print navigation\nframes 50\nprint navigation\n");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> orders = linesStartingWith(run.out, "navigation order");
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0], "navigation order none"); // ordered, but no frame has run yet
    // 50 frames at 0.1 cover 5 of the 10 units, hence a progress of 0.50.
    EXPECT_EQ(orders[1], "navigation order frames=50 progress=0.50 without-progress=0");
}

TEST(NavigationScript, TheWallWarningIsRecordedAndTheSwitchesShow) {
    // Both check boxes start off, so one click each shows as graph=1 and heat=1, while links,
    // which was not clicked, stays 0.
    const ScriptRun run = runScriptText(kBlockedWalker + "panel check \"Stuck and warning heat\"\n"
                                                         "panel check \"Container graph\"\n"
                                                         "frames 100\nprint navigation\n");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("navigation links=0 graph=1 heat=1 stuck=0 warnings=1 spots=1\n"
                           "navigation warning 亲娘类 1\n"
                           "navigation order none\n"), // the wall took the selection
              std::string::npos)
        << run.out;
}

// Gives each test a directory named after it, so that no two tests of the fixture share a
// recent-files list.
class RecentFilesScript : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::path(testing::TempDir()) /
              ("h8-recent-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, since an old list would change the
        // expected paths.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(RecentFilesScript, SavedAndOpenedPathsAreKeptAndOpenAgain) {
    // The test never creates the "config" directory, so storing the list has to create it.
    const std::string location = (dir / "config" / "recent").string();
    const std::string a = (dir / "a.aabb").string();
    const std::string b = (dir / "b.aabb").string();
    {
        HeadlessServices services;
        HeadlessTarget target(services, 1);
        useRecentFiles(target.editor(), location);
        // Saving a and then b puts b in front, and opening a moves it to the front again without a
        // second entry. The cancelled dialog changes nothing, which leaves a, b.
        ASSERT_EQ(runScript(target,
                            "file " + a + "\nmenu File/Save\nclick 1 1\nfile " + b +
                                "\nmenu File/Save\nfile " + a +
                                "\nmenu File/Open\nfile cancel\nmenu File/Open\n",
                            stdout, stderr),
                  0);
        EXPECT_EQ(target.editor().instruments.recent.paths, (std::vector<std::string>{a, b}));
    }
    std::ifstream in(location);
    std::stringstream text;
    text << in.rdbuf();
    // The file holds one path a line, the newest first.
    EXPECT_EQ(text.str(), a + "\n" + b + "\n");

    // A new run finds the list; entry 1 opens as Open does, and comes to the front.
    HeadlessServices againServices;
    HeadlessTarget again(againServices, 1);
    useRecentFiles(again.editor(), location);
    ASSERT_EQ(again.editor().instruments.recent.paths.size(), 2u);
    // Entries count from 0 at the front, so entry 1 is b. Opening it turns the order into b, a.
    EXPECT_TRUE(openRecentFile(again.editor(), 1));
    EXPECT_EQ(again.editor().fileDialogPath, b);
    EXPECT_EQ(again.editor().instruments.recent.paths, (std::vector<std::string>{b, a}));
    // With two entries, 2 is the first index past the end. It and a negative index are refused.
    EXPECT_FALSE(openRecentFile(again.editor(), 2));
    EXPECT_FALSE(openRecentFile(again.editor(), -1));

    // An entry whose file went away is refused by the reader and leaves the list.
    std::filesystem::remove(a);
    // After the reordering above, entry 1 is a, whose file has just been removed.
    EXPECT_FALSE(openRecentFile(again.editor(), 1));
    EXPECT_EQ(again.editor().instruments.recent.paths, (std::vector<std::string>{b}));
    // Read back from disk while the editor still exists: the shortened list is stored at once, not
    // when the editor closes.
    EXPECT_EQ(loadRecentFiles(location).paths, (std::vector<std::string>{b}));
}

TEST_F(RecentFilesScript, AFileThatDoesNotOpenIsNotNoted) {
    HeadlessServices services;
    HeadlessTarget target(services, 1);
    const std::string missing = (dir / "missing.aabb").string();
    EXPECT_FALSE(openWorldFile(target.editor(), missing));
    EXPECT_TRUE(target.editor().instruments.recent.paths.empty());
    EXPECT_EQ(services.messages.size(), 1u); // the reader names the file
    // The failed open leaves the editor with its one start-up container.
    EXPECT_EQ(target.world().containers.size(), 1u);
}

TEST_F(RecentFilesScript, RelativePathsAreKeptAbsolute) {
    HeadlessServices services;
    HeadlessTarget target(services, 1);
    const std::filesystem::path before = std::filesystem::current_path();
    std::ofstream(dir / "w.aabb") << "x";
    std::filesystem::current_path(dir);
    // The directory "sub" is never created, so the stored path must not depend on its existence.
    noteRecentPath(target.editor(), "./sub/../w.aabb");
    // The working directory belongs to the whole process, so it is put back before the check and
    // before TearDown deletes the directory.
    std::filesystem::current_path(before);
    EXPECT_EQ(target.editor().instruments.recent.paths.at(0), (dir / "w.aabb").string());
}

} // namespace
} // namespace waygrid::test
