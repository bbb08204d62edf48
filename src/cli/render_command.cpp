/*
 * Draws one frame of a world file into a PNG without a window. renderCommand checks all arguments
 * that need no world, loads the world, applies the selection, and places the camera either from
 * --camera or with frameWholeWorld. Then it rebuilds the view and calls the off-screen renderer.
 * Bad arguments give status 2, a failed load or picture gives 1.
 */
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "files/world_file.h"
#include "model/world.h"
#include "platform/gl/offscreen_picture.h"
#include "platform/headless_services.h"
#include "view/camera.h"
#include "world/container.h"

namespace waygrid {

namespace {

void printRenderUsage(std::FILE* out) {
    std::fprintf(
        out, "usage: waygrid render WORLD.aabb -o OUT.png [--wire] [--camera X,Y,Z,YAW,PITCH] [--select I]\n"
             "\n"
             "Draws one 800 x 600 frame of the world, timing overlay included, into a PNG file.\n"
             "Needs no display: it draws on Mesa's off-screen (surfaceless EGL) OpenGL.\n"
             "\n"
             "  -o OUT.png                  the picture to write\n"
             "  --wire                      the wireframe view with its editing aids\n"
             "  --camera X,Y,Z,YAW,PITCH    the camera's position and turn (radians; positive pitch\n"
             "                              looks down); without it the camera looks down at the\n"
             "                              whole world from the -z side\n"
             "  --select I                  select container I (0 = the first in the file)\n");
}

// Hides the shared function of the same name inside this namespace, so the call has to be
// qualified with waygrid::.
int usageError(const char* text, const char* argument) {
    return waygrid::usageError("render", printRenderUsage, text, argument);
}

// `out` counts only when the result is true: for "1.5x" it is already set to 1.5 when the trailing
// x makes the call fail. Overflow gives infinity, which isfinite refuses.
bool parseFloat(const char* text, float* out) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || !std::isfinite(value)) return false;
    *out = value;
    return *end == '\0';
}

// "X,Y,Z,YAW,PITCH": five finite numbers.
bool parseCamera(const char* text, float values[5]) {
    std::string rest(text);
    for (int i = 0; i < 5; ++i) {
        const size_t comma = rest.find(',');
        const bool last = i == 4;
        // The first four fields need a comma after them and the fifth must have none. "1,2,3,4"
        // fails at the fourth field, and "1,2,3,4,5,6" at the fifth.
        if (last != (comma == std::string::npos)) return false;
        const std::string field = last ? rest : rest.substr(0, comma);
        if (!parseFloat(field.c_str(), &values[i])) return false;
        if (!last) rest = rest.substr(comma + 1);
    }
    return true;
}

// Pitched down by 0.8 radian from the -z side, far enough back that a sphere around all
// containers fits the vertical field of view.
void frameWholeWorld(const World& world, Camera& camera) {
    // A world without containers leaves the camera at its defaults; the bounds below would stay
    // infinite.
    if (world.containers.empty()) return;
    float minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY, sumY = 0.0f;
    for (const auto& c : world.containers) {
        // Half the container's diagonal, which covers its corners at any yaw.
        const float r = std::sqrt(c->halfExtentX * c->halfExtentX + c->halfExtentZ * c->halfExtentZ);
        minX = std::fmin(minX, c->position.x - r);
        maxX = std::fmax(maxX, c->position.x + r);
        minZ = std::fmin(minZ, c->position.z - r);
        maxZ = std::fmax(maxZ, c->position.z + r);
        sumY += c->position.y;
    }
    const Vec3 centre{(minX + maxX) * 0.5f, sumY / static_cast<float>(world.containers.size()),
                      (minZ + maxZ) * 0.5f};
    // For one 32 x 32 container at the origin, r is 22.6, the bounds are -22.6 to 22.6 on both
    // axes and the radius is 32. The distance becomes 32 / 0.546 * 0.8 = 46.9, and the camera
    // stands at about (0, 33.6, -32.7).
    const float radius = 0.5f * std::sqrt((maxX - minX) * (maxX - minX) + (maxZ - minZ) * (maxZ - minZ));
    // The minimum of 5 keeps the camera away from the centre when the containers have next to no
    // extent.
    const float distance = std::fmax(radius / std::tan(0.5f) * 0.8f, 5.0f);
    camera.yaw = 0.0f;
    camera.pitch = 0.8f;
    const Vec3 forward{0.0f, -std::sin(camera.pitch), std::cos(camera.pitch)};
    camera.position = centre - forward * distance;
}

} // namespace

int renderCommand(int argc, char** argv) {
    const char* worldPath = nullptr;
    const char* outPath = nullptr;
    bool wire = false;
    bool haveCamera = false;
    float cameraValues[5] = {};
    long select = -1;

    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (isHelpArgument(arg)) {
            printRenderUsage(stdout);
            return 0;
        }
        const bool takesValue =
            !std::strcmp(arg, "-o") || !std::strcmp(arg, "--camera") || !std::strcmp(arg, "--select");
        // Checked for the three options at once, so each argv[++i] below stays inside the array.
        if (takesValue && i + 1 >= argc) return usageError("missing value after", arg);
        if (!std::strcmp(arg, "-o")) {
            outPath = argv[++i];
        } else if (!std::strcmp(arg, "--wire")) {
            wire = true;
        } else if (!std::strcmp(arg, "--camera")) {
            if (!parseCamera(argv[++i], cameraValues))
                return usageError("--camera needs X,Y,Z,YAW,PITCH, not", argv[i]);
            haveCamera = true;
        } else if (!std::strcmp(arg, "--select")) {
            if (!parseCount(argv[++i], LONG_MAX, &select))
                return usageError("--select needs a container index, not", argv[i]);
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError("unknown option", arg);
        } else if (!worldPath) {
            worldPath = arg;
        } else {
            return usageError("more than one world file:", arg);
        }
    }
    if (!worldPath) return usageError("no world file given", nullptr);
    if (!outPath) return usageError("no output picture given (-o OUT.png)", nullptr);

    HeadlessServices services;
    World world;
    if (!openCommandWorld(world, services, "render", worldPath)) return 1;
    if (select >= 0) {
        // The index can be judged only once the world is loaded, but it is still a bad argument,
        // hence status 2 and not 1.
        if (select >= static_cast<long>(world.containers.size())) {
            std::fprintf(stderr, "waygrid render: --select %ld, but %s has %zu container(s)\n", select,
                         worldPath, world.containers.size());
            return 2;
        }
        Container* c = world.containers[static_cast<size_t>(select)].get();
        // The selection is held twice, as the world's pointer and as a flag on the container, and
        // both have to agree.
        world.selectedContainer = c;
        c->flags |= kContainerSelected;
    }

    Camera camera;
    if (haveCamera) {
        camera.position = {cameraValues[0], cameraValues[1], cameraValues[2]};
        camera.yaw = cameraValues[3];
        camera.pitch = cameraValues[4];
    } else {
        frameWholeWorld(world, camera);
    }
    // Needed after either branch, since both only set the camera's fields.
    rebuildView(camera);

    std::string error;
    PictureOptions options;
    // Added with OR, so the view flags that are set by default remain.
    if (wire) options.draw.viewFlags |= kWireFrame;
    if (!renderWorldPng(world, camera, outPath, &error, options)) {
        std::fprintf(stderr, "waygrid render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace waygrid
