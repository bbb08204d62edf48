#pragma once

#include <string>

namespace waygrid {

struct Camera;
struct DrawOptions;
struct World;

// The screenshots of the headless editor (a HeadlessTarget's PictureWriter): the picture
// of the off-screen renderer, written as a PNG. False with `error` set.
bool headlessScreenshot(World& world, const Camera& camera, const DrawOptions& options,
                        const std::string& path, double aiMilliseconds, std::string& error);

} // namespace waygrid
