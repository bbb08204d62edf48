/*
 * Runs whole editor sessions without a window and checks undo and redo by comparing text
 * descriptions of the world. Menu commands, clicks and keys go through HeadlessTarget, undoStep
 * and redoStep act on the editor's history, and describe turns the resulting world into a string
 * to compare. The answer to a dialog has to be given before the menu command that opens it.
 * Building the room records steps of its own, so the history is cleared afterwards where a test
 * asks whether one command made a step.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "editor/edit_steps.h"
#include "editor/headless_target.h"
#include "editor/keyboard.h"
#include "editor/main_window.h"
#include "files/world_file.h"
#include "model/check_world.h"
#include "model/world.h"
#include "model/world_history.h"
#include "platform/headless_services.h"
#include "units/move_entity.h"

namespace waygrid::test {
namespace {

// What a saved world holds, plus every unit's state to the bit and the numbers a saved
// world leaves out: a description made without the undo images.
std::string describe(World& world) {
    const std::string path = testing::TempDir() + "/edit_history_" +
                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".aabb";
    EXPECT_TRUE(writeWorld(world, path));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    // Floats are written as their bits, because decimal text could round away a difference in the
    // last place.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return std::to_string(u);
    };
    // Later commands continue from these two numbers, so an undo that left either unrestored would
    // show up as a different world further on.
    text << "\nserial " << world.serialCounter << " random " << world.random.state << "\n";
    // The container is given by its index, since addresses differ between two sessions whose
    // worlds are equal.
    for (const auto& u : world.moveEntities) {
        text << "unit " << u->serial << " " << indexOfContainer(world, u->container) << " "
             << bits(u->position.x) << "," << bits(u->position.z) << " heading " << u->headingValid << " "
             << bits(u->heading.x) << "," << bits(u->heading.z) << " path";
        for (size_t i = 0; i < u->path.size(); ++i)
            text << " " << bits(u->path[i].x) << "," << bits(u->path[i].z);
        text << " route " << u->routePartLines.size() << "\n";
    }
    return text.str();
}

// Bytes the allocator has handed out, small and large blocks.
size_t heapBytes() {
    // Large blocks are mapped outside the heap and are counted in hblkhd, so both numbers are
    // added.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A room of walls with waypoints and walking units: the world most steps act on.
void selectFirstContainer(HeadlessTarget& target) {
    target.menu(findMenuCommand("MouseAction/Select Container"));
    target.leftDown({0.5f, 0.5f});
    target.leftUp();
}

// The order matters: a container is selected before walls are inserted, each wall takes two
// clicks, its start and its end, and the layout comes before the waypoints. The frames at the end
// let the units walk, so that later undos have moving units to restore.
void buildRoom(HeadlessTarget& target) {
    selectFirstContainer(target);
    target.menu(findMenuCommand("MouseAction/Insert Wall"));
    const float walls[][4] = {{-20, -20, 20, -20}, {20, -20, 20, 20}, {-6, -6, 6, 6}, {-20, 10, -5, 12}};
    for (const auto& w : walls) {
        target.leftDown({w[0], w[1]});
        target.leftUp();
        target.leftDown({w[2], w[3]});
        target.leftUp();
    }
    target.menu(kMenuLayoutBrush);
    target.menu(kMenuBuildWayPoints);
    target.menu(kMenuPutUnit);
    target.menu(kMenuRandomPath);
    target.frames(15);
}

// Members are initialised in this order: target takes services, and world and editor refer into
// target, so the order must stay.
struct Session {
    HeadlessServices services;
    HeadlessTarget target{services, 7};
    World& world = target.world();
    Editor& editor = target.editor();
};

// The streamed message is evaluated only on a failure, so front() isn't called on an empty list.
void expectSound(const World& world, const char* when) {
    const std::vector<std::string> problems = checkWorld(world);
    EXPECT_TRUE(problems.empty()) << when << ": " << problems.front();
}

// Undo takes the world (units included) back to just before the step, redo to just after
// it, and the world then goes on exactly as the one that never undid.
TEST(EditHistory, AStepUndoneAndRedoneContinuesBitForBit) {
    Session plain, undone;
    buildRoom(plain.target);
    buildRoom(undone.target);
    const std::string beforeStep = describe(undone.world);
    // This makes four undo steps: one for each wall click, one for the layout and one for the
    // random path. The clicks insert walls because buildRoom left that mouse action on.
    auto step = [](HeadlessTarget& target) {
        target.leftDown({-15.0f, -15.0f});
        target.leftUp();
        target.leftDown({-15.0f, 0.0f});
        target.leftUp();
        target.menu(kMenuLayoutBrush);
        target.menu(kMenuRandomPath);
    };
    step(plain.target);
    step(undone.target);
    const std::string afterStep = describe(undone.world);
    undone.target.frames(10); // the units walk on before the undo
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(undoStep(undone.editor)) << "undo " << i + 1;
    EXPECT_EQ(describe(undone.world), beforeStep);
    expectSound(undone.world, "after undo");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(redoStep(undone.editor)) << "redo " << i + 1;
    EXPECT_EQ(describe(undone.world), afterStep);
    expectSound(undone.world, "after redo");
    // The 10 frames run before the undo must leave no trace: redo gives the world just after the
    // step, so both sessions run their 40 frames from the same state.
    plain.target.frames(40);
    undone.target.frames(40);
    EXPECT_EQ(describe(undone.world), describe(plain.world));
}

// New, Open and OpenGroup are steps too; undo gives the world they replaced back.
TEST(EditHistory, UndoOfNewAndOpenGivesTheReplacedWorldBack) {
    Session s;
    buildRoom(s.target);
    const std::string path = testing::TempDir() + "/edit_history_open.aabb";
    s.target.answerFileDialog(path);
    s.target.menu(kMenuSave);
    const std::string room = describe(s.world);
    const struct {
        const char* name;
        std::function<void()> command;
    } cases[] = {
        {"New", [&] { s.target.menu(kMenuNew); }},
        {"Open",
         [&] {
             s.target.answerFileDialog(path);
             s.target.menu(kMenuOpen);
         }},
        {"OpenGroup",
         [&] {
             s.target.answerFileDialog(path);
             s.target.menu(kMenuOpenGroup);
         }},
    };
    for (const auto& c : cases) {
        c.command();
        ASSERT_TRUE(canUndo(s.editor.history)) << c.name;
        ASSERT_TRUE(undoStep(s.editor)) << c.name;
        EXPECT_EQ(describe(s.world), room) << c.name;
        // The editor's list of names is kept apart from the world, so undo has to bring it up to
        // date as well.
        EXPECT_EQ(s.editor.lists.containerNames.size(), s.world.containers.size()) << c.name;
        expectSound(s.world, c.name);
        // Drops the undone command and any older steps, so the next case starts with an empty
        // history.
        clearHistory(s.editor.history);
    }
    std::filesystem::remove(path);
}

// Commands that leave the model as it was (failed ones included) make no step; selection
// moves, but undo does not stop at them.
TEST(EditHistory, OnlyCommandsThatChangeTheWorldAreSteps) {
    const std::string missing = testing::TempDir() + "/edit_history_missing.aabb";
    // A row may take several inputs; step tells whether they leave anything to undo. Choosing a
    // mouse action makes no step, so in the waypoint row it comes from the click.
    const struct {
        const char* name;
        std::function<void(HeadlessTarget&)> command;
        bool step;
    } cases[] = {
        {"Statistics", [](HeadlessTarget& t) { t.menu(kMenuStatistics); }, false},
        {"Save cancelled",
         [](HeadlessTarget& t) {
             t.answerFileDialog(std::nullopt);
             t.menu(kMenuSave);
         },
         false},
        {"Open of a missing file",
         [&](HeadlessTarget& t) {
             t.answerFileDialog(missing);
             t.menu(kMenuOpen);
         },
         false},
        {"a mouse action", [](HeadlessTarget& t) { t.menu(findMenuCommand("MouseAction/Select Unit")); },
         false},
        {"Select Container click",
         [](HeadlessTarget& t) {
             t.menu(findMenuCommand("MouseAction/Select Container"));
             t.leftDown({1.0f, 1.0f});
             t.leftUp();
         },
         false},
        {"refused Container Editor",
         [](HeadlessTarget& t) {
             t.answerContainerEditor({{kFieldWidth, "nan"}});
             t.menu(kMenuContainer);
         },
         false},
        {"frames", [](HeadlessTarget& t) { t.frames(5); }, false},
        {"Container Editor",
         [](HeadlessTarget& t) {
             t.answerContainerEditor({{kFieldX, "3"}});
             t.menu(kMenuContainer);
         },
         true},
        {"Insert WayPoint click",
         [](HeadlessTarget& t) {
             t.menu(findMenuCommand("MouseAction/Insert WayPoint"));
             t.leftDown({30.0f, 30.0f});
             t.leftUp();
         },
         true},
        {"PutUnit", [](HeadlessTarget& t) { t.menu(kMenuPutUnit); }, true},
        {"key move",
         [](HeadlessTarget& t) {
             t.menu(findMenuCommand("MouseAction/Select Container"));
             t.key(findVirtualKey("Left"));
         },
         true},
        {"New", [](HeadlessTarget& t) { t.menu(kMenuNew); }, true},
    };
    for (const auto& c : cases) {
        // Each row gets a new session with the steps of buildRoom cleared, so canUndo speaks for
        // this command alone.
        Session s;
        buildRoom(s.target);
        clearHistory(s.editor.history);
        c.command(s.target);
        EXPECT_EQ(canUndo(s.editor.history), c.step) << c.name;
        EXPECT_EQ(menuItemEnabled(s.editor, kMenuUndo), c.step) << c.name;
        EXPECT_FALSE(menuItemEnabled(s.editor, kMenuRedo)) << c.name;
    }
}

// Each PutUnit adds 1000 units. With the second one undone, New takes its place in the history, so
// undo leads back to 1000 units and then to none. The third undo fails, which shows that selecting
// the container made no step.
TEST(EditHistory, ANewStepDropsTheRedoList) {
    Session s;
    selectFirstContainer(s.target);
    s.target.menu(kMenuPutUnit);
    s.target.menu(kMenuPutUnit);
    ASSERT_TRUE(undoStep(s.editor));
    EXPECT_TRUE(menuItemEnabled(s.editor, kMenuRedo));
    s.target.menu(kMenuNew);
    EXPECT_FALSE(canRedo(s.editor.history));
    EXPECT_FALSE(redoStep(s.editor));
    ASSERT_TRUE(undoStep(s.editor));
    EXPECT_EQ(s.world.moveEntities.size(), 1000u);
    ASSERT_TRUE(undoStep(s.editor));
    EXPECT_TRUE(s.world.moveEntities.empty());
    EXPECT_FALSE(undoStep(s.editor));
}

// The oldest steps go first, and only they: what is left still undoes exactly.
TEST(EditHistory, TheBoundDropsTheOldestStepsOnly) {
    Session s;
    selectFirstContainer(s.target);
    s.editor.history.maxSteps = 5;
    // worlds[n] is the world after n edits. X runs from 1 to 9, so each edit changes the world and
    // counts as a step.
    std::vector<std::string> worlds{describe(s.world)};
    for (int i = 0; i < 9; ++i) {
        s.target.answerContainerEditor({{kFieldX, std::to_string(i + 1)}});
        s.target.menu(kMenuContainer);
        worlds.push_back(describe(s.world));
    }
    ASSERT_EQ(s.editor.history.undoSteps.size(), 5u);
    // Of the nine steps, 5 to 9 remain. Undoing them leads to worlds 8, 7, 6, 5 and 4, and a sixth
    // undo finds nothing.
    for (int i = 8; i >= 4; --i) {
        ASSERT_TRUE(undoStep(s.editor));
        EXPECT_EQ(describe(s.world), worlds[static_cast<size_t>(i)]) << "undo back to after step " << i;
    }
    EXPECT_FALSE(undoStep(s.editor));
}

// A long session with the memory cap reached: the images stay within the cap, the
// container blocks a step did not change are shared, and undo still works.
TEST(EditHistory, TheHistoryStaysWithinItsMemoryCap) {
    Session s;
    // Four containers besides the default one, untouched by the edits below: copying them anew for
    // each step would fill the history much faster.
    for (int i = 1; i <= 4; ++i)
        constructContainer(s.world, {100.0f * static_cast<float>(i), 0.0f, 0.0f}, 32, 32, 2.0f, 0.0f,
                           nullptr);
    buildRoom(s.target);
    s.editor.history.maxBytes = size_t{1} << 20;
    size_t largest = 0;
    const size_t heapBefore = heapBytes();
    for (int i = 0; i < 200; ++i) {
        // The values cycle from 1 to 7 and two in a row always differ, so each edit moves the
        // container and makes a step.
        s.target.answerContainerEditor({{kFieldX, std::to_string(i % 7 + 1)}});
        s.target.menu(kMenuContainer);
        s.target.frames(1);
        // Measured after each step, so that a passing peak over the cap is caught too.
        largest = std::max(largest, historyBytes(s.editor.history));
    }
    EXPECT_LE(largest, s.editor.history.maxBytes);
    // What the process holds beyond the world: the history, within its cap, and a little
    // scratch (the allocator's own count; 0 under sanitizers that replace it).
    EXPECT_LE(heapBytes(), heapBefore + s.editor.history.maxBytes + (size_t{1} << 19));
    // Fewer than 200 steps shows that the cap did drop some; at least 2 shows that it didn't empty
    // the history.
    EXPECT_GE(s.editor.history.undoSteps.size(), 2u);
    EXPECT_LT(s.editor.history.undoSteps.size(), 200u);
    const WorldHistory::Step& last = s.editor.history.undoSteps.back();
    ASSERT_EQ(last.before->containers.size(), 5u);
    // The edit moved the first container, so its entry differs between the two images.
    EXPECT_NE(last.before->containers[0], last.after->containers[0]);
    for (size_t c = 1; c < 5; ++c)
        EXPECT_EQ(last.before->containers[c], last.after->containers[c]) << "unchanged container " << c;
    const std::string now = describe(s.world);
    ASSERT_TRUE(undoStep(s.editor));
    expectSound(s.world, "after undo");
    ASSERT_TRUE(redoStep(s.editor));
    EXPECT_NE(describe(s.world), now) << "redo gives the world right after the step, before the frame";
}

} // namespace
} // namespace waygrid::test
