#pragma once

#include <optional>

#include "common/vec.h"
#include "view/picking.h"

namespace waygrid {

struct Editor;

// The mouse handlers of the 3D view. `ray` is the cursor ray (cursorRay), none when the
// cursor is outside the 800 × 600 view.

// Keeps the editor's pickPoint: the ground point under the cursor in the selected container.
void onMouseMove(Editor& editor, const std::optional<Ray>& ray);
// The left click of the current mouse action (insert, select, merge).
void onLeftButtonDown(Editor& editor, const std::optional<Ray>& ray);
// A move with the left button held: Insert Unit keeps inserting.
void onDrag(Editor& editor, const std::optional<Ray>& ray);
// The right-button order: sends the selected unit to the point under the cursor.
void onRightButtonDown(Editor& editor, const std::optional<Ray>& ray);

// The main window's mouse messages, in the order the window handles them.
void mouseMoved(Editor& editor, const std::optional<Ray>& ray);        // move, then drag when held
void leftButtonPressed(Editor& editor, const std::optional<Ray>& ray); // click, then held
void leftButtonReleased(Editor& editor);

// A ray pointing straight down onto the world point (x, z) from high above every
// container: what a script's click means.
Ray rayDownOnto(float x, float z);

} // namespace waygrid
