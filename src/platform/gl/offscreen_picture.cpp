/*
 * Draws one frame of the world into an off-screen framebuffer and hands it back as RGB bytes or as
 * a PNG file. Calls that bring no context of their own share one context and device, built on
 * first use with the world of that call. The PNG path runs through the shared-context overload,
 * which runs through the caller's-context overload, so the three draw alike. A GL context is
 * current on one thread at a time, so calls that share it belong on one thread.
 */
#include "platform/gl/offscreen_picture.h"

#include <stb_image_write.h>

#include <chrono>

#include "model/world.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/offscreen_context.h"
#include "render/renderer.h"
#include "render/world_drawing.h"
#include "view/camera.h"

namespace waygrid {

namespace {

constexpr int kPictureWidth = 800;
constexpr int kPictureHeight = 600;

// `ready` is set once both the context and the device exist. A non-empty `failure` marks an
// attempt that failed, and `warm` follows the first frame drawn.
struct PictureStation {
    OffscreenContext context;
    GlDevice device;
    bool ready = false;
    bool warm = false;
    std::string failure;
};

// Made on first use and never freed: EGL and Mesa tear themselves down at process exit,
// and destroying the context after that is not safe.
PictureStation& station() {
    static PictureStation* s = new PictureStation;
    return *s;
}

} // namespace

void renderWorldPicture(World& world, const Camera& camera, OffscreenContext& context, GlDevice& device,
                        Picture& out, const PictureOptions& options) {
    // GL calls go to whichever context is current, so this must come before any drawing and before
    // the read-back.
    context.makeCurrent();
    Renderer renderer;
    renderer.device = &device;
    setPrimitiveMode(renderer, (options.draw.viewFlags & kWireFrame) ? kLineList : kTriangleList);

    beginFrame(renderer, camera);
    // Only drawWorld is timed, and the result must be known before endFrame, which receives it.
    const auto start = std::chrono::steady_clock::now();
    drawWorld(renderer, world, options.draw);
    const std::chrono::duration<double, std::milli> drawing = std::chrono::steady_clock::now() - start;
    endFrame(renderer, options.aiMilliseconds, drawing.count());

    out.width = context.width();
    out.height = context.height();
    // Read after endFrame so that the picture holds the finished frame.
    context.readPixels(out.rgb);
}

bool renderWorldPicture(World& world, const Camera& camera, Picture& out, std::string* error,
                        const PictureOptions& options) {
    PictureStation& s = station();
    // A stored failure text blocks another attempt: later calls return the first reason at once.
    if (!s.ready && s.failure.empty()) {
        if (!s.context.create(kPictureWidth, kPictureHeight, &s.failure)) {
            // An empty text would read as "not tried yet" and start the creation again on the next
            // call.
            if (s.failure.empty()) s.failure = "no off-screen OpenGL context";
        } else {
            GlDeviceOptions deviceOptions;
            deviceOptions.width = kPictureWidth;
            deviceOptions.height = kPictureHeight;
            if (s.device.create(world, deviceOptions, &s.failure)) s.ready = true;
        }
    }
    if (!s.ready) {
        if (error) *error = s.failure;
        return false;
    }
    if (!s.warm) {
        // Mesa compiles its shaders at the first draw; a frame drawn once beforehand keeps
        // that out of the rendering time the overlay shows.
        renderWorldPicture(world, camera, s.context, s.device, out, options);
        s.warm = true;
    }
    renderWorldPicture(world, camera, s.context, s.device, out, options);
    return true;
}

bool renderWorldPng(World& world, const Camera& camera, const std::string& path, std::string* error,
                    const PictureOptions& options) {
    Picture picture;
    if (!renderWorldPicture(world, camera, picture, error, options)) return false;
    return writePng(path, picture, error);
}

bool writePng(const std::string& path, const Picture& picture, std::string* error) {
    // The cast makes the whole product size_t, so a large picture does not overflow int. 800 × 600
    // needs 1,440,000 bytes; a longer buffer passes and its tail is ignored.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() < static_cast<size_t>(picture.width) * picture.height * 3) {
        if (error) *error = "there is no picture to write";
        return false;
    }
    if (!stbi_write_png(path.c_str(), picture.width, picture.height, 3, picture.rgb.data(),
                        picture.width * 3)) {
        if (error) *error = "cannot write the picture to " + path;
        return false;
    }
    return true;
}

} // namespace waygrid
