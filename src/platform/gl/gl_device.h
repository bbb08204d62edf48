#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/overlay_font.h"
#include "render/render_device.h"

namespace waygrid {

struct World;

// The lighting vertex shader of triangle mode, in GLSL: the vertex-shader instruction
// sequence one statement each (registers c0–c9 are the uniform array `c`).
extern const char* const kLightingVertexShader;

struct GlDeviceOptions {
    const char* vertexShaderSource = kLightingVertexShader;
    // The rectangle of the bound framebuffer the picture is drawn into (OpenGL window
    // coordinates: x, y of its lower-left corner).
    int viewportX = 0;
    int viewportY = 0;
    int width = 800;
    int height = 600;
    float overlayPixelHeight = 15.0f;
};

// An OpenGL 3.3 core device on whatever context is current when it is created and used
// (an SDL window's or an off-screen one); it draws into the framebuffer bound at the time.
// Row-vector matrices, the left-handed view and the 0…1 depth range of the renderer are
// converted here and nowhere else.
class GlDevice final : public RenderDevice {
public:
    GlDevice() = default;
    ~GlDevice() override;
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    // Builds programs, buffers and the overlay font. A lighting shader that does not
    // compile shows "Can't Create VS" through the world's services; triangles are then
    // drawn unlit and creation still succeeds. False only when the context itself cannot
    // be used (the reason in `error`).
    bool create(World& world, const GlDeviceOptions& options, std::string* error);
    // Frees the GL objects; the same context must be current.
    void release();

    // Moves the picture's rectangle (lower-left corner, as in the options), e.g. when the
    // window it is drawn into changes height.
    void moveViewport(int x, int y) {
        viewportX_ = x;
        viewportY_ = y;
    }

    bool hasVertexShader() const { return litProgram_ != 0; }
    bool hasOverlayFont() const { return fontTexture_ != 0; }

    // Called by present(), e.g. to swap an SDL window's buffers.
    void (*presentHook)(void* user) = nullptr;
    void* presentUser = nullptr;

    void clear(uint32_t colour, float depth) override;
    void beginScene() override;
    void setTransform(TransformState state, const Matrix& matrix) override;
    void setPipeline(PrimitiveMode mode) override;
    void setVertexShaderConstants(int startRegister, const float* values, int registerCount) override;
    void drawIndexed(PrimitiveMode mode, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                     int primitiveCount) override;
    void drawText(int left, int top, std::string_view text, uint32_t colour) override;
    void endScene() override;
    void present() override;

private:
    bool created_ = false;
    int viewportX_ = 0;
    int viewportY_ = 0;
    int width_ = 800;
    int height_ = 600;
    unsigned litProgram_ = 0;
    unsigned unlitProgram_ = 0;
    unsigned textProgram_ = 0;
    int litConstantsLocation_ = -1;
    int unlitRowsLocation_ = -1;
    int textViewportLocation_ = -1;
    int textColourLocation_ = -1;
    unsigned vertexArray_ = 0;
    unsigned vertexBuffer_ = 0;
    unsigned indexBuffer_ = 0;
    unsigned textVertexArray_ = 0;
    unsigned textBuffer_ = 0;
    unsigned fontTexture_ = 0;

    PrimitiveMode pipeline_ = kTriangleList;
    float constants_[10][4] = {};
    Matrix world_;
    Matrix view_;
    Matrix projection_;

    OverlayFont font_;
    std::vector<float> textVertices_; // sized once: x, y, u, v per vertex
};

} // namespace waygrid
