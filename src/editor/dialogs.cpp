/*
 * Fills the fields of the Container Editor and the Brush Editor from the selection, and on "确定"
 * parses the texts, checks them and writes them to the world. Filling must come before confirming,
 * because a container text that does not parse falls back on the number stored when the dialog was
 * filled. The checks come before the first write, so a refused answer leaves the world as it was.
 * Clicks on the control panel skip this path and change the editor and the selection at once.
 */
#include "editor/dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/edit_steps.h"
#include "editor/main_window.h"
#include "editor/number_text.h"
#include "model/world.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"

namespace waygrid {

namespace {

// Indexed by PanelControl, so the order must follow that enum. A label left out would leave a null
// pointer at the end, which findPanelControl would then compare as text.
constexpr const char* kPanelLabels[kPanelControlCount] = {
    "慢",        "中",       "快",       "Use Rigid Coordinates",
    "1/8 Quad",  "1/4 Quad", "1/2 Quad", "Hide Unselected Items",
    "WireFrame",
};

// Indexed by ContainerField in the same way; the refusal messages take their field names from here
// too.
constexpr const char* kContainerFieldLabels[kContainerFieldCount] = {
    "X", "Y", "Z", "Width", "Height", "Yaw", "UpLeft", "UpRight", "DownRight", "DownLeft", "Size", "Name",
};

constexpr const char* kContainerEditorCaption = "Container Editor";
constexpr const char* kBrushEditorCaption = "Brush Editor";

// These two are cell counts: they are shown without decimals, and readContainerFields puts them in
// `whole` instead of `number`.
bool isIntegerField(int field) { return field == kFieldWidth || field == kFieldHeight; }

void setText(char (&text)[kFieldTextSize], float value) { formatFixed(text, kFieldTextSize, value); }
void setText(char (&text)[kFieldTextSize], int value) { formatInt(text, kFieldTextSize, value); }

// The length is bounded by the buffer, so a text without a terminating zero is read as 32
// characters and no further.
std::string_view fieldText(const char (&text)[kFieldTextSize]) {
    return std::string_view(text, strnlen(text, kFieldTextSize));
}

void showField(ContainerEditorFields& fields, int field, float value) {
    if (isIntegerField(field))
        setText(fields.text[field], static_cast<int>(value));
    else
        setText(fields.text[field], value);
    // Kept as given, before formatting, so the fallback in readContainerFields does not depend on
    // how many digits the text shows.
    fields.shownNumbers[field] = value;
}

// The numbers of the fields as read at "确定": a text that does not parse keeps the value
// the dialog showed for it.
struct ContainerValues {
    // One entry for each field before the name. The entries of Width and Height stay 0 here, since
    // their values go to `whole`.
    float number[kFieldName] = {};
    bool wholeNumber[kFieldName] = {}; // Width and Height read as "%d"
    long long whole[kFieldName] = {};
};

// Example: with X shown as 12.5 and a text that does not parse, number[0] is 12.5 again; a Width
// text read as 40 gives whole[3] = 40 and leaves number[3] at 0.
ContainerValues readContainerFields(const ContainerEditorFields& fields) {
    ContainerValues values;
    // Stops before the name, which is no number; applyContainerEditor takes it straight from the
    // text buffer.
    for (int f = 0; f < kFieldName; ++f) {
        if (isIntegerField(f)) {
            std::optional<int> v = parseIntText(fieldText(fields.text[f]));
            values.wholeNumber[f] = true;
            values.whole[f] = v ? *v : static_cast<long long>(fields.shownNumbers[f]);
        } else {
            std::optional<float> v = parseFloatText(fieldText(fields.text[f]));
            values.number[f] = v ? *v : fields.shownNumbers[f];
        }
    }
    return values;
}

// Refuses a non-finite value of one of the fields [first, last] with a message naming it.
bool fieldsFinite(World& world, const ContainerValues& values, std::initializer_list<int> fields) {
    // Checks exactly the listed fields and stops at the first bad one, so one "确定" shows one
    // message. Listing Width or Height would test nothing, as their `number` entries stay 0.
    for (int f : fields) {
        if (!std::isfinite(values.number[f])) {
            std::string text = std::string(kContainerFieldLabels[f]) + " must be a finite number.";
            showMessage(world, text, kContainerEditorCaption);
            return false;
        }
    }
    return true;
}

} // namespace

const char* panelControlLabel(PanelControl control) {
    // The end value kPanelControlCount, which findPanelControl returns for an unknown label, gives
    // an empty text here instead of a read past the table.
    return control >= 0 && control < kPanelControlCount ? kPanelLabels[control] : "";
}

bool panelControlIsCheckBox(PanelControl control) {
    return control == kPanelRigidCoordinates || control == kPanelHideUnselected || control == kPanelWireFrame;
}

PanelControl findPanelControl(std::string_view label) {
    for (int i = 0; i < kPanelControlCount; ++i)
        if (label == kPanelLabels[i]) return static_cast<PanelControl>(i);
    return kPanelControlCount;
}

void initControlPanel(Editor& editor) {
    editor.cameraSpeed = 0;
    editor.panel.speedButton = 0;
    editor.panel.hideUnselectedChecked = false;
    editor.panel.rigidCoordinatesChecked = false;
    editor.panel.wireFrameChecked = false;
    editor.panel.quadButton = -1;
    editor.viewFlags &= ~static_cast<uint32_t>(kWireFrame);
}

void clickPanelControl(Editor& editor, PanelControl control) {
    // A control outside the enum's range is not recorded and matches no case that changes
    // anything. The recorded text looks like: panel check "WireFrame", or: panel radio "1/8 Quad".
    // The block ends the recording object before the state changes.
    if (control >= 0 && control < kPanelControlCount) {
        RecordedCommand recorded(editor, std::string("panel ") +
                                             (panelControlIsCheckBox(control) ? "check" : "radio") + " \"" +
                                             panelControlLabel(control) + "\"");
    }
    ControlPanel& panel = editor.panel;
    switch (control) {
    case kPanelSlow:
    case kPanelMedium:
    case kPanelFast:
        // Relies on the three speed controls being neighbours in the enum: 慢, 中 and 快 give 0, 1
        // and 2.
        editor.cameraSpeed = control - kPanelSlow;
        panel.speedButton = editor.cameraSpeed;
        break;
    case kPanelQuad8:
    case kPanelQuad4:
    case kPanelQuad2: {
        static constexpr int kFractions[3] = {8, 4, 2};
        // The Quad controls must be neighbours too: "1/4 Quad" is one after "1/8 Quad", so
        // quadButton is 1 and quadFraction becomes kFractions[1] = 4.
        panel.quadButton = control - kPanelQuad8;
        editor.quadFraction = kFractions[panel.quadButton];
        break;
    }
    case kPanelRigidCoordinates:
        panel.rigidCoordinatesChecked = !panel.rigidCoordinatesChecked;
        // Mark and bit are flipped separately, neither set from the other. If the bit was cleared
        // while the box stayed checked, the next click unchecks the box and sets the bit.
        editor.viewFlags ^= kUseRigidCoordinates;
        break;
    case kPanelHideUnselected:
        panel.hideUnselectedChecked = !panel.hideUnselectedChecked;
        editor.viewFlags ^= kHideUnselectedItems;
        break;
    case kPanelWireFrame:
        panel.wireFrameChecked = !panel.wireFrameChecked;
        editor.viewFlags ^= kWireFrame;
        // Mode 4 goes to 2 and every other value goes to 4, so the result depends on the current
        // mode and not on the box's mark.
        editor.primitiveMode = editor.primitiveMode == 4 ? 2 : 4;
        break;
    case kPanelControlCount:
        break;
    }
}

void clickGroupList(Editor& editor, int index) {
    RecordedCommand recorded(editor, "panel group " + std::to_string(index));
    World& world = editor.world;
    ControlPanelLists& lists = editor.lists;
    if (index < 0 || index >= static_cast<int>(lists.groupNames.size())) return;
    // The row is marked before the world's list is looked at, so a row without a group behind it
    // still becomes the chosen row while the world's selection stays.
    lists.groupSelection = index;
    if (index >= static_cast<int>(world.groups.size())) return;
    // A group replaces a selected container. The flag has to be cleared while the pointer is still
    // there, or the container would stay marked with nothing left to find it by.
    if (world.selectedContainer) {
        world.selectedContainer->flags &= ~static_cast<uint32_t>(kContainerSelected);
        world.selectedContainer = nullptr;
    }
    // The old marks go before the new ones are set; the other way round, clicking the selected
    // group again would leave it unmarked.
    if (world.selectedGroup) unmarkAll(*world.selectedGroup);
    world.selectedGroup = world.groups[index].get();
    markAll(*world.selectedGroup);
}

void clickContainerList(Editor& editor, int index) {
    RecordedCommand recorded(editor, "panel container " + std::to_string(index));
    World& world = editor.world;
    ControlPanelLists& lists = editor.lists;
    if (index < 0 || index >= static_cast<int>(lists.containerNames.size())) return;
    lists.containerSelection = index;
    if (index >= static_cast<int>(world.containers.size())) return;
    // Cleared before the new container's flag is set below, so a second click on the same
    // container leaves it selected.
    if (world.selectedContainer) world.selectedContainer->flags &= ~static_cast<uint32_t>(kContainerSelected);
    // Only the marks go: world.selectedGroup keeps its value. The Container Editor looks at the
    // selected container first, so the container takes precedence over that group.
    if (world.selectedGroup) unmarkAll(*world.selectedGroup);
    world.selectedContainer = world.containers[index].get();
    world.selectedContainer->flags |= kContainerSelected;
}

const char* containerFieldLabel(ContainerField field) {
    return field >= 0 && field < kContainerFieldCount ? kContainerFieldLabels[field] : "";
}

ContainerField findContainerField(std::string_view label) {
    for (int i = 0; i < kContainerFieldCount; ++i)
        if (label == kContainerFieldLabels[i]) return static_cast<ContainerField>(i);
    return kContainerFieldCount;
}

// Three cases: a selected container shows its own values, a selected group shows zeros, and with
// neither the dialog offers the values for a new container. applyContainerEditor makes the same
// choice again from the selection at that time.
void initContainerEditor(Editor& editor) {
    World& world = editor.world;
    ContainerEditorFields& fields = editor.containerFields;
    // Clears texts and shown numbers left from the last opening; the name stays empty unless a
    // container fills it.
    fields = ContainerEditorFields{};
    if (Container* c = world.selectedContainer) {
        // The position in this list is the field index, so it must follow ContainerField; the
        // corner heights run UpLeft, UpRight, DownRight, DownLeft.
        const float values[kFieldName] = {
            c->position.x, c->position.y,       c->position.z,       float(c->width),     float(c->height),
            c->yaw,        c->cornerHeights[0], c->cornerHeights[1], c->cornerHeights[2], c->cornerHeights[3],
            c->cellSize,
        };
        for (int f = 0; f < kFieldName; ++f)
            showField(fields, f, values[f]);
        // The name field holds at most 31 characters; a full 32-byte name is kept as it
        // is unless the text is changed (see confirmContainerEditor).
        std::memcpy(fields.text[kFieldName], c->name, kFieldTextSize - 1);
        fields.text[kFieldName][kFieldTextSize - 1] = '\0';
    } else if (world.selectedGroup) {
        // For a group, X, Y, Z and Yaw are handed to translateGroup and rotateGroup as a move and
        // a turn, so they start at zero and not at a place in the world.
        for (int f = 0; f < kFieldName; ++f)
            showField(fields, f, 0.0f);
    } else {
        for (int f = 0; f < kFieldName; ++f)
            showField(fields, f, 0.0f);
        // These replace three of the zeros just shown: 32 by 32 cells of size 256, which makes
        // 8192 along each side.
        showField(fields, kFieldWidth, 32.0f);
        showField(fields, kFieldHeight, 32.0f);
        showField(fields, kFieldSize, 256.0f);
    }
    fields.open = true;
}

// Returns false only before anything has been written, which lets the caller treat a refusal as no
// change. In each branch, new checks belong above the first assignment.
static bool applyContainerEditor(Editor& editor) {
    World& world = editor.world;
    ContainerEditorFields& fields = editor.containerFields;
    const ContainerValues v = readContainerFields(fields);
    const float* n = v.number;

    // Width, Height and Size of an existing container are not applied: whatever is typed there is
    // neither checked nor stored.
    if (Container* c = world.selectedContainer) {
        if (!fieldsFinite(world, v,
                          {kFieldX, kFieldY, kFieldZ, kFieldYaw, kFieldUpLeft, kFieldUpRight, kFieldDownRight,
                           kFieldDownLeft}))
            return false;
        c->position = {n[kFieldX], n[kFieldY], n[kFieldZ]};
        c->yaw = n[kFieldYaw];
        char shownName[kFieldTextSize];
        std::memcpy(shownName, c->name, kFieldTextSize - 1);
        shownName[kFieldTextSize - 1] = '\0';
        // The text is copied with its terminating zero; the bytes after it stay as they were.
        // An unchanged text leaves the name alone, so a full 32-character name survives.
        if (std::strcmp(shownName, fields.text[kFieldName]) != 0) {
            // At most 31 characters are counted, so the zero written at `length` lands at index 31
            // at the latest, inside the 32-byte name.
            size_t length = strnlen(fields.text[kFieldName], kFieldTextSize - 1);
            std::memcpy(c->name, fields.text[kFieldName], length);
            c->name[length] = '\0';
        }
        for (int i = 0; i < 4; ++i)
            c->cornerHeights[i] = n[kFieldUpLeft + i];
        // Comes after the corner heights are stored, since the normals have to match the new
        // shape.
        updateNormals(*c);
    } else if (ContainerGroup* g = world.selectedGroup) {
        // Only these four fields count for a group; texts in the others are ignored.
        if (!fieldsFinite(world, v, {kFieldX, kFieldY, kFieldZ, kFieldYaw})) return false;
        rotateGroup(*g, n[kFieldYaw]);
        translateGroup(*g, {n[kFieldX], n[kFieldY], n[kFieldZ]});
    } else {
        if (!fieldsFinite(world, v,
                          {kFieldX, kFieldY, kFieldZ, kFieldYaw, kFieldUpLeft, kFieldUpRight, kFieldDownRight,
                           kFieldDownLeft}))
            return false;
        // The range is checked on the wide value, before the casts to uint16_t below: unchecked,
        // 65537 would turn into 1. Zero is accepted.
        for (int f : {kFieldWidth, kFieldHeight}) {
            if (v.whole[f] < 0 || v.whole[f] > 32767) {
                showMessage(
                    world, std::string(kContainerFieldLabels[f]) + " must be a whole number from 0 to 32767.",
                    kContainerEditorCaption);
                return false;
            }
        }
        // Size is missing from the list of finite fields above because its rule is stricter: zero
        // and negative values are refused as well.
        if (!std::isfinite(n[kFieldSize]) || !(n[kFieldSize] > 0.0f)) {
            showMessage(world, "Size must be a finite number above 0.", kContainerEditorCaption);
            return false;
        }
        // The limits on each side alone would still allow 32767 × 32767 = 1073676289 cells, so the
        // product has a limit of its own.
        const long long cells = v.whole[kFieldWidth] * v.whole[kFieldHeight];
        if (cells > static_cast<long long>(kMaxContainerCells)) {
            showMessage(world,
                        "Width × Height must be at most " + std::to_string(kMaxContainerCells) + " cells.",
                        kContainerEditorCaption);
            return false;
        }
        // The extents must stay finite too (a huge cell size times the cell count).
        if (!std::isfinite(float(v.whole[kFieldWidth]) * n[kFieldSize]) ||
            !std::isfinite(float(v.whole[kFieldHeight]) * n[kFieldSize])) {
            showMessage(world, "Size is too large for the Width and Height.", kContainerEditorCaption);
            return false;
        }
        // Same corner order as the cornerHeights of an existing container: UpLeft, UpRight,
        // DownRight, DownLeft.
        const float corners[4] = {n[kFieldUpLeft], n[kFieldUpRight], n[kFieldDownRight], n[kFieldDownLeft]};
        Container& c = constructContainer(
            world, {n[kFieldX], n[kFieldY], n[kFieldZ]}, static_cast<uint16_t>(v.whole[kFieldWidth]),
            static_cast<uint16_t>(v.whole[kFieldHeight]), n[kFieldSize], n[kFieldYaw], corners);
        // The new container becomes the selected one without the mark that a click in the
        // container list would set. Opening the Container Editor again therefore shows this
        // container.
        c.flags &= ~static_cast<uint32_t>(kContainerSelected);
        world.selectedContainer = &c;
    }
    // Takes the chosen row off the group list after every applied answer; world.selectedGroup is
    // not touched.
    editor.lists.groupSelection = -1;
    fields.open = false;
    return true;
}

void closeContainerEditor(Editor& editor) {
    editor.containerFields.open = false;
    // The recorder hears of the closing on both ways out, here and after an applied "确定".
    recordEditorClosed(editor);
}

void initBrushEditor(Editor& editor) {
    BrushEditorFields& fields = editor.brushFields;
    fields = BrushEditorFields{};
    Brush* brush = editor.world.selectedItem.brush();
    // Without a selected brush the fields stay cleared and the dialog stays closed.
    if (!brush) return;
    fields.brush = brush;
    // A brush of 12 points shows P0 to P7; P8 to P11 cannot be edited here but still take part in
    // the edge check on "确定".
    fields.shownPoints = brush->pointCount < kBrushEditorPoints ? brush->pointCount : kBrushEditorPoints;
    for (int i = 0; i < fields.shownPoints; ++i) {
        setText(fields.x[i], brush->points[i].x);
        setText(fields.z[i], brush->points[i].z);
    }
    fields.boundary = (brush->flags & kBrushBoundary) != 0;
    fields.collide = (brush->flags & kBrushCollide) != 0;
    fields.makeWayPoints = (brush->flags & kBrushMakeWayPoints) != 0;
    fields.open = true;
}

static bool applyBrushEditor(Editor& editor) {
    World& world = editor.world;
    BrushEditorFields& fields = editor.brushFields;
    Brush* brush = fields.brush;
    // The selection may have moved on while the dialog was open; the values belong to the
    // brush it was opened for, and only while that brush is still the selected item.
    if (!brush || world.selectedItem.brush() != brush) {
        // Nothing is applied, yet the result is true: the dialog is finished, and the caller must
        // not take this for a refusal.
        fields.open = false;
        return true;
    }
    // The new points are gathered here first, so a refusal at a later point or edge leaves the
    // brush's own points alone.
    Vec2 points[kBrushEditorPoints];
    // Taken again from the brush, in case it now has fewer points than were shown.
    const int shown = fields.shownPoints < brush->pointCount ? fields.shownPoints : brush->pointCount;
    for (int i = 0; i < shown; ++i) {
        points[i] = brush->points[i];
        // Each coordinate stands alone: a text that does not parse keeps the brush's present x or
        // z.
        if (std::optional<float> x = parseFloatText(fieldText(fields.x[i]))) points[i].x = *x;
        if (std::optional<float> z = parseFloatText(fieldText(fields.z[i]))) points[i].z = *z;
        if (!isFinite(points[i])) {
            showMessage(world, std::string("P") + std::to_string(i) + " must be a point of finite numbers.",
                        kBrushEditorCaption);
            return false;
        }
    }
    // Each edge runs from point i to point i + 1 (the last back to the first): two equal
    // consecutive points would give an edge without direction.
    const int count = brush->pointCount;
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        // Edges past the shown points use the stored ones. With 12 points, edge 7 joins the edited
        // P7 to the stored P8, and edge 11 runs back to the edited P0.
        const Vec2 a = i < shown ? points[i] : brush->points[i];
        const Vec2 b = j < shown ? points[j] : brush->points[j];
        const EdgeLine line = lineThrough(a, b);
        // Tests the computed line instead of comparing the points, so any pair that gives a line
        // with a non-finite term is refused.
        if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.c)) {
            showMessage(world,
                        std::string("P") + std::to_string(i) + " and P" + std::to_string(j) +
                            " are the same point; the brush keeps its points.",
                        kBrushEditorCaption);
            return false;
        }
    }
    for (int i = 0; i < shown; ++i)
        brush->points[i] = points[i];
    auto setFlag = [brush](uint32_t bit, bool on) {
        if (on)
            brush->flags |= bit;
        else
            brush->flags &= ~bit;
    };
    setFlag(kBrushBoundary, fields.boundary);
    setFlag(kBrushCollide, fields.collide);
    setFlag(kBrushMakeWayPoints, fields.makeWayPoints);
    // The edge lines are derived from the points, so they are rebuilt once the new points are
    // stored; otherwise they would still describe the old outline.
    brush->operations->buildEdgeLines(*brush);
    fields.open = false;
    return true;
}

void closeBrushEditor(Editor& editor) {
    editor.brushFields.open = false;
    recordEditorClosed(editor);
}

// "确定" of either editor is one undo step; a refused value changes nothing, so makes none.
// A recording writes every "确定" with all the fields' texts, then the line that opened the
// dialog: the replay opens it, types them and confirms. A refused one leaves the dialog open,
// so the next answer opens it again.
bool confirmContainerEditor(Editor& editor) {
    // Written before the answer is applied, so a refused one is recorded as well.
    recordContainerAnswer(editor);
    // Making the step also ends a drag still open, so the drag and this answer undo separately.
    // The step ends when the function returns.
    EditStep step(editor);
    const bool applied = applyContainerEditor(editor);
    if (applied) recordEditorClosed(editor);
    return applied;
}

bool confirmBrushEditor(Editor& editor) {
    recordBrushAnswer(editor);
    EditStep step(editor);
    const bool applied = applyBrushEditor(editor);
    if (applied) recordEditorClosed(editor);
    return applied;
}

} // namespace waygrid
