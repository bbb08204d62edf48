#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace waygrid {

// An OpenGL 3.3 core context with no window and no display server: EGL on Mesa's
// surfaceless platform, drawing into a framebuffer object of a fixed size (colour and a
// 24-bit depth buffer with stencil).
class OffscreenContext {
public:
    OffscreenContext() = default;
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // False, with the reason, when EGL or the context cannot be had.
    bool create(int width, int height, std::string* error);
    // Makes the context current with its framebuffer bound.
    bool makeCurrent();
    void release();

    int width() const { return width_; }
    int height() const { return height_; }
    // The picture as RGB bytes, top row first.
    void readPixels(std::vector<uint8_t>& rgb) const;

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned framebuffer_ = 0;
    unsigned colourBuffer_ = 0;
    unsigned depthBuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace waygrid
