#pragma once

#include <string_view>

#include "render/render_device.h"
#include "view/input_devices.h"

namespace waygrid {

struct Editor;
struct Renderer;

// A device that draws nothing: frames of a run without a window still go through the
// whole renderer.
class NullRenderDevice final : public RenderDevice {
public:
    void clear(uint32_t, float) override {}
    void beginScene() override {}
    void setTransform(TransformState, const Matrix&) override {}
    void setPipeline(PrimitiveMode) override {}
    void setVertexShaderConstants(int, const float*, int) override {}
    void drawIndexed(PrimitiveMode, const Vertex*, int, const uint16_t*, int) override {}
    void drawText(int, int, std::string_view, uint32_t) override {}
    void endScene() override {}
    void present() override {}
};

// One frame of the loop: the camera follows the input, the unit AI runs (timed), then the
// world is drawn (timed) between beginFrame and endFrame, which shows the two times in
// the overlay. The editor's primitive mode reaches the renderer before the frame begins.
// While the simulation is paused the unit AI runs only for requested steps; every frame's
// times go into the editor's perf series.
void runFrame(Editor& editor, Renderer& renderer, const InputState& input);

} // namespace waygrid
