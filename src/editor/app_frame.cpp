#include "editor/app_frame.h"

#include "editor/instruments.h"
#include "editor/main_window.h"
#include "model/world.h"
#include "render/renderer.h"
#include "render/unit_inspector_drawing.h"
#include "render/world_drawing.h"
#include "units/unit_ai.h"
#include "view/camera.h"

namespace waygrid {

void runFrame(Editor& editor, Renderer& renderer, const InputState& input) {
    World& world = editor.world;
    Services& services = *world.services;
    editor.aiTicks = 0;
    editor.renderTicks = 0;

    recordFrame(editor);
    update(editor.camera, input, editor.cameraSpeed);

    // A paused frame runs no unit update, so the overlay shows an AI time of 0.
    // The AI's sight tests show their cells while the mouse action is Insert Road.
    navQuery(editor);
    if (beginSimulationFrame(editor)) editor.aiTicks = runRecordedSimulation(editor);

    if (renderer.primitiveMode != editor.primitiveMode) setPrimitiveMode(renderer, editor.primitiveMode);
    beginFrame(renderer, editor.camera);
    editor.renderTicks -= services.timeStampTicks();
    drawWorld(renderer, world, drawOptions(editor));
    editor.renderTicks += services.timeStampTicks();
    // Outside the timed drawing: the inspector is not part of the world's rendering time.
    if (editor.instruments.inspectorShown) drawUnitInspection(renderer, world);

    const double aiMs = static_cast<double>(editor.aiTicks) * editor.msPerTick;
    const double renderMs = static_cast<double>(editor.renderTicks) * editor.msPerTick;
    char text[512];
    const size_t length = formatOverlay(text, sizeof text, aiMs, renderMs);
    editor.overlayText.assign(text, length);
    recordFrame(editor.instruments.perf, static_cast<float>(aiMs), static_cast<float>(renderMs),
                walkingUnitCount(world));
    endFrame(renderer, aiMs, renderMs);
}

} // namespace waygrid
