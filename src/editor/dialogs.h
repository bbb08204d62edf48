#pragma once

#include <cstdint>
#include <string_view>

#include "common/vec.h"

namespace waygrid {

struct Editor;
struct Brush;

// Every dialog value passes through a text buffer of this size.
constexpr int kFieldTextSize = 32;

// What the control panel's own controls show. A check box flips its own mark on each
// click, independently of the World bit it toggles (New clears the bits, not the marks).
struct ControlPanel {
    bool rigidCoordinatesChecked = false; // "Use Rigid Coordinates"
    bool hideUnselectedChecked = false;   // "Hide Unselected Items"
    bool wireFrameChecked = false;        // "WireFrame"
    int speedButton = 0;                  // 0 慢, 1 中, 2 快, -1 none
    int quadButton = -1;                  // 0 "1/8 Quad", 1 "1/4 Quad", 2 "1/2 Quad", -1 none
};

// The check boxes and radio buttons of the control panel, in panel order.
enum PanelControl : int {
    kPanelSlow,             // 慢
    kPanelMedium,           // 中
    kPanelFast,             // 快
    kPanelRigidCoordinates, // "Use Rigid Coordinates"
    kPanelQuad8,            // "1/8 Quad"
    kPanelQuad4,            // "1/4 Quad"
    kPanelQuad2,            // "1/2 Quad"
    kPanelHideUnselected,   // "Hide Unselected Items"
    kPanelWireFrame,        // "WireFrame"
    kPanelControlCount,
};
const char* panelControlLabel(PanelControl control);
bool panelControlIsCheckBox(PanelControl control);
// The control with this label, or kPanelControlCount.
PanelControl findPanelControl(std::string_view label);

// Control panel initialisation: 慢, all three boxes unchecked, WireFrame bit cleared, no
// Quad button (quadFraction and the other two bits keep their values).
void initControlPanel(Editor& editor);
// A click on a check box or radio button.
void clickPanelControl(Editor& editor, PanelControl control);
// A click on entry `index` of the group list or the container list. An index that is not
// an entry of the list as shown, or no longer names an element of the World's list, does
// nothing.
void clickGroupList(Editor& editor, int index);
void clickContainerList(Editor& editor, int index);

// Container Editor fields, in dialog order; the name has no label on the dialog.
enum ContainerField : int {
    kFieldX,
    kFieldY,
    kFieldZ,
    kFieldWidth,
    kFieldHeight,
    kFieldYaw,
    kFieldUpLeft,
    kFieldUpRight,
    kFieldDownRight,
    kFieldDownLeft,
    kFieldSize,
    kFieldName,
    kContainerFieldCount,
};
const char* containerFieldLabel(ContainerField field); // "X" … "Size", "Name"
ContainerField findContainerField(std::string_view label);

struct ContainerEditorFields {
    char text[kContainerFieldCount][kFieldTextSize] = {};
    // The values the dialog showed: a text that does not parse stands for the shown value.
    float shownNumbers[kContainerFieldCount] = {};
    bool open = false;
};

// Brush Editor: points 0 … 7 (x and z) and the three flag boxes.
constexpr int kBrushEditorPoints = 8;
struct BrushEditorFields {
    char x[kBrushEditorPoints][kFieldTextSize] = {};
    char z[kBrushEditorPoints][kFieldTextSize] = {};
    bool boundary = false;
    bool collide = false;
    bool makeWayPoints = false;
    Brush* brush = nullptr; // the brush the dialog was opened for
    int shownPoints = 0;    // points shown: min(pointCount, 8)
    bool open = false;
};

// Fill the fields from the selection (Container Editor) or the selected brush.
void initContainerEditor(Editor& editor);
void initBrushEditor(Editor& editor);
// "确定": apply the fields and close. Values that cannot be applied (a non-finite number, a
// container the grid cannot hold, a brush point equal to the next one) are refused with a
// message box naming the field; then nothing is applied, the dialog stays open and the
// result is false.
bool confirmContainerEditor(Editor& editor);
bool confirmBrushEditor(Editor& editor);
// Closes an editor without applying anything (a script run that ends with it open).
void closeContainerEditor(Editor& editor);
void closeBrushEditor(Editor& editor);

} // namespace waygrid
