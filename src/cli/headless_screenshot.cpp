#include "cli/headless_screenshot.h"

#include "platform/gl/offscreen_picture.h"

namespace waygrid {

bool headlessScreenshot(World& world, const Camera& camera, const std::string& path, double aiMilliseconds,
                        std::string& error) {
    return renderWorldPng(world, camera, path, &error, PictureOptions{aiMilliseconds});
}

} // namespace waygrid
