#pragma once

#include <SDL_events.h>

namespace waygrid {

struct EditorWindow;
struct UiCommand;

// The test bed's widgets, drawn every frame from the editor's instruments.

// The "Simulation" group: Run/Pause, Step, the frame counter, the instrument check boxes
// and, while "Unit Inspector" is on, the selected unit's figures.
void drawInstrumentsGroup(EditorWindow& window);
// Over the 3D view: the perf graph and the "Log" panel, each while switched on.
void drawInstrumentWindows(EditorWindow& window);
// The "Recent" submenu of File.
void drawRecentMenu(EditorWindow& window);

// Space toggles pause, N steps one frame while paused. True when the key was one of them.
bool instrumentKey(EditorWindow& window, const SDL_KeyboardEvent& key);
// Keeps a dropped file (an SDL_DROPFILE event, whose text it frees) to be opened between
// frames; files that are not "*.aabb" go to the message log only.
void noteDroppedFile(EditorWindow& window, const SDL_DropEvent& drop);
// Opens what was dropped, as Open does. Does nothing while a modal layer is open.
void openDroppedFiles(EditorWindow& window);
// The commands the widgets above queued; false for commands that are not theirs.
bool handleInstrumentCommand(EditorWindow& window, const UiCommand& command);

} // namespace waygrid
