/*
 * Drives the editor's control panel, lists, container editor and brush editor through plain state,
 * without a window, and checks how dialog text becomes numbers. The init functions fill text
 * fields from the current selection, a test overwrites some with setField, and the confirm
 * functions parse them and either write to the world or refuse. Init has to come before setField,
 * because it replaces what was typed. A refusal returns false and leaves the edited object as it
 * was; the reason goes to t.services.messages.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>

#include "editor/dialogs.h"
#include "editor/number_text.h"
#include "editor_fixture.h"
#include "world/group.h"

namespace waygrid::test {
namespace {

using DialogsTest = EditorTest;

TEST(NumberText, WritesAndReadsTheDialogForms) {
    EXPECT_EQ(formatFixed(0.0f), "0.000000");
    EXPECT_EQ(formatFixed(-1.5f), "-1.500000");
    EXPECT_EQ(formatFixed(0.1f), "0.100000");
    // The float nearest 3.4e38 is written out in full: 39 digits, the point and six decimals make
    // 46 characters, far more than ordinary values need.
    EXPECT_EQ(formatFixed(3.4e38f), "339999995214436424907732413799364296704.000000");
    char small[8];
    // The full text, 12345.500000, takes 12 characters. In 8 bytes there is room for 7 and the
    // terminator, so the text is cut.
    formatFixed(small, sizeof small, 12345.5f);
    EXPECT_STREQ(small, "12345.5");

    // Reading skips leading blanks, takes one sign and stops at the first character that can't
    // continue the number, so 1,5 gives 1. Text that doesn't start with a number gives no value.
    // Too large a number becomes an infinity of its sign, which counts as read, so callers that
    // can't use one have to refuse it themselves.
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"2.5", 2.5f},       {"  -7", -7.0f},       {"+3", 3.0f},       {"1,5", 1.0f},
        {"4abc", 4.0f},      {"1e3", 1000.0f},      {"", std::nullopt}, {"abc", std::nullopt},
        {"-", std::nullopt}, {"+-1", std::nullopt}, {"1e39", INFINITY}, {"-1e400", -INFINITY},
        {"1e-50", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseFloatText(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isnan(*parseFloatText("nan")));
    EXPECT_EQ(parseIntText(" 32"), 32);
    EXPECT_EQ(parseIntText("-4x"), -4);
    // Too large for a 32-bit int: no value, where the float reader would give an infinity.
    EXPECT_EQ(parseIntText("99999999999"), std::nullopt);
    EXPECT_EQ(parseIntText("x"), std::nullopt);
}

// German uses a decimal comma. Code that followed the process locale would write 1,500000 and stop
// reading 2.25 at the point, giving 2.
TEST(NumberText, IgnoresTheProcessNumericLocale) {
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    const std::string written = formatFixed(1.5f);
    const std::optional<float> read = parseFloatText("2.25");
    // The locale belongs to the whole process, so it is put back before another test can run under
    // it.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(written, "1.500000");
    EXPECT_EQ(read, 2.25f);
}

// After initialisation the panel doesn't mirror the editor: the quad fraction stays 4 with no quad
// button chosen (-1), and the rigid bit stays set with its box unticked. The wire frame bit and
// the camera speed are reset.
TEST_F(DialogsTest, PanelInitialisationKeepsQuadAndTheFirstTwoBits) {
    editor.viewFlags = kUseRigidCoordinates | kHideUnselectedItems | kWireFrame;
    editor.quadFraction = 4;
    editor.cameraSpeed = 2;
    initControlPanel(editor);
    EXPECT_EQ(editor.viewFlags, uint32_t{kUseRigidCoordinates | kHideUnselectedItems});
    EXPECT_EQ(editor.quadFraction, 4);
    EXPECT_EQ(editor.cameraSpeed, 0);
    EXPECT_EQ(editor.panel.speedButton, 0);
    EXPECT_EQ(editor.panel.quadButton, -1);
    EXPECT_FALSE(editor.panel.rigidCoordinatesChecked);
}

// Both values are zeroed before each click, so a row also shows that a speed button leaves the
// quad fraction alone and a quad button the speed.
TEST_F(DialogsTest, ControlsSetTheirValues) {
    const struct {
        const char* label;
        int cameraSpeed;
        int quadFraction;
    } cases[] = {{"快", 2, 0},       {"中", 1, 0},       {"慢", 0, 0},
                 {"1/8 Quad", 0, 8}, {"1/4 Quad", 0, 4}, {"1/2 Quad", 0, 2}};
    for (const auto& c : cases) {
        editor.cameraSpeed = 0;
        editor.quadFraction = 0;
        clickPanelControl(editor, findPanelControl(c.label));
        EXPECT_EQ(editor.cameraSpeed, c.cameraSpeed) << c.label;
        EXPECT_EQ(editor.quadFraction, c.quadFraction) << c.label;
    }
    EXPECT_EQ(findPanelControl("Nope"), kPanelControlCount);
}

// A click flips the bit and the box separately. Once New has cleared the bit alone, they run
// opposite: the next click sets the bit and unticks the box.
TEST_F(DialogsTest, CheckBoxesToggleTheBitWhateverTheyShow) {
    clickPanelControl(editor, kPanelRigidCoordinates);
    EXPECT_TRUE(editor.viewFlags & kUseRigidCoordinates);
    menuCommand(editor, kMenuNew); // clears the bit, not the box
    EXPECT_FALSE(editor.viewFlags & kUseRigidCoordinates);
    EXPECT_TRUE(editor.panel.rigidCoordinatesChecked);
    clickPanelControl(editor, kPanelRigidCoordinates);
    EXPECT_TRUE(editor.viewFlags & kUseRigidCoordinates);
    EXPECT_FALSE(editor.panel.rigidCoordinatesChecked);
}

TEST_F(DialogsTest, WireFrameTogglesTheBitAndThePrimitiveMode) {
    clickPanelControl(editor, kPanelWireFrame);
    EXPECT_TRUE(editor.viewFlags & kWireFrame);
    EXPECT_EQ(editor.primitiveMode, 2);
    clickPanelControl(editor, kPanelWireFrame);
    EXPECT_FALSE(editor.viewFlags & kWireFrame);
    EXPECT_EQ(editor.primitiveMode, 4);
}

// The selected pointers and the kContainerSelected marks are separate state. A group is marked
// through its member containers, here b. Choosing the group clears the container's pointer and
// mark, while choosing a container takes only the marks from the group.
TEST_F(DialogsTest, GroupAndContainerListsMoveTheMarks) {
    Container& a = defaultContainer();
    Container& b = constructContainer(world, {100, 0, 0}, 4, 4, 1.0f, 0.0f, nullptr);
    ContainerGroup& g = constructGroup(world, "group.aabb");
    addContainer(g, b);
    editor.lists.refreshGroupList();
    editor.lists.refreshContainerList();

    clickContainerList(editor, 0);
    EXPECT_EQ(world.selectedContainer, &a);
    clickGroupList(editor, 0);
    EXPECT_EQ(world.selectedContainer, nullptr);
    EXPECT_EQ(a.flags & kContainerSelected, 0u);
    EXPECT_EQ(world.selectedGroup, &g);
    EXPECT_NE(b.flags & kContainerSelected, 0u);

    // Selecting a container keeps the group selected but unmarked.
    clickContainerList(editor, 0);
    EXPECT_EQ(world.selectedGroup, &g);
    EXPECT_EQ(b.flags & kContainerSelected, 0u);
    EXPECT_NE(a.flags & kContainerSelected, 0u);
}

// The fields have three sources: defaults for a new container when nothing is selected (32 by 32
// cells of 256), zero width and size for a group, and a selected container's own values.
TEST_F(DialogsTest, ContainerEditorShowsTheSelection) {
    initContainerEditor(editor);
    EXPECT_STREQ(editor.containerFields.text[kFieldX], "0.000000");
    EXPECT_STREQ(editor.containerFields.text[kFieldWidth], "32");
    EXPECT_STREQ(editor.containerFields.text[kFieldHeight], "32");
    EXPECT_STREQ(editor.containerFields.text[kFieldSize], "256.000000");
    EXPECT_STREQ(editor.containerFields.text[kFieldName], "");

    world.selectedGroup = &constructGroup(world, "g");
    initContainerEditor(editor);
    EXPECT_STREQ(editor.containerFields.text[kFieldWidth], "0");
    EXPECT_STREQ(editor.containerFields.text[kFieldSize], "0.000000");

    Container& c = defaultContainer();
    c.position = {1.5f, -2.0f, 3.25f};
    c.yaw = 0.5f;
    std::strcpy(c.name, "Room");
    selectContainer(c);
    initContainerEditor(editor);
    EXPECT_STREQ(editor.containerFields.text[kFieldX], "1.500000");
    EXPECT_STREQ(editor.containerFields.text[kFieldY], "-2.000000");
    EXPECT_STREQ(editor.containerFields.text[kFieldYaw], "0.500000");
    EXPECT_STREQ(editor.containerFields.text[kFieldSize], "2.000000");
    EXPECT_STREQ(editor.containerFields.text[kFieldName], "Room");
}

// The new container becomes the selected one without receiving the mark, so the flag alone doesn't
// tell what is selected. A group row chosen in the list before is reset to -1.
TEST_F(DialogsTest, ConfirmingWithNothingSelectedCreatesTheDefaultContainer) {
    editor.lists.groupSelection = 0;
    initContainerEditor(editor);
    ASSERT_TRUE(confirmContainerEditor(editor));
    ASSERT_EQ(world.containers.size(), 2u);
    Container& made = *world.containers[1];
    EXPECT_EQ(world.selectedContainer, &made);
    EXPECT_EQ(made.flags & kContainerSelected, 0u);
    EXPECT_EQ(made.width, 32);
    EXPECT_EQ(made.height, 32);
    EXPECT_EQ(made.cellSize, 256.0f);
    EXPECT_EQ(made.name[0], '\0');
    EXPECT_EQ(editor.lists.groupSelection, -1);
    EXPECT_FALSE(editor.containerFields.open);
}

// Position, yaw, corner heights and name are taken from the fields, while width and size are
// ignored without a refusal: typing 8 and 9 leaves 32 cells of 2.
TEST_F(DialogsTest, ConfirmingASelectedContainerLeavesItsGrid) {
    Container& c = defaultContainer();
    selectContainer(c);
    initContainerEditor(editor);
    setField(editor.containerFields.text[kFieldX], "10");
    setField(editor.containerFields.text[kFieldYaw], "0.25");
    setField(editor.containerFields.text[kFieldWidth], "8");
    setField(editor.containerFields.text[kFieldSize], "9");
    setField(editor.containerFields.text[kFieldUpLeft], "1");
    setField(editor.containerFields.text[kFieldName], "Hall");
    ASSERT_TRUE(confirmContainerEditor(editor));
    EXPECT_EQ(c.position.x, 10.0f);
    EXPECT_EQ(c.yaw, 0.25f);
    EXPECT_EQ(c.width, 32);
    EXPECT_EQ(c.cellSize, 2.0f);
    EXPECT_EQ(c.cornerHeights[kUpLeft], 1.0f);
    EXPECT_LT(c.upperNormal.y, 1.0f); // the normals follow the new corner height
    EXPECT_STREQ(c.name, "Hall");
}

TEST_F(DialogsTest, ConfirmingAGroupTurnsThenMovesIt) {
    Container& c = defaultContainer();
    ContainerGroup& g = constructGroup(world, "g");
    addContainer(g, c);
    world.selectedGroup = &g;
    initContainerEditor(editor);
    setField(editor.containerFields.text[kFieldX], "10");
    ASSERT_TRUE(confirmContainerEditor(editor));
    EXPECT_FLOAT_EQ(c.position.x, 10.0f);
    EXPECT_FLOAT_EQ(c.position.z, 0.0f);
    EXPECT_FLOAT_EQ(c.yaw, 0.0f);
}

// The fallback is what init showed, not zero: the selected container keeps 5 and 6, and a new one
// gets 32 and 256.
TEST_F(DialogsTest, AFieldThatDoesNotParseKeepsTheShownValue) {
    Container& c = defaultContainer();
    c.position = {5.0f, 6.0f, 7.0f};
    selectContainer(c);
    initContainerEditor(editor);
    setField(editor.containerFields.text[kFieldX], "abc");
    setField(editor.containerFields.text[kFieldY], "");
    ASSERT_TRUE(confirmContainerEditor(editor));
    EXPECT_EQ(c.position.x, 5.0f);
    EXPECT_EQ(c.position.y, 6.0f);

    world.selectedContainer = nullptr;
    initContainerEditor(editor);
    setField(editor.containerFields.text[kFieldWidth], "wide");
    setField(editor.containerFields.text[kFieldSize], "?");
    ASSERT_TRUE(confirmContainerEditor(editor));
    EXPECT_EQ(world.containers.back()->width, 32);
    EXPECT_EQ(world.containers.back()->cellSize, 256.0f);
}

// A size has to be finite and above zero. 1e39 turns into infinity when read; 1e38 is still a
// finite float, but 32 cells of it span 3.2e39, past the largest float of about 3.4e38. Width
// 32768 is one more than a signed 16-bit number can hold.
TEST_F(DialogsTest, ImpossibleContainersAreRefusedNamingTheField) {
    const struct {
        ContainerField field;
        const char* text;
        const char* named;
    } cases[] = {
        {kFieldSize, "0", "Size"},
        {kFieldSize, "-2", "Size"},
        {kFieldSize, "nan", "Size"},
        {kFieldSize, "inf", "Size"},
        {kFieldSize, "1e39", "Size"},
        {kFieldSize, "1e38", "Size"},
        {kFieldWidth, "40000", "Width"},
        {kFieldHeight, "-1", "Height"},
        {kFieldWidth, "32768", "Width"},
        {kFieldX, "inf", "X"},
        {kFieldZ, "-inf", "Z"},
        {kFieldYaw, "nan", "Yaw"},
        {kFieldDownLeft, "1e99", "DownLeft"},
    };
    for (const auto& c : cases) {
        t.services.messages.clear();
        initContainerEditor(editor);
        setField(editor.containerFields.text[c.field], c.text);
        EXPECT_FALSE(confirmContainerEditor(editor)) << c.named << "=" << c.text;
        EXPECT_EQ(world.containers.size(), 1u);
        EXPECT_EQ(world.selectedContainer, nullptr);
        ASSERT_EQ(t.services.messages.size(), 1u);
        // A search with rfind from position 0 can match only at the start, so the message has to
        // begin with the field's name.
        EXPECT_EQ(t.services.messages[0].text.rfind(c.named, 0), 0u) << t.services.messages[0].text;
        EXPECT_EQ(t.services.messages[0].caption, "Container Editor");
    }
}

// Each dimension is in range alone, but together they make 1073676289 cells, so the product has a
// limit and a message of its own.
TEST_F(DialogsTest, TooManyCellsAreRefusedAndZeroCellsAllowed) {
    initContainerEditor(editor);
    setField(editor.containerFields.text[kFieldWidth], "32767");
    setField(editor.containerFields.text[kFieldHeight], "32767");
    EXPECT_FALSE(confirmContainerEditor(editor));
    EXPECT_EQ(world.containers.size(), 1u);
    ASSERT_EQ(t.services.messages.size(), 1u);
    EXPECT_NE(t.services.messages[0].text.find("Width × Height"), std::string::npos);

    // Init puts the default height back, so this asks for 0 by 32 cells.
    initContainerEditor(editor);
    setField(editor.containerFields.text[kFieldWidth], "0");
    EXPECT_TRUE(confirmContainerEditor(editor));
    ASSERT_EQ(world.containers.size(), 2u);
    EXPECT_FALSE(world.containers[1]->hasCells());
}

// The fields are checked before any is applied: X is a good value, yet it isn't written because
// UpRight is a NaN.
TEST_F(DialogsTest, NonFiniteValuesLeaveAnEditedContainerAsItWas) {
    Container& c = defaultContainer();
    selectContainer(c);
    initContainerEditor(editor);
    setField(editor.containerFields.text[kFieldX], "3");
    setField(editor.containerFields.text[kFieldUpRight], "nan");
    EXPECT_FALSE(confirmContainerEditor(editor));
    EXPECT_EQ(c.position.x, 0.0f);
    EXPECT_EQ(c.cornerHeights[kUpRight], 0.0f);
    ASSERT_EQ(t.services.messages.size(), 1u);
    EXPECT_EQ(t.services.messages[0].text.rfind("UpRight", 0), 0u);
}

// 26 letters and 6 digits fill 32 bytes with no terminator. The edit must not cut the last one,
// and the name has to be read with an explicit length, as below.
TEST_F(DialogsTest, AFullLengthNameSurvivesAnEditOfOtherFields) {
    Container& c = defaultContainer();
    std::memcpy(c.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);
    selectContainer(c);
    initContainerEditor(editor);
    setField(editor.containerFields.text[kFieldX], "1");
    ASSERT_TRUE(confirmContainerEditor(editor));
    EXPECT_EQ(std::string(c.name, 32), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
}

// A wall from (0, 0) to (1, 0) is an outline of four points, 0.1 thick, so the fields of a fifth
// point are empty.
TEST_F(DialogsTest, BrushEditorEditsPointsAndFlags) {
    Container& c = defaultContainer();
    selectContainer(c);
    Brush& wall = addWall(world, c, {0, 0}, {1, 0});
    world.selectedItem = SelectedItem::of(&wall);
    initBrushEditor(editor);
    EXPECT_STREQ(editor.brushFields.x[2], "1.000000");
    EXPECT_STREQ(editor.brushFields.z[2], "0.100000");
    EXPECT_STREQ(editor.brushFields.x[4], "");
    EXPECT_TRUE(editor.brushFields.collide);
    EXPECT_FALSE(editor.brushFields.boundary);

    setField(editor.brushFields.x[1], "2");
    setField(editor.brushFields.x[2], "2");
    setField(editor.brushFields.z[3], "junk"); // keeps 0.1
    editor.brushFields.boundary = true;
    editor.brushFields.makeWayPoints = false;
    // Confirming writes the flags the dialog shows and has to carry this other bit through
    // unchanged.
    const uint32_t laidOut = wall.flags & kBrushLaidOut;
    ASSERT_TRUE(confirmBrushEditor(editor));
    EXPECT_EQ(wall.points[1].x, 2.0f);
    EXPECT_EQ(wall.points[3].z, 0.1f);
    EXPECT_EQ(wall.flags & (kBrushBoundary | kBrushCollide | kBrushMakeWayPoints),
              uint32_t{kBrushBoundary | kBrushCollide});
    EXPECT_EQ(wall.flags & kBrushLaidOut, laidOut);
    // Edge lines are derived from the points and have to be rebuilt with them. Edge 1 joins points
    // 1 and 2, both now at x = 2: with a = 1 and c = -2 the line equation gives 2 - 2 = 0.
    EXPECT_EQ(wall.edgeLineCount, 4);
    EXPECT_FLOAT_EQ(wall.edgeLines[1].a, 1.0f); // the end line now at x = 2
    EXPECT_FLOAT_EQ(wall.edgeLines[1].c, -2.0f);
}

// Equal neighbours would make an edge of zero length, which has no direction. The refusal covers
// the whole dialog, so the boundary tick isn't applied either.
TEST_F(DialogsTest, BrushEditorRefusesCoincidentConsecutivePoints) {
    Container& c = defaultContainer();
    selectContainer(c);
    Brush& wall = addWall(world, c, {0, 0}, {1, 0});
    world.selectedItem = SelectedItem::of(&wall);
    initBrushEditor(editor);
    setField(editor.brushFields.x[1], "0"); // point 1 onto point 0
    editor.brushFields.boundary = true;
    EXPECT_FALSE(confirmBrushEditor(editor));
    EXPECT_EQ(wall.points[1].x, 1.0f);
    EXPECT_EQ(wall.flags & kBrushBoundary, 0u);
    ASSERT_EQ(t.services.messages.size(), 1u);
    EXPECT_EQ(t.services.messages[0].caption, "Brush Editor");

    // The last point is followed by the first.
    t.services.messages.clear();
    // Init discards the point 1 typed before, so the only coincidence left is point 3 on point 0.
    initBrushEditor(editor);
    setField(editor.brushFields.x[3], "0");
    setField(editor.brushFields.z[3], "0");
    EXPECT_FALSE(confirmBrushEditor(editor));
    EXPECT_EQ(t.services.messages.size(), 1u);

    // A one-point brush (the first click of a wall) has no edge to build.
    Brush& begun = makePolygonBrush(c, 4, nullptr);
    addPoint(begun, {5, 5});
    world.selectedItem = SelectedItem::of(&begun);
    initBrushEditor(editor);
    EXPECT_FALSE(confirmBrushEditor(editor));
    EXPECT_EQ(begun.edgeLineCount, 0);
}

// The derived values follow the edit here too: with the points at x = 0 and 3, the midpoint is (0
// + 3) / 2 = 1.5.
TEST_F(DialogsTest, BrushEditorOnAPartLineEditsItsTwoPoints) {
    Container& c = defaultContainer();
    PartLine& line = addPartLine(world, c, {0, 0}, {1, 0});
    world.selectedItem = SelectedItem::of(&line);
    initBrushEditor(editor);
    EXPECT_EQ(editor.brushFields.shownPoints, 2);
    setField(editor.brushFields.x[1], "3");
    ASSERT_TRUE(confirmBrushEditor(editor));
    EXPECT_EQ(line.pointCount, 2);
    EXPECT_EQ(line.edgeLineCount, 2);
    EXPECT_FLOAT_EQ(line.midpoint.x, 1.5f);
}

// Confirming acts on the selection at that moment, not on the brush the fields came from. True
// means that nothing was refused, not that a value was written.
TEST_F(DialogsTest, BrushEditorAppliesNothingWhenTheSelectionMovedOn) {
    Container& c = defaultContainer();
    Brush& wall = addWall(world, c, {0, 0}, {1, 0});
    world.selectedItem = SelectedItem::of(&wall);
    initBrushEditor(editor);
    setField(editor.brushFields.x[1], "5");
    world.selectedItem = SelectedItem::none();
    EXPECT_TRUE(confirmBrushEditor(editor));
    EXPECT_EQ(wall.points[1].x, 1.0f);
}

} // namespace
} // namespace waygrid::test
