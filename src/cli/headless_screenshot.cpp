/*
 * Draws a world off screen for the windowless editor by passing its arguments to renderWorldPng
 * and returning the result.
 */
#include "cli/headless_screenshot.h"

#include "platform/gl/offscreen_picture.h"

namespace waygrid {

bool headlessScreenshot(World& world, const Camera& camera, const DrawOptions& options,
                        const std::string& path, double aiMilliseconds, std::string& error) {
    return renderWorldPng(world, camera, path, &error, PictureOptions{aiMilliseconds, options});
}

} // namespace waygrid
