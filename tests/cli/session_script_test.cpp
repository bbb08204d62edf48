/*
 * Feeds session scripts to the headless editor and compares the exit code, the printed text and
 * the written files with literal expectations. Each run starts from a world with one container and
 * nothing selected, so scripts select a container before they put things into it. Lines such as
 * `file` and `container-editor` prepare the answer for a later dialog and therefore stand before
 * the command that opens it. A failing line ends the run with code 1 and its number on the error
 * stream. A few tests call the word splitter, the line parser and the help text directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "script_run.h"

namespace waygrid::test {
namespace {

std::string tempPath(const std::string& name) {
    return (std::filesystem::path(testing::TempDir()) / ("h5_" + name)).string();
}

// A file that cannot be opened reads as an empty vector, so a missing file shows up as a failed
// comparison.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of `text` from the one starting with `from` up to (not including) the one
// starting with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    // An absent `from` gives an empty string and an absent `to` gives the rest of the text. The
    // search for `to` starts behind `from`, so the section keeps at least its opening marker.
    const size_t begin = text.find(from);
    if (begin == std::string::npos) return {};
    const size_t end = text.find(to, begin + from.size());
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(SessionScript, StartsFromTheStartUpWorld) {
    const ScriptRun run = runScriptText("menu Make/Statistics\nprint containers\nprint selection\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    // Line breaks inside a message are printed as a backslash and an n, which keeps a message box
    // on one output line; the real line break follows the last of them. The -1 entries show that
    // the start-up container exists but is not selected.
    EXPECT_EQ(run.out,
              "message [Statistics]: NumContainers:1\\nNumMoveEntities:0\\nNumBoundary:0\\n\n"
              "container 0 name=\"\" pos=0.000000,0.000000,0.000000 yaw=0.000000 cells=32x32 size=2.000000 "
              "brushes=0 waypoints=0 links=0 selected=0\n"
              "selection container=-1 group=-1 item=none action=4\n");
}

TEST(SessionScript, SavesTheStartUpWorldAs88Bytes) {
    const std::string path = tempPath("startup.aabb");
    const ScriptRun run = runScriptText("file " + path + "\nmenu File/Save\n");
    ASSERT_EQ(run.code, 0) << run.err;
    // Starting from zeros makes the comparison cover the whole file: a byte not set below must be
    // zero, and a longer or shorter file fails too.
    std::vector<uint8_t> expected(88, 0);
    expected[0] = 1;     // version
    expected[4] = 1;     // one container; 32 zero bytes of name and the position follow
    expected[52] = 32;   // width
    expected[54] = 32;   // height
    // As a float, 2.0 is 0x40000000. Stored with its low byte first in bytes 56 to 59, it leaves
    // only the last of them nonzero.
    expected[59] = 0x40; // cellSize 2.0
    EXPECT_EQ(fileBytes(path), expected);
    std::filesystem::remove(path);
}

// A room with a wall, a part line made Boundary in the Brush Editor and merged into a
// second room, waypoints built in both.
const char* const kTwoRoomsScript = R"(
container-editor X=62 Width=32 Height=32 Size=2
menu Edit/Container
container-editor Name="Room B" Yaw=0.5
menu Edit/Container
menu "MouseAction/Select Container"
click 0 0
container-editor Name="Room A"
menu Edit/Container
menu "MouseAction/Insert Partline"
click 31 -6
click 31 6
menu "MouseAction/Select Brush"
click 31 0
brush-editor Boundary=1
menu Edit/Brush
menu "MouseAction/Insert Wall"
click -10 -20
click -10 20
menu "Make/Layout Brush"
menu Make/MergeInto
click 40 0
menu "MouseAction/Select Container"
click 40 0
menu Make/BuildWayPoints
click 0 0
menu Make/BuildWayPoints
)";

TEST(SessionScript, AWorldSurvivesSaveAndOpen) {
    const std::string path = tempPath("two_rooms.aabb");
    const std::string show = "print containers\nclick 0 0\nprint brushes\nprint waypoints\nclick 40 0\nprint "
                             "brushes\nprint waypoints\n";
    // The same `show` lines run before saving and after opening, so the two outputs can be
    // compared as text. File/New comes between them, so the second output cannot come from a world
    // that simply stayed loaded.
    const ScriptRun run =
        runScriptText(std::string(kTwoRoomsScript) + "print selection\n" + show + "file " + path +
                      "\nmenu File/Save\nmenu File/New\nprint containers\nfile " + path +
                      "\nmenu File/Open\nmenu \"MouseAction/Select Container\"\nprint selection\n" + show);
    ASSERT_EQ(run.code, 0) << run.err;
    // This section runs up to the next selection line, past the `print containers` that follows
    // File/New. A container listed there would land in `before` and break the comparison, so the
    // test also requires File/New to leave none.
    const std::string before = section(run.out, "container 0", "selection");
    // The opened world has no selected container. The first `print selection` comes after clicks
    // that selected one, so it does not match and the search reaches the later line.
    const size_t reopened = run.out.find("selection container=-1");
    ASSERT_NE(reopened, std::string::npos) << run.out;
    const std::string after = run.out.substr(run.out.find("container 0", reopened));
    EXPECT_NE(before.find("name=\"Room B\""), std::string::npos);
    EXPECT_NE(before.find("links=1"), std::string::npos);
    EXPECT_NE(before.find("brush 0 kind=1 flags=0x18"), std::string::npos) << before;
    EXPECT_NE(before.find("waypoint 0 pos=30.500000,0.000000 links="), std::string::npos) << before;
    // Selection marks aside, the reopened world prints the same.
    auto withoutSelected = [](std::string s) {
        // Both texts are ten characters long, and each replacement removes one match, so the loop
        // ends and the rest of the text does not shift.
        for (size_t p; (p = s.find("selected=1")) != std::string::npos;)
            s.replace(p, 10, "selected=0");
        return s;
    };
    EXPECT_EQ(withoutSelected(after), withoutSelected(before));
    std::filesystem::remove(path);
}

// A NUL byte would cut the path short: "w\0x.aabb" would save to "w".
TEST(SessionScript, ALineHoldingANulByteIsRefused) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("waygrid-nul-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string cut = (folder / "w").string();
    // The path is tried quoted and bare, since either form could let the byte through. The
    // one-character string is built by count because a plain literal would end at the NUL when
    // converted.
    for (const std::string& line : {"file \"" + cut + std::string(1, '\0') + "x.aabb\"",
                                    "file " + cut + std::string(1, '\0') + "x.aabb"}) {
        const ScriptRun run = runScriptText(line + "\nmenu File/Save\n");
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "line 1: a NUL byte cannot be part of a line\n");
        // A path cut at the NUL would have made File/Save create exactly this file.
        EXPECT_FALSE(std::filesystem::exists(cut));
    }
    std::filesystem::remove_all(folder);
}

TEST(SessionScript, ABadLineStopsTheRunWithItsNumber) {
    // Some numbers sit just outside a limit: 4294967296 is one more than the largest 32-bit value,
    // and -1 frames is one below zero.
    const struct {
        const char* line;
        // Empty where the test checks the line number but not the wording.
        const char* error;
    } cases[] = {
        {"bogus", "unknown command 'bogus'"},
        {"menu File/Nope", "no menu command 'File/Nope'"},
        {"menu \"File/New", "a double quote is not closed"},
        {"click 1", "'click' takes X Z"},
        {"move 1 x", "'move' takes two numbers, not '1 x'"},
        {"key W", "no key 'W' (Left Right Up Down PageUp PageDown Q E Delete B C Home)"},
        {"panel check 慢", "no check box '慢'"},
        {"panel radio WireFrame", "no radio button 'WireFrame'"},
        {"panel group one", "'panel group' takes an entry number, not 'one'"},
        {"frames -1", "'frames' takes a count of frames"},
        {"seed 4294967296", "'seed' takes a number from 0 to 4294967295"},
        {"print everything", "'print' takes units, containers, brushes, waypoints, selection, log, "
                             "simulation, inspector or navigation"},
        {"container-editor Depth=3", ""},
        {"brush-editor P8=1,2", ""},
        {"brush-editor P0=1", "brush-editor: P0 takes X,Z, not '1'"},
        {"brush-editor Collide=yes", "brush-editor: Collide takes 0 or 1, not 'yes'"},
        {"camera 1 2 3", "'camera' takes X Y Z YAW PITCH"},
        {"release now", "'release' takes nothing"},
    };
    for (const auto& c : cases) {
        const ScriptRun run =
            runScriptText(std::string("# first\nprint selection\n\n") + c.line + "\nprint units\n");
        EXPECT_EQ(run.code, 1) << c.line;
        // The selection is printed although a later line is bad, so lines run as they are reached
        // and earlier ones keep their effect.
        EXPECT_EQ(run.out, "selection container=-1 group=-1 item=none action=4\n") << c.line;
        // With a start position of 0, rfind can match only at the beginning, which makes it a
        // prefix test.
        EXPECT_EQ(run.err.rfind("line 4: ", 0), 0u) << run.err;
        if (*c.error) {
            EXPECT_EQ(run.err, std::string("line 4: ") + c.error + "\n") << c.line;
        }
    }
}

// Every command of the table is reached by its name: a row that another of the same name
// shadowed, or a parser that takes any number of words, is refused here.
TEST(SessionScript, EachCommandRefusesALineOfTheWrongForm) {
    std::vector<std::string> names;
    for (const ScriptCommandForm& form : scriptCommandForms()) {
        SCOPED_TRACE(form.name);
        // The name is counted before it is added, so a count above zero means an earlier row has
        // the same name.
        EXPECT_EQ(std::count(names.begin(), names.end(), form.name), 0);
        names.push_back(form.name);
        ScriptCommand command;
        std::string error;
        // Seven numbers must fit no command. A new command that accepts them would fail here and
        // need a different wrong line.
        const std::string line = std::string(form.name) + " 1 2 3 4 5 6 7";
        ASSERT_EQ(parseScriptLine(line, 1, command, error), ParseResult::Error);
        // The two editor commands read FIELD=VALUE words and report the bad word in their own way,
        // so for them the refusal alone is checked. The other messages must repeat the argument
        // text of the table.
        if (form.op != ScriptOp::ContainerEditor && form.op != ScriptOp::BrushEditor) {
            EXPECT_EQ(error, std::string("'") + form.name + "' takes " + form.arguments);
        }
    }
}

// The help's list: neighbours that share a description share its line, descriptions line
// up in one column and go on there, and every command is named.
TEST(SessionScript, TheHelpListsTheCommandsInColumns) {
    const std::string help = scriptCommandHelp();
    // Descriptions start after 34 characters: "  container-editor [FIELD=VALUE]" takes 32 and two
    // spaces follow. Longer entries, such as the joined mouse commands, push their description
    // further right.
    const std::string column(34, ' ');
    for (const char* lines : {
             "  menu POPUP/ITEM                 a menu command, e.g. menu \"MouseAction/Insert Wall\"\n",
             "  click X Z | press X Z | move X Z | release | rclick X Z   the mouse over world (X, Z)\n",
             "  brush-editor [Pi=X,Z] [Boundary=0/1] [Collide=0/1] [MakeWayPoints=0/1]\n  panel group I",
             "  pause | resume | step N         stop the unit AI, start it again, or run N frames\n",
         }) {
        EXPECT_NE(help.find(lines), std::string::npos) << lines << "\nin\n" << help;
    }
    EXPECT_NE(
        help.find("  container-editor [FIELD=VALUE]  the next Container Editor (X Y Z Width Height Yaw\n" +
                  column + "UpLeft UpRight DownRight DownLeft Size Name)\n"),
        std::string::npos)
        << help;
    for (const ScriptCommandForm& form : scriptCommandForms()) {
        const std::string name = form.name;
        // A name can stand at the start of a later line, at the start of the whole text where no
        // line break precedes it, or behind a bar on a shared line.
        EXPECT_TRUE(help.find("\n  " + name + " ") != std::string::npos ||
                    help.rfind("  " + name + " ", 0) == 0 || help.find("| " + name) != std::string::npos)
            << name;
    }
    EXPECT_EQ(help.back(), '\n');
}

TEST(SessionScript, SplitsQuotedWordsAndDropsComments) {
    std::vector<std::string> words;
    std::string error;
    // Quotes may open in the middle of a word. They are dropped while the spaces inside them stay,
    // and a # outside quotes ends the line.
    ASSERT_TRUE(splitScriptWords("  container-editor Name=\"two  rooms\" X=1 # Y=2", words, error));
    EXPECT_EQ(words, (std::vector<std::string>{"container-editor", "Name=two  rooms", "X=1"}));
    // Inside quotes a # is ordinary text. The same vector is passed again, so a call must replace
    // the old words and not add to them.
    ASSERT_TRUE(splitScriptWords("menu \"a # b\"", words, error));
    EXPECT_EQ(words, (std::vector<std::string>{"menu", "a # b"}));
    // An empty pair of quotes is still a word, unlike plain blanks, which yield none.
    ASSERT_TRUE(splitScriptWords("file \"\"", words, error));
    EXPECT_EQ(words, (std::vector<std::string>{"file", ""}));
}

TEST(SessionScript, PrintsUnitsBrushesWaypointsAndTheSelection) {
    const ScriptRun run = runScriptText(R"(
menu "MouseAction/Select Container"
click 0 0
menu "MouseAction/Insert Wall"
click 0 0
print brushes
print selection
click 1 0
menu "MouseAction/Insert WayPoint"
click 5 5
click -5 5
menu Make/ReConnectWayPoints
menu "MouseAction/Insert Unit"
click 2.5 -3.25
menu "MouseAction/Select Unit"
click 2.5 -3.25
print units
print brushes
print waypoints
print selection
)");
    ASSERT_EQ(run.code, 0) << run.err;
    // The first click leaves a wall of one point. The second, at (1, 0), completes a strip 0.1
    // wide with four corners. The link between the two waypoints is listed under waypoint 0 alone,
    // hence links=1 and links=0.
    EXPECT_EQ(run.out,
              "brush 0 kind=0 flags=0x12 points=0.000000,0.000000\n"
              "selection container=0 group=-1 item=brush:0 action=4\n"
              "unit 0 container=0 pos=2.500000,-3.250000 path=0 route=0 heading=0\n"
              "brush 0 kind=0 flags=0x12 points=0.000000,0.000000;1.000000,0.000000;1.000000,0.100000;"
              "0.000000,0.100000\n"
              "waypoint 0 pos=5.000000,5.000000 links=1\n"
              "waypoint 1 pos=-5.000000,5.000000 links=0\n"
              "selection container=0 group=-1 item=unit:0 action=9\n");
}

TEST(SessionScript, CoincidentWallClicksWaitForADistinctPoint) {
    const ScriptRun run = runScriptText(R"(
menu "MouseAction/Select Container"
click 0 0
menu "MouseAction/Insert Wall"
click 3 3
click 3 3
print brushes
click 3 4
print brushes
)");
    ASSERT_EQ(run.code, 0) << run.err;
    // The repeated click adds nothing, because a wall of zero length has no direction to widen
    // across. From (3, 3) to (3, 4) the direction is (0, 1); turned a quarter it is (-1, 0), and
    // 0.1 of that puts the far side at x=2.9.
    EXPECT_EQ(run.out,
              "brush 0 kind=0 flags=0x12 points=3.000000,3.000000\n"
              "brush 0 kind=0 flags=0x12 points=3.000000,3.000000;3.000000,4.000000;2.900000,4.000000;"
              "2.900000,3.000000\n");
}

TEST(SessionScript, RefusedEditorValuesPrintTheirMessage) {
    // Size 0 and width 40000 are refused and must leave no container behind. Width 0 is within the
    // allowed 0 to 32767, so the last attempt makes container 1 with 0x32 cells; its height was
    // not given and stays 32.
    const ScriptRun run = runScriptText(R"(
container-editor Size=0
menu Edit/Container
container-editor Width=40000
key C
container-editor Width=0 Size=1
menu Edit/Container
print containers
)");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "message [Container Editor]: Size must be a finite number above 0.\n"
              "message [Container Editor]: Width must be a whole number from 0 to 32767.\n"
              "container 0 name=\"\" pos=0.000000,0.000000,0.000000 yaw=0.000000 cells=32x32 size=2.000000 "
              "brushes=0 waypoints=0 links=0 selected=0\n"
              "container 1 name=\"\" pos=0.000000,0.000000,0.000000 yaw=0.000000 cells=0x32 size=1.000000 "
              "brushes=0 waypoints=0 links=0 selected=0\n");
}

TEST(SessionScript, FileDialogsWithoutAnAnswerAreCancelled) {
    const std::string missing = tempPath("does_not_exist.aabb");
    const ScriptRun run = runScriptText("menu File/Open\nfile cancel\nmenu File/OpenGroup\nfile " + missing +
                                        "\nmenu File/Open\nprint containers\n");
    ASSERT_EQ(run.code, 0) << run.err;
    // Only the last Open reached the reader, which refused the missing file.
    EXPECT_EQ(run.out.rfind("message", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(missing), std::string::npos);
    // The start-up container is still listed, so a failed open leaves the current world in place.
    EXPECT_NE(run.out.find("container 0 name=\"\""), std::string::npos);
}

TEST(SessionScript, ReadsWindowsLineEndsAndAByteOrderMark) {
    // The byte order mark touches the first command, two lines end in a carriage return and a line
    // feed, and the last has no line end. The action going from 4 to 9 shows that the menu line
    // was understood.
    const ScriptRun run =
        runScriptText("\xEF\xBB\xBFprint selection\r\nmenu \"MouseAction/Select Unit\"\r\nprint selection");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "selection container=-1 group=-1 item=none action=4\n"
                       "selection container=-1 group=-1 item=none action=9\n");
}

TEST(SessionScript, ExitEndsTheRun) {
    // The second line would give code 1 if it were parsed, so code 0 shows that reading stops at
    // Exit.
    const ScriptRun run = runScriptText("menu File/Exit\nbogus\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
}

TEST(SessionScript, AnOrderedUnitWalksIntoTheOtherRoom) {
    const ScriptRun run = runScriptText(std::string(kTwoRoomsScript) + R"(
menu "MouseAction/Insert Unit"
click -25 0
menu "MouseAction/Select Unit"
click -25 0
menu "MouseAction/Select Container"
click 50 0
menu "MouseAction/Select Unit"
rclick 50 0
print units
frames 1200
print units
check world
)");
    ASSERT_EQ(run.code, 0) << run.err;
    const size_t first = run.out.find("unit 0 container=0 pos=-25.000000,0.000000 ");
    ASSERT_NE(first, std::string::npos) << run.out;
    // The search starts at the line printed before the frames, which says container=0, so a match
    // has to come from the print after the 1200 frames. The exact place the unit reaches is not
    // checked.
    EXPECT_NE(run.out.find("unit 0 container=1 ", first), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("world ok\n"), std::string::npos) << run.out;
}

TEST(SessionScript, PanelListsSelectWhatTheyShow) {
    const std::string path = tempPath("panel.aabb");
    // Opening the saved start-up world as a group adds container 1, a copy of container 0 in group
    // 0. There is no container 5, so that entry clears the container selection but keeps the
    // group, and container 1 is then marked as its member.
    const ScriptRun run = runScriptText("file " + path + "\nmenu File/Save\nfile " + path + R"(
menu File/OpenGroup
print selection
panel container 1
print selection
print containers
panel group 0
panel container 5
print selection
print containers
)");
    ASSERT_EQ(run.code, 0) << run.err;
    auto row = [](int i, int selected) {
        return "container " + std::to_string(i) +
               " name=\"\" pos=0.000000,0.000000,0.000000 yaw=0.000000 cells=32x32 size=2.000000 brushes=0 "
               "waypoints=0 links=0 selected=" +
               std::to_string(selected) + "\n";
    };
    // The group's member is unmarked while a container of the list is selected.
    EXPECT_EQ(run.out, "selection container=-1 group=0 item=none action=4\n"
                       "selection container=1 group=0 item=none action=4\n" +
                           row(0, 0) + row(1, 1) + "selection container=-1 group=0 item=none action=4\n" +
                           row(0, 0) + row(1, 1));
    std::filesystem::remove(path);
}

TEST(SessionScript, ScreenshotsWriteAPictureOfTheView) {
    const std::string path = tempPath("view.png");
    // A picture left by an earlier run would otherwise satisfy the checks below.
    std::filesystem::remove(path);
    const ScriptRun run = runScriptText("camera 0 80 -60 0 0.9\nframes 1\nscreenshot " + path +
                                        "\nscreenshot /nonexistent/folder/view.png\nprint units\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("line 4: screenshot /nonexistent/folder/view.png: ", 0), 0u) << run.err;
    const std::vector<uint8_t> png = fileBytes(path);
    ASSERT_GT(png.size(), 8u);
    // A PNG file opens with an eight-byte signature whose second to fourth bytes spell these
    // letters.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    std::filesystem::remove(path);
}

TEST(SessionScript, KeysMoveTheSelectedContainer) {
    const ScriptRun run = runScriptText(R"(
menu "MouseAction/Select Container"
click 0 0
panel radio 快
panel check "Use Rigid Coordinates"
panel radio "1/2 Quad"
key Up
key E
print containers
)");
    ASSERT_EQ(run.code, 0) << run.err;
    // Up runs while the yaw is still 0, so the step of 5 falls wholly on z; after E it could be
    // split between the axes. The turn of 0.785 is pi/4 to three places, half of a quarter turn as
    // the radio button says.
    EXPECT_NE(run.out.find("pos=0.000000,0.000000,5.000000 yaw=0.785000 "), std::string::npos) << run.out;
}

} // namespace
} // namespace waygrid::test
