#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/world_drawing.h"

namespace waygrid {

struct World;
struct Camera;
class OffscreenContext;
class GlDevice;

// An RGB picture, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct PictureOptions {
    // The AI time shown in the overlay; the rendering time is measured.
    double aiMilliseconds = 0.0;
    // View flags and editing aids (the editor's, for a script's screenshot).
    DrawOptions draw;
};

// One frame of the world as the editor draws it (800 × 600, the timing overlay
// included), solid or wire as the options' WireFrame view flag says, on an off-screen
// context of the process that is made on first use and kept.
bool renderWorldPicture(World& world, const Camera& camera, Picture& out, std::string* error,
                        const PictureOptions& options = {});
// The same into a PNG file at `path`.
bool renderWorldPng(World& world, const Camera& camera, const std::string& path, std::string* error,
                    const PictureOptions& options = {});

// One frame on a context and device the caller made (current, of the picture's size).
void renderWorldPicture(World& world, const Camera& camera, OffscreenContext& context, GlDevice& device,
                        Picture& out, const PictureOptions& options = {});

bool writePng(const std::string& path, const Picture& picture, std::string* error);

} // namespace waygrid
